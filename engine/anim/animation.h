// TAnimation: posing animated meshes from their bones' key frames, blending into a sequence, and
// skinning the animated surfaces.
//
// The per-entity controls (Animate, SetAnimTime, AnimSeq, AnimLength, AnimTime, Animating,
// ExtractAnimSeq, LoadAnimSeq) are TEntity methods defined beside these functions.
#pragma once

#include <memory>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"

namespace tessel {

class TAnimation {
 public:
  // Poses `ent` (a mesh with animation) at frame `time` of [first, last] and deforms its vertices.
  static int AnimateMesh(TEntity& ent, float time, int first, int last);
  // Poses `ent` part of the way (blend 0-1) from its current pose towards the first keys of
  // [first, last] and deforms its vertices.
  static int AnimateMesh2(TEntity& ent, float blend, int first, int last);
  // The animation surfaces' positions from the bind pose and the bones' skinning matrices.
  static int VertexDeform(TMesh& mesh);
  // Rescales every vertex's four weights to add up to 1 (sums within 0.99-1.01 are left alone).
  static int NormaliseWeights(TMesh& mesh);
  // Appends every bone below `ent`, depth-first in child order, each before its own children.
  static int CopyBonesList(const TEntity& ent, std::vector<BoneRef>& bones, int& count);
  // Gives `copy`, a finished copy of the skinned mesh `source` with its copied children attached,
  // the copies of source's bones in source's bone order (Null where a bone has no copy), so bone
  // numbers of the animation surfaces name the same bones in both.
  static void RelinkCopiedBones(const TMesh& source, TMesh& copy);

  // UpdateWorld's animation pass: advances every animating entity by `speed` (frames times each
  // entity's own speed).
  static int UpdateAnimations(float speed);
};

}  // namespace tessel
