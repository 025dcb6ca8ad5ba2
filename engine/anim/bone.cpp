#include "engine/anim/bone.h"

#include <cstddef>
#include <memory>

#include "engine/anim/animation.h"
#include "engine/geometry/mesh.h"

namespace tessel {
namespace {

// A mesh copy finds its bones again among its copied children. Meshes know nothing of bones, so
// the step is handed to them from here: bones, and so skinned meshes, exist only where this file
// is part of the program.
[[maybe_unused]] const bool copy_step_installed = [] {
  TMesh::relink_copied_bones = &TAnimation::RelinkCopiedBones;
  return true;
}();

}  // namespace

void TAnimationKeys::Resize(int32_t frame_count) {
  frames = frame_count;
  const size_t n = frame_count < 0 ? 1 : size_t(frame_count) + 1;
  flags.assign(n, 0);
  for (std::vector<float>* track : {&px, &py, &pz, &sx, &sy, &sz, &qw, &qx, &qy, &qz}) {
    track->assign(n, 0.0f);
  }
}

std::shared_ptr<TAnimationKeys> TAnimationKeys::Copy() const {
  return std::make_shared<TAnimationKeys>(*this);
}

std::shared_ptr<TBone> TBone::NewBone() {
  std::shared_ptr<TBone> bone(new TBone());
  bone->class_name = "Bone";
  return bone;
}

EntityRef TBone::NewOfSameClass() const { return NewBone(); }

void TBone::CopyClassFields(TEntity& copy_entity) const {
  auto& copy = static_cast<TBone&>(copy_entity);
  copy.n_px = n_px;
  copy.n_py = n_py;
  copy.n_pz = n_pz;
  copy.n_sx = n_sx;
  copy.n_sy = n_sy;
  copy.n_sz = n_sz;
  copy.n_rx = n_rx;
  copy.n_ry = n_ry;
  copy.n_rz = n_rz;
  copy.n_qw = n_qw;
  copy.n_qx = n_qx;
  copy.n_qy = n_qy;
  copy.n_qz = n_qz;
  copy.kx = kx;
  copy.ky = ky;
  copy.kz = kz;
  copy.kqw = kqw;
  copy.kqx = kqx;
  copy.kqy = kqy;
  copy.kqz = kqz;
  // Each copy animates on its own: its tracks and matrices are its own.
  if (keys) copy.keys = keys->Copy();
  copy.mat2 = mat2;
  if (inv_mat) copy.inv_mat = std::make_shared<TMatrix>(*inv_mat);
  copy.tform_mat = tform_mat;
}

void TBone::FreeClassData() {
  // The mesh stops posing the bone. Its entry stays, Null, so the bone numbers of the vertices
  // keep naming the same bones; its vertices keep the skinning matrix it had last, so that part
  // of the skin holds the pose the bone was freed in instead of following a bone that is gone.
  if (std::shared_ptr<TMesh> mesh = skin.lock()) {
    for (size_t i = 0; i < mesh->bones.size(); ++i) {
      if (mesh->bones[i].get() != this) continue;
      mesh->bones[i] = nullptr;
      mesh->held_bone_mats.resize(mesh->bones.size());
      mesh->held_bone_mats[i] = std::make_shared<const TMatrix>(tform_mat);
    }
  }
  skin.reset();
  keys.reset();
}

}  // namespace tessel
