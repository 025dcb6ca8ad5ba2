// TAnimation and the per-entity animation controls.
//
// Posing reads each bone's key tracks at a time, builds its matrices (world `mat`, mesh-relative
// `mat2`, skinning `tform_mat`) and then deforms the mesh's animation surfaces from the bind pose.
// A time between two keys interpolates them, wherever the sequence begins and ends; before the
// first key and after the last the nearest key holds. Playback keeps the time inside the sequence
// whatever the speed: loops wrap by whole lengths, ping-pong reflects at the ends.
// Frame numbers, bone numbers and sequence numbers come from files or from callers and are never
// trusted: key frames outside a track are skipped, bone slots naming no bone are skipped, and a
// sequence number outside the sequence table is refused with one debug-log line.
//
// Nothing here allocates in steady state: the work lists are kept between calls.
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/anim/model.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/math/math.h"
#include "platform/console.h"

namespace tessel {
namespace {

constexpr int kPositionKey = 1;
constexpr int kRotationKey = 4;

// The animated mesh behind `ent`, or null when it is not a mesh with animation data.
TMesh* AnimatedMesh(TEntity& ent) {
  if (ent.anim == 0) return nullptr;
  return dynamic_cast<TMesh*>(&ent);
}

// Number of sequences the table really holds (both arrays must have the entry).
int SequenceCount(const TEntity& ent) {
  return static_cast<int>(std::min(ent.anim_seqs_first.size(), ent.anim_seqs_last.size()));
}

bool ValidSequence(const TEntity& ent, int seq, const char* operation) {
  if (seq >= 0 && seq < SequenceCount(ent)) return true;
  platform::DebugLog(std::string(operation) + ": sequence " + std::to_string(seq) +
                     " does not exist (the entity has " + std::to_string(SequenceCount(ent)) +
                     "); nothing done");
  return false;
}

// A time that is not a number (or infinite) cannot select a frame: it poses at the range's start.
float ClampTime(float x, int first, int last) {
  if (!std::isfinite(x)) return static_cast<float>(first);
  if (x > static_cast<float>(last)) x = static_cast<float>(last);
  if (x < static_cast<float>(first)) x = static_cast<float>(first);
  return x;
}

// The keys with flag `bit` around time x, searched over the whole track (a sequence cut between
// two keys takes its motion from them): `prev` is the last key at or before x, `next` the first
// after it. Outside the keys the nearest one holds, so both name it: before the first key both
// are the first, after the last both are the last. False when the track has no such key.
bool FindKeys(const TAnimationKeys& keys, int bit, float x, int& prev, int& next) {
  const int top = static_cast<int>(keys.flags.size()) - 1;
  if (top < 0) return false;
  const int32_t* flags = keys.flags.data();
  // Frames before 0 have no keys; x is finite (ClampTime).
  const int h = x < 0 ? -1 : static_cast<int>(std::min(x, static_cast<float>(top)));
  prev = -1;
  for (int f = h; f >= 0; --f) {
    if (flags[f] & bit) {
      prev = f;
      break;
    }
  }
  next = -1;
  for (int f = h + 1; f <= top; ++f) {
    if (flags[f] & bit) {
      next = f;
      break;
    }
  }
  if (prev < 0 && next < 0) return false;
  if (prev < 0) prev = next;
  if (next < 0) next = prev;
  return true;
}

// The other ten arrays may be shorter than flags in a damaged track; a key is used only when every
// array of its kind has the frame.
bool HasPositionFrames(const TAnimationKeys& k, int f) {
  const size_t n = static_cast<size_t>(f);
  return n < k.px.size() && n < k.py.size() && n < k.pz.size();
}
bool HasRotationFrames(const TAnimationKeys& k, int f) {
  const size_t n = static_cast<size_t>(f);
  return n < k.qw.size() && n < k.qx.size() && n < k.qy.size() && n < k.qz.size();
}

struct Pose {
  float x, y, z;         // position, stored frame
  float qw, qx, qy, qz;  // rotation, key form
};

// Rest pose rotation in key form.
void RestRotation(const TBone& bone, Pose& p) {
  p.qw = -bone.n_qw;
  p.qx = bone.n_qx;
  p.qy = bone.n_qy;
  p.qz = -bone.n_qz;
}

// The position keys' value at time x into p: between the keys around x, or the nearest key
// outside them. False when the track has no usable position key.
bool SamplePosition(const TAnimationKeys* keys, float x, Pose& p) {
  int k = 0, kn = 0;
  if (!keys || !FindKeys(*keys, kPositionKey, x, k, kn) || !HasPositionFrames(*keys, k) ||
      !HasPositionFrames(*keys, kn)) {
    return false;
  }
  p.x = keys->px[k];
  p.y = keys->py[k];
  p.z = keys->pz[k];
  if (kn != k) {
    const float t = (x - static_cast<float>(k)) / static_cast<float>(kn - k);
    p.x += (keys->px[kn] - keys->px[k]) * t;
    p.y += (keys->py[kn] - keys->py[k]) * t;
    p.z += (keys->pz[kn] - keys->pz[k]) * t;
  }
  return true;
}

// The rotation keys' value at time x into p (key form), as SamplePosition.
bool SampleRotation(const TAnimationKeys* keys, float x, Pose& p) {
  int j = 0, jn = 0;
  if (!keys || !FindKeys(*keys, kRotationKey, x, j, jn) || !HasRotationFrames(*keys, j) ||
      !HasRotationFrames(*keys, jn)) {
    return false;
  }
  if (jn != j) {
    const float t = (x - static_cast<float>(j)) / static_cast<float>(jn - j);
    TQuaternion::Slerp(keys->qx[j], keys->qy[j], keys->qz[j], keys->qw[j], keys->qx[jn],
                       keys->qy[jn], keys->qz[jn], keys->qw[jn], p.qx, p.qy, p.qz, p.qw, t);
  } else {
    p.qw = keys->qw[j];
    p.qx = keys->qx[j];
    p.qy = keys->qy[j];
    p.qz = keys->qz[j];
  }
  return true;
}

// Marks the bones a posing pass will still reach, so that rebuilding a posed bone's children can
// leave those to their own turn: their matrices are rebuilt from scratch when it comes, and each
// passes its pose on to its own subtree then.
int32_t pose_pass = 0;

int32_t BeginPosePass(TMesh& mesh) {
  pose_pass = pose_pass == std::numeric_limits<int32_t>::max() ? 1 : pose_pass + 1;
  for (const BoneRef& bone : mesh.bones) {
    if (bone) bone->pose_pending = pose_pass;
  }
  return pose_pass;
}

// Places one bone at pose p: its matrices, its entity fields and the world
// matrices of whatever hangs below it.
void PlaceBone(TBone& bone, const Pose& p, int32_t pass) {
  bone.pose_pending = 0;
  TMatrix& m = bone.mat;
  m.LoadIdentity();
  TQuaternion::QuatToMat(p.qw, p.qx, p.qy, p.qz, m);
  m.grid[3][0] = p.x;
  m.grid[3][1] = p.y;
  m.grid[3][2] = p.z;

  bone.px = p.x;
  bone.py = p.y;
  bone.pz = p.z;
  float pitch = 0, yaw = 0, roll = 0;
  TQuaternion::MatToEuler(m, pitch, yaw, roll);  // the rotation just built, read back
  bone.rx = -pitch;
  bone.ry = yaw;
  bone.rz = roll;

  bone.mat2.Overwrite(m);
  if (EntityRef parent = bone.parent.lock()) {
    TMatrix world = parent->mat;
    world.Multiply(m);
    m.Overwrite(world);
    if (const auto* parent_bone = dynamic_cast<const TBone*>(parent.get())) {
      TMatrix rel = parent_bone->mat2;
      rel.Multiply(bone.mat2);
      bone.mat2.Overwrite(rel);
    }
  }

  bone.tform_mat.Overwrite(bone.mat2);
  if (bone.inv_mat) bone.tform_mat.Multiply(*bone.inv_mat);

  for (const EntityRef& child : bone.child_list) {
    auto* child_bone = dynamic_cast<TBone*>(child.get());
    if (child_bone != nullptr && child_bone->pose_pending == pass) continue;
    child->mat.Overwrite(m);
    child->UpdateMat(0);
    if (!child->child_list.IsEmpty()) TEntity::UpdateChildren(*child);
  }
}

// Four floats handled as one value: a matrix row, or a point's x, y, z (and an unused fourth).
using Float4 = float __attribute__((vector_size(16)));

// A bone's skinning matrix by rows, and whether the bone exists.
struct SkinMatrix {
  Float4 row[4];
  bool present;
};

// The skinning matrices of the mesh being deformed, gathered once per deformation into one
// compact array (kept between calls).
std::vector<SkinMatrix> skin_mats;

// Skins vertices 0 .. n - 1 of a surface: each bound vertex's bind position through its bones'
// matrices into out. kAllPresent: every bone of the array is there (the usual case), so a slot
// needs no test beyond its number's range.
template <bool kAllPresent>
void DeformVertices(const TSkinVertex* skin, const float* bind, float* out, size_t n,
                    const SkinMatrix* mats, size_t bone_count) {
  for (size_t i = 0; i < n; ++i) {
    const TSkinVertex& v = skin[i];
    if (v.bone[0] == 0) continue;
    // The bind position's coordinates, each spread over a whole vector once for all slots.
    const float bx = bind[i * 3], by = bind[i * 3 + 1], bz = bind[i * 3 + 2];
    const Float4 vx = {bx, bx, bx, bx}, vy = {by, by, by, by}, vz = {bz, bz, bz, bz};
    // x, y and z side by side, each computed as vx * m[0][c] + vy * m[1][c] + vz * m[2][c] +
    // m[3][c], then weighted and summed over the slots, in that order.
    Float4 sum = {0, 0, 0, 0};
    bool moved = false;
    for (int slot = 0; slot < 4; ++slot) {
      const int32_t number = v.bone[slot];
      if (number == 0) break;
      // A slot naming a bone outside the array (below 1 or past the last: one unsigned test), or
      // one that is gone, adds nothing.
      const size_t index = static_cast<size_t>(static_cast<int64_t>(number) - 1);
      if (index >= bone_count) continue;
      const SkinMatrix& m = mats[index];
      if (!kAllPresent && !m.present) continue;
      sum += (vx * m.row[0] + vy * m.row[1] + vz * m.row[2] + m.row[3]) * v.weight[slot];
      moved = true;
    }
    if (!moved) continue;  // every slot named a missing bone: the vertex keeps its place
    out[i * 3] = sum[0];
    out[i * 3 + 1] = sum[1];
    out[i * 3 + 2] = sum[2];
  }
}

}  // namespace

// ---- [SECTION] posing ----

int TAnimation::AnimateMesh(TEntity& ent, float time, int first, int last) {
  TMesh* mesh = AnimatedMesh(ent);
  if (mesh == nullptr) return 0;
  mesh->anim_render = 1;
  const float x = ClampTime(time, first, last);
  const int32_t pass = BeginPosePass(*mesh);

  for (const BoneRef& bone_ref : mesh->bones) {
    if (!bone_ref) continue;
    TBone& bone = *bone_ref;
    Pose p{};
    if (!SamplePosition(bone.keys.get(), x, p)) {
      p.x = bone.n_px;
      p.y = bone.n_py;
      p.z = bone.n_pz;
    }
    if (!SampleRotation(bone.keys.get(), x, p)) RestRotation(bone, p);

    bone.kx = p.x;
    bone.ky = p.y;
    bone.kz = p.z;
    bone.kqw = p.qw;
    bone.kqx = p.qx;
    bone.kqy = p.qy;
    bone.kqz = p.qz;
    PlaceBone(bone, p, pass);
  }
  VertexDeform(*mesh);
  return 0;
}

int TAnimation::AnimateMesh2(TEntity& ent, float blend, int first, int last) {
  TMesh* mesh = AnimatedMesh(ent);
  if (mesh == nullptr) return 0;
  mesh->anim_render = 1;
  // The blend heads for the pose the sequence starts with, which playback then shows first.
  const float x = ClampTime(static_cast<float>(first), first, last);
  const int32_t pass = BeginPosePass(*mesh);

  for (const BoneRef& bone_ref : mesh->bones) {
    if (!bone_ref) continue;
    TBone& bone = *bone_ref;
    Pose target{}, p{};
    if (SamplePosition(bone.keys.get(), x, target)) {
      p.x = bone.kx + (target.x - bone.kx) * blend;
      p.y = bone.ky + (target.y - bone.ky) * blend;
      p.z = bone.kz + (target.z - bone.kz) * blend;
    } else {
      p.x = bone.n_px;
      p.y = bone.n_py;
      p.z = bone.n_pz;
    }
    if (SampleRotation(bone.keys.get(), x, target)) {
      TQuaternion::Slerp(bone.kqx, bone.kqy, bone.kqz, bone.kqw, target.qx, target.qy, target.qz,
                         target.qw, p.qx, p.qy, p.qz, p.qw, blend);
    } else {
      RestRotation(bone, p);
    }
    PlaceBone(bone, p, pass);
  }
  VertexDeform(*mesh);
  return 0;
}

// ---- [SECTION] skinning ----

int TAnimation::VertexDeform(TMesh& mesh) {
  const size_t bone_count = mesh.bones.size();
  skin_mats.resize(bone_count);
  bool all_present = true;
  for (size_t b = 0; b < bone_count; ++b) {
    SkinMatrix& to = skin_mats[b];
    // A bone freed since loading left its last skinning matrix in its place.
    const TMatrix* from = nullptr;
    if (mesh.bones[b]) {
      from = &mesh.bones[b]->tform_mat;
    } else if (b < mesh.held_bone_mats.size()) {
      from = mesh.held_bone_mats[b].get();
    }
    to.present = from != nullptr;
    if (!to.present) {
      all_present = false;
      continue;
    }
    for (int r = 0; r < 4; ++r) std::memcpy(&to.row[r], from->grid[r], sizeof(Float4));
  }
  auto surf_it = mesh.surf_list->begin();
  const auto surf_end = mesh.surf_list->end();
  for (const SurfaceRef& anim_ref : *mesh.anim_surf_list) {
    if (surf_it == surf_end) break;
    const SurfaceRef surf_ref = *surf_it;
    ++surf_it;
    if (!anim_ref || !surf_ref) continue;
    TSurface& anim = *anim_ref;
    const TSurface& surf = *surf_ref;
    anim.reset_vbo |= kChangedCoords;

    const std::span<const TSkinVertex> binding = anim.Skin();
    size_t n = static_cast<size_t>(std::max(0, std::min(anim.no_verts, surf.no_verts)));
    n = std::min({n, anim.vert_coords.size() / 3, surf.vert_coords.size() / 3, binding.size()});
    if (all_present) {
      DeformVertices<true>(binding.data(), surf.vert_coords.data(), anim.vert_coords.data(), n,
                           skin_mats.data(), bone_count);
    } else {
      DeformVertices<false>(binding.data(), surf.vert_coords.data(), anim.vert_coords.data(), n,
                            skin_mats.data(), bone_count);
    }
  }
  return 0;
}

int TAnimation::NormaliseWeights(TMesh& mesh) {
  for (const SurfaceRef& anim_ref : *mesh.anim_surf_list) {
    if (!anim_ref) continue;
    TSurface& anim = *anim_ref;
    const size_t n = std::min(static_cast<size_t>(std::max(0, anim.no_verts)), anim.Skin().size());
    if (n == 0) continue;
    const std::span<TSkinVertex> binding = anim.EditSkin();
    for (size_t i = 0; i < n; ++i) {
      float* w = binding[i].weight;
      const float s = (w[0] + w[1]) + (w[2] + w[3]);
      if (s == 0.0f) continue;
      if (s >= 0.99f && s <= 1.01f) continue;
      const float scale = 1.0f / s;
      for (int slot = 0; slot < 4; ++slot) w[slot] *= scale;
    }
  }
  return 0;
}

int TAnimation::CopyBonesList(const TEntity& ent, std::vector<BoneRef>& bones, int& count) {
  TEntity::WalkDescendants(ent, [&](const EntityRef& child) {
    if (auto bone = std::dynamic_pointer_cast<TBone>(child)) {
      bones.push_back(std::move(bone));
      ++count;
    }
    return false;
  });
  return 0;
}

void TAnimation::RelinkCopiedBones(const TMesh& source, TMesh& copy) {
  copy.bones.clear();
  copy.no_bones = 0;
  if (source.bones.empty()) return;
  // Both hierarchies list their bones in the same walk order; a source bone's copy is the one at
  // its place in that walk. Parts of the source that could not be copied leave gaps, so the walks
  // are matched by name as they go, and a bone whose copy is missing stays Null in the copy's
  // array.
  std::vector<BoneRef> source_walk, copy_walk;
  int source_count = 0, copy_count = 0;
  CopyBonesList(source, source_walk, source_count);
  CopyBonesList(copy, copy_walk, copy_count);
  std::vector<BoneRef> matched(source_walk.size());
  size_t c = 0;
  for (size_t s = 0; s < source_walk.size() && c < copy_walk.size(); ++s) {
    if (copy_walk[c]->name == source_walk[s]->name) matched[s] = copy_walk[c++];
  }
  copy.bones.reserve(source.bones.size());
  const auto skin = std::static_pointer_cast<TMesh>(copy.shared_from_this());
  for (const BoneRef& bone : source.bones) {
    BoneRef found;
    if (bone) {
      const auto at = std::find(source_walk.begin(), source_walk.end(), bone);
      if (at != source_walk.end()) found = matched[static_cast<size_t>(at - source_walk.begin())];
    }
    if (found) found->skin = skin;  // freeing the copied bone takes it out of the copy's array
    copy.bones.push_back(std::move(found));
  }
  copy.no_bones = static_cast<int32_t>(copy.bones.size());
}

// ---- [SECTION] the update pass ----

namespace {

// Time x brought into [first, last] by whole lengths of the sequence, however far outside it lies:
// past the last frame it comes back to (first, last], so 11 on [0, 10] is 1 and 20 is 10; before
// the first frame to [first, last), so -1 is 9. A sequence of no length holds its first frame.
float LoopTime(float x, int first, int last) {
  const double f = first, l = last, length = l - f;
  if (x >= static_cast<float>(first) && x <= static_cast<float>(last)) return x;
  if (!(length > 0) || !std::isfinite(x)) return static_cast<float>(first);
  const double r = std::fmod(static_cast<double>(x) - f, length);  // the sign of x - first
  double wrapped = 0;
  if (x > static_cast<float>(last)) {
    wrapped = r == 0 ? l : f + r;
  } else {
    wrapped = r == 0 ? f : l + r;
  }
  return static_cast<float>(std::clamp(wrapped, f, l));
}

// One ping-pong step of `step` frames from t. The entity's direction times the sign of the step
// says which way the time moves. A step that runs past the last frame turns and is taken back
// from t instead; one that runs below the first frame turns and leaves the time where it is for
// this update. A step too long for either (longer than the distance to both ends) is reflected at
// the ends as often as it needs, as a ball bouncing between them would be.
void PingPong(TEntity& e, float t, float step, int first, int last) {
  const float f = static_cast<float>(first), l = static_cast<float>(last);
  const float sign = step < 0 ? -1.0f : 1.0f;
  const float s = std::fabs(step);
  int moving = (e.anim_dir < 0 ? -1 : 1) * static_cast<int>(sign);
  float next = t;
  const bool fits_up = t + s <= l, fits_down = t - s >= f;
  if (moving == 1 && fits_up) {
    next = t + s;
  } else if (moving == 1 && fits_down) {
    moving = -1;
    next = t - s;
  } else if (moving == -1 && fits_down) {
    next = t - s;
  } else if (moving == -1 && fits_up) {
    moving = 1;  // next stays t
  } else if (last <= first) {
    next = f;
  } else {
    // Along a path twice the sequence long, out and back: its position, moved on by s.
    const double length = static_cast<double>(last) - first;
    const double along = std::clamp(static_cast<double>(t) - first, 0.0, length);
    double u = moving == 1 ? along : 2 * length - along;
    u = std::fmod(u + s, 2 * length);
    if (u < length) {
      moving = 1;
      next = static_cast<float>(first + u);
    } else {
      moving = -1;
      next = static_cast<float>(first + (2 * length - u));
    }
  }
  e.anim_time = next;
  e.anim_dir = moving * static_cast<int>(sign);
}

}  // namespace

int TAnimation::UpdateAnimations(float speed) {
  for (const EntityRef& ref : TEntity::entity_list) {
    TEntity& e = *ref;
    if (e.anim == 0 || e.anim_update != 1) continue;
    if (!ValidSequence(e, e.anim_seq, "UpdateWorld")) continue;
    const int first = e.anim_seqs_first[static_cast<size_t>(e.anim_seq)];
    const int last = e.anim_seqs_last[static_cast<size_t>(e.anim_seq)];
    float t = e.anim_time;

    if (e.anim_trans >= 1) {
      const int n = e.anim_trans;
      e.anim_trans = n - 1;
      if (n > 1) {
        t += (1.0f - t) / static_cast<float>(n - 1);
        e.anim_time = t;
        AnimateMesh2(e, t, first, last);
        if (n == 2) e.anim_time = static_cast<float>(first);
        continue;
      }
      // The last update of a transition plays from the sequence's first frame. After blending
      // the time is there already; a transition of a single update had no blend to put it there,
      // and would otherwise start from the blend factor 0, below the sequence.
      t = static_cast<float>(first);
      e.anim_time = t;
    }

    AnimateMesh(e, t, first, last);

    // A step that is no number (an infinite speed) cannot move the time anywhere.
    float step = e.anim_speed * speed;
    if (!std::isfinite(step)) step = 0;
    switch (e.anim_mode) {
      case 0:
        e.anim_update = 0;
        break;
      case 1:
        e.anim_time = LoopTime(t + step, first, last);
        break;
      case 2:
        PingPong(e, t, step, first, last);
        break;
      case 3: {
        // Forwards it ends on the last frame, backwards on the first.
        const float next = t + step;
        if (next > static_cast<float>(last) || next < static_cast<float>(first)) {
          e.anim_time = static_cast<float>(next > static_cast<float>(last) ? last : first);
          e.anim_mode = 0;
        } else {
          e.anim_time = next;
        }
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// ---- [SECTION] entity controls ----

int TEntity::Animate(int mode, float speed, int seq, int trans) {
  if (FreedQuery("Animate")) return 0;
  if (anim == 0) {
    platform::DebugLog("Animate: the entity has no animation; nothing done");
    return 0;
  }
  if (!ValidSequence(*this, seq, "Animate")) return 0;
  anim_mode = mode;
  anim_speed = speed;
  anim_seq = seq;
  anim_trans = trans;
  anim_update = 1;
  anim_time = trans > 0 ? 0.0f : static_cast<float>(anim_seqs_first[static_cast<size_t>(seq)]);
  return 0;
}

int TEntity::SetAnimTime(float time, int seq) {
  if (FreedQuery("SetAnimTime")) return 0;
  if (!ValidSequence(*this, seq, "SetAnimTime")) return 0;
  anim_seq = seq;
  anim_mode = -1;
  anim_trans = 0;
  anim_speed = 0;
  anim_update = 0;
  const int first = anim_seqs_first[static_cast<size_t>(seq)];
  const int last = anim_seqs_last[static_cast<size_t>(seq)];
  // Wrapped into the sequence by whole lengths; the time kept is the frame posed, so a time that
  // is no number (or a sequence of no length) keeps the frame the pose was taken at.
  const float x = ClampTime(LoopTime(time + static_cast<float>(first), first, last), first, last);
  TAnimation::AnimateMesh(*this, x, first, last);
  anim_time = x;
  return 0;
}

int TEntity::AnimSeq() const {
  if (FreedQuery("AnimSeq")) return 0;
  return anim_seq;
}

int TEntity::AnimLength() const {
  if (FreedQuery("AnimLength")) return 0;
  if (!ValidSequence(*this, anim_seq, "AnimLength")) return 0;
  return anim_seqs_last[static_cast<size_t>(anim_seq)] -
         anim_seqs_first[static_cast<size_t>(anim_seq)];
}

float TEntity::AnimTime() const {
  if (FreedQuery("AnimTime")) return 0;
  if (anim_trans < 1 && (anim_mode > 0 || anim_mode == -1)) {
    if (!ValidSequence(*this, anim_seq, "AnimTime")) return 0;
    return anim_time - static_cast<float>(anim_seqs_first[static_cast<size_t>(anim_seq)]);
  }
  return 0;
}

int TEntity::Animating() const {
  if (FreedQuery("Animating")) return 0;
  return (anim_trans > 0 || anim_mode > 0) ? 1 : 0;
}

int TEntity::ExtractAnimSeq(int first, int last, int seq) {
  if (FreedQuery("ExtractAnimSeq")) return 0;
  if (anim == 0) {
    platform::DebugLog("ExtractAnimSeq: the entity has no animation; no sequence added");
    return 0;
  }
  if (!ValidSequence(*this, seq, "ExtractAnimSeq")) return 0;
  const int offset = seq == 0 ? 0 : anim_seqs_first[static_cast<size_t>(seq)];
  // The range must lie within the source sequence: frames 0 to its length.
  const int64_t length = int64_t{anim_seqs_last[static_cast<size_t>(seq)]} - offset;
  if (first < 0 || first > last || last > length) {
    platform::DebugLog("ExtractAnimSeq: frames " + std::to_string(first) + " to " +
                       std::to_string(last) + " are not a range of sequence " +
                       std::to_string(seq) + " (frames 0 to " + std::to_string(length) +
                       "); no sequence added");
    return 0;
  }
  ++no_seqs;
  anim_seqs_first.resize(static_cast<size_t>(no_seqs) + 1, 0);
  anim_seqs_last.resize(static_cast<size_t>(no_seqs) + 1, 0);
  anim_seqs_first[static_cast<size_t>(no_seqs)] = first + offset;
  anim_seqs_last[static_cast<size_t>(no_seqs)] = last + offset;
  return no_seqs;
}

// Names come with a glTF file's animations; sequences added later (ExtractAnimSeq, LoadAnimSeq)
// have none.
std::string TEntity::AnimSeqName(int seq) const {
  if (seq < 0 || seq > no_seqs || static_cast<size_t>(seq) >= anim_seq_names.size()) return "";
  return anim_seq_names[static_cast<size_t>(seq)];
}

int TEntity::FindAnimSeq(const std::string& name) const {
  if (name.empty()) return -1;
  const size_t count = std::min(anim_seq_names.size(), static_cast<size_t>(no_seqs) + 1);
  for (size_t i = 0; i < count; ++i) {
    if (anim_seq_names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// A track's eleven arrays, all cut or padded to `size` entries.
void FitTrack(TAnimationKeys& keys, size_t size) {
  keys.flags.resize(size, 0);
  for (std::vector<float>* a : {&keys.px, &keys.py, &keys.pz, &keys.sx, &keys.sy, &keys.sz,
                                &keys.qw, &keys.qx, &keys.qy, &keys.qz}) {
    a->resize(size, 0.0f);
  }
}

// Appends `size` frames of `from` (missing ones as 0) to `to`.
template <typename T>
void AppendFrames(std::vector<T>& to, const std::vector<T>& from, size_t size) {
  const size_t have = std::min(size, from.size());
  to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(have));
  to.resize(to.size() + (size - have), T{});
}

}  // namespace

int TEntity::LoadAnimSeq(const std::string& file) {
  if (FreedQuery("LoadAnimSeq")) return 0;
  std::error_code error;
  if (file.empty() || !std::filesystem::exists(file, error)) return 0;
  MeshRef loaded = TModel::IsGltf(file) ? TModel::LoadAnimGltf(file, nullptr)
                                         : TModel::LoadAnimB3D(file, nullptr);
  auto* self = dynamic_cast<TMesh*>(this);
  if (!loaded || anim == 0 || loaded->anim == 0 || self == nullptr) {
    if (loaded) loaded->FreeEntity();
    return 0;
  }

  ++no_seqs;
  anim_seqs_first.resize(static_cast<size_t>(no_seqs) + 1, 0);
  anim_seqs_last.resize(static_cast<size_t>(no_seqs) + 1, 0);
  const int end = anim_seqs_last.empty() ? 0 : anim_seqs_last[0];
  const int added = loaded->anim_seqs_last.empty() ? 0 : std::max(0, loaded->anim_seqs_last[0]);
  anim_seqs_first[static_cast<size_t>(no_seqs)] = end;
  anim_seqs_last[static_cast<size_t>(no_seqs)] = end + added;
  anim_seqs_last[0] = end + added;

  // The new frames follow the old ones, the new frame 0 taking the place of the old last frame.
  const size_t kept = static_cast<size_t>(std::max(0, end));
  const size_t appended = static_cast<size_t>(added) + 1;
  for (const BoneRef& bone : self->bones) {
    if (!bone) continue;
    auto other = std::dynamic_pointer_cast<TBone>(loaded->FindChild(bone->name));
    if (!other) continue;
    if (!bone->keys) bone->keys = std::make_shared<TAnimationKeys>();
    TAnimationKeys& to = *bone->keys;
    FitTrack(to, kept);
    static const TAnimationKeys kNoKeys;
    const TAnimationKeys& from = other->keys ? *other->keys : kNoKeys;
    AppendFrames(to.flags, from.flags, appended);
    AppendFrames(to.px, from.px, appended);
    AppendFrames(to.py, from.py, appended);
    AppendFrames(to.pz, from.pz, appended);
    AppendFrames(to.sx, from.sx, appended);
    AppendFrames(to.sy, from.sy, appended);
    AppendFrames(to.sz, from.sz, appended);
    AppendFrames(to.qw, from.qw, appended);
    AppendFrames(to.qx, from.qx, appended);
    AppendFrames(to.qy, from.qy, appended);
    AppendFrames(to.qz, from.qz, appended);
    to.frames = end + added;
  }
  loaded->FreeEntity();
  return no_seqs;
}

}  // namespace tessel
