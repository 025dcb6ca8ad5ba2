// TBone and TAnimationKeys: the skeleton of an animated model and the key-frame tracks of its
// bones.
//
// Bones are entities (class "Bone") made by the model loader under an animated mesh. They are
// never drawn; their world matrices follow the pose the animation gives them, so other entities
// can be attached to them. A bone's skinning matrix (tform_mat) carries a vertex from the bind
// pose to the current pose, relative to the mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/scene/entity.h"

namespace tessel {

class TMesh;

// Key-frame tracks of one bone: per frame, which keys exist (flags: 1 position, 2 scale,
// 4 rotation, added up) and their values. Every array has frames + 1 entries once loaded.
class TAnimationKeys {
 public:
  int32_t frames = 0;
  std::vector<int32_t> flags{0};
  std::vector<float> px{0}, py{0}, pz{0};          // position, z stored negated
  std::vector<float> sx{0}, sy{0}, sz{0};          // scale (loaded, not used by posing)
  std::vector<float> qw{0}, qx{0}, qy{0}, qz{0};   // rotation as (−w, x, y, −z) of the file's

  // Sized for `frame_count` frames: every array frame_count + 1 entries, all 0.
  void Resize(int32_t frame_count);
  std::shared_ptr<TAnimationKeys> Copy() const;
};
using AnimationKeysRef = std::shared_ptr<TAnimationKeys>;

class TBone : public TEntity {
 public:
  // Rest pose, as the loader read it.
  float n_px = 0, n_py = 0, n_pz = 0;  // z negated
  float n_sx = 0, n_sy = 0, n_sz = 0;
  float n_rx = 0, n_ry = 0, n_rz = 0;  // Euler angles in the entity's internal form
  float n_qw = 0, n_qx = 0, n_qy = 0, n_qz = 0;  // quaternion as in the file
  AnimationKeysRef keys;
  TMatrix mat2;                   // pose relative to the mesh, through bone parents only
  std::shared_ptr<TMatrix> inv_mat;  // inverse of the bind-pose matrix, set at load
  TMatrix tform_mat;              // skinning matrix: mat2 × inv_mat
  float kx = 0, ky = 0, kz = 0;                  // last interpolated position
  float kqw = 0, kqx = 0, kqy = 0, kqz = 0;      // last interpolated quaternion (key form)
  // The mesh whose bone array lists this bone (non-owning): freeing the bone takes it out.
  std::weak_ptr<TMesh> skin;
  // Work mark of a posing pass: the pass number while the bone still waits for its turn, so the
  // bones posed before it leave its subtree to it. Never copied.
  int32_t pose_pending = 0;

  // A new bone, in no list and with no parent: the loader places and registers it.
  static std::shared_ptr<TBone> NewBone();

  int Update() override { return 0; }  // bones are never drawn

 protected:
  TBone() = default;
  EntityRef NewOfSameClass() const override;
  bool CarriesSceneData() const override { return false; }
  void CopyClassFields(TEntity& copy) const override;  // rest pose, pose, keys and matrices
  void FreeClassData() override;                       // keys dropped; out of its mesh's bone array
};
using BoneRef = std::shared_ptr<TBone>;

}  // namespace tessel
