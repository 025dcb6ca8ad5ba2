// Animated meshes built in code for the animation tests: a mesh with animation data, bones made
// and placed the way a model loader places them, key frames and vertex bindings.
//
// Positions are given in the stored frame (z negated); every test here keeps z at 0 for its bones
// so the two frames agree. Rotations are given as angles about the z axis and stored as keys the
// way a file's quaternion is kept: (-w, x, y, -z).
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/math/math.h"

namespace tessel::anim_test {

// The file quaternion of a rotation by `degrees` about z.
struct FileQuat {
  float w, x, y, z;
};
inline FileQuat AboutZ(float degrees) {
  const double half = degrees * kDegToRad / 2;
  return {static_cast<float>(std::cos(half)), 0, 0, static_cast<float>(std::sin(half))};
}

class Rig {
 public:
  // A mesh with animation over frames 0..frames (sequence 0), without surfaces or bones yet.
  explicit Rig(int frames, const EntityRef& parent = nullptr) : frames_(frames) {
    mesh = TMesh::CreateMesh(parent);
    mesh->anim = 1;
    mesh->anim_seqs_first = {0};
    mesh->anim_seqs_last = {frames};
  }

  // A bone under `parent` (Null: the mesh) at rest position (x, y, z) and rest rotation `rest`,
  // with empty key tracks; appended to the mesh's bone array. Its inverse bind matrix is worked out
  // from the rest poses of it and its bone ancestors.
  BoneRef AddBone(const std::string& name, float x, float y, float z,
                  const BoneRef& parent = nullptr, FileQuat rest = {1, 0, 0, 0}) {
    BoneRef bone = TBone::NewBone();
    bone->name = name;
    bone->n_px = x;
    bone->n_py = y;
    bone->n_pz = z;
    bone->n_sx = bone->n_sy = bone->n_sz = 1;
    bone->n_qw = rest.w;
    bone->n_qx = rest.x;
    bone->n_qy = rest.y;
    bone->n_qz = rest.z;
    bone->px = x;
    bone->py = y;
    bone->pz = z;
    bone->keys = std::make_shared<TAnimationKeys>();
    bone->keys->Resize(frames_);

    TMatrix bind;
    bind.LoadIdentity();
    TQuaternion::QuatToMat(-rest.w, rest.x, rest.y, -rest.z, bind);
    bind.grid[3][0] = x;
    bind.grid[3][1] = y;
    bind.grid[3][2] = z;
    if (parent) {
      TMatrix whole = binds_[parent.get()];
      whole.Multiply(bind);
      bind = whole;
    }
    binds_[bone.get()] = bind;
    bone->inv_mat = std::make_shared<TMatrix>(bind.Inverse());
    bone->tform_mat.LoadIdentity();

    const EntityRef holder = parent ? EntityRef(parent) : EntityRef(mesh);
    bone->AddParent(holder);
    bone->EntityListAdd(TEntity::entity_list);
    bone->mat.Overwrite(holder->mat);
    bone->UpdateMat(0);
    mesh->bones.push_back(bone);
    mesh->no_bones = static_cast<int32_t>(mesh->bones.size());
    bone->skin = mesh;
    return bone;
  }

  // A surface of the mesh with these public positions and triangles, and its animation surface
  // with every vertex bound to no bone.
  SurfaceRef AddSurface(const std::vector<TVector>& positions,
                        const std::vector<std::array<int, 3>>& triangles) {
    SurfaceRef surf = mesh->CreateSurface();
    for (const TVector& p : positions) surf->AddVertex(p.x, p.y, p.z);
    for (const auto& t : triangles) surf->AddTriangle(t[0], t[1], t[2]);
    SurfaceRef anim = surf->Copy();
    anim->ResizeSkin(static_cast<size_t>(anim->vert_array_size));
    mesh->anim_surf_list->AddLast(anim);
    return anim;
  }

  // Binds vertex `v` of an animation surface to bones (1-based numbers) with weights, slot by slot.
  static void Bind(TSurface& anim, int v, std::initializer_list<int> bones,
                   std::initializer_list<float> weights) {
    TSkinVertex& entry = anim.EditSkin()[static_cast<size_t>(v)];
    int i = 0;
    for (int b : bones) entry.bone[i++] = b;
    i = 0;
    for (float w : weights) entry.weight[i++] = w;
  }

  static void PositionKey(TBone& bone, int frame, float x, float y, float z) {
    TAnimationKeys& k = *bone.keys;
    k.flags[static_cast<size_t>(frame)] |= 1;
    k.px[static_cast<size_t>(frame)] = x;
    k.py[static_cast<size_t>(frame)] = y;
    k.pz[static_cast<size_t>(frame)] = z;
  }

  static void RotationKey(TBone& bone, int frame, FileQuat q) {
    TAnimationKeys& k = *bone.keys;
    k.flags[static_cast<size_t>(frame)] |= 4;
    k.qw[static_cast<size_t>(frame)] = -q.w;
    k.qx[static_cast<size_t>(frame)] = q.x;
    k.qy[static_cast<size_t>(frame)] = q.y;
    k.qz[static_cast<size_t>(frame)] = -q.z;
  }

  MeshRef mesh;

 private:
  int frames_;
  std::map<const TBone*, TMatrix> binds_;
};

// Stored coordinates of vertex v of a surface.
inline TVector Stored(const TSurface& s, int v) {
  const size_t i = static_cast<size_t>(v) * 3;
  return {s.vert_coords[i], s.vert_coords[i + 1], s.vert_coords[i + 2]};
}

}  // namespace tessel::anim_test
