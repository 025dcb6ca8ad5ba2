// Models shared by the benchmarks and the workload programs of bench/: the large skinned tube the
// loader is timed on, and the layout of the mid-sized animated model the skinning cases pose by
// the hundred, both in the engine's own terms and as a B3D file.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/b3d_writer.h"

namespace tessel::bench {

// ---- the loading model ----

inline constexpr int kTubeRingVertices = 100;
inline constexpr int kTubeRings = 1000;  // 100,000 vertices
inline constexpr int kTubeBones = 60;
inline constexpr int kTubeFrames = 200;

// A tall tube of 1,000 rings of 100 vertices (normals and one texture-coordinate set), its lower
// and upper halves in two surfaces of their own brushes, skinned to a chain of 60 bones that each
// own a band of rings and share the rings at each joint half and half; every bone has a position
// and a rotation key every 10 frames.
inline b3d::Model TubeModel() {
  constexpr double kPi = 3.14159265358979323846;
  b3d::Model m;
  m.brushes.resize(2);
  m.brushes[1].r = 0.5f;
  b3d::Node& tube = m.root;
  tube.name = "tube";
  tube.is_mesh = true;
  tube.vertex_flags = 1;
  tube.vertices.reserve(kTubeRings * kTubeRingVertices);
  for (int r = 0; r < kTubeRings; ++r) {
    for (int k = 0; k < kTubeRingVertices; ++k) {
      const double a = 2 * kPi * k / kTubeRingVertices;
      b3d::Vertex v;
      v.x = float(std::cos(a));
      v.y = float(r) * 0.1f;
      v.z = float(std::sin(a));
      v.nx = v.x;
      v.nz = v.z;
      v.u = float(k) / kTubeRingVertices;
      v.v = float(r) / kTubeRings;
      tube.vertices.push_back(v);
    }
  }
  tube.tris.resize(2);
  tube.tris[0].brush = 0;
  tube.tris[1].brush = 1;
  for (int r = 0; r + 1 < kTubeRings; ++r) {
    std::vector<int>& out = tube.tris[r < kTubeRings / 2 - 1 ? 0 : 1].indices;
    for (int k = 0; k < kTubeRingVertices; ++k) {
      const int b0 = r * kTubeRingVertices + k;
      const int b1 = r * kTubeRingVertices + (k + 1) % kTubeRingVertices;
      const int t0 = b0 + kTubeRingVertices, t1 = b1 + kTubeRingVertices;
      out.insert(out.end(), {t0, t1, b1, t0, b1, b0});
    }
  }
  tube.has_anim = true;
  tube.frames = kTubeFrames;

  b3d::Node* parent = &tube;
  for (int b = 0; b < kTubeBones; ++b) {
    b3d::Node bone;
    bone.name = "bone" + std::to_string(b);
    bone.is_bone = true;
    const int first = b * kTubeRings / kTubeBones, last = (b + 1) * kTubeRings / kTubeBones - 1;
    bone.py = b == 0 ? 0.0f : float(first - (b - 1) * kTubeRings / kTubeBones) * 0.1f;
    for (int r = first; r <= last; ++r) {
      const float w = r == last && b + 1 < kTubeBones ? 0.5f : 1.0f;
      for (int k = 0; k < kTubeRingVertices; ++k) {
        bone.weights.emplace_back(r * kTubeRingVertices + k, w);
      }
    }
    if (b > 0) {  // the previous bone's shared last ring
      for (int k = 0; k < kTubeRingVertices; ++k) {
        bone.weights.emplace_back((first - 1) * kTubeRingVertices + k, 0.5f);
      }
    }
    for (int f = 0; f <= kTubeFrames; f += 10) {
      b3d::Key key;
      key.frame = f;
      key.has_pos = key.has_rot = true;
      key.py = bone.py;
      const double half = 0.5 * 0.02 * std::sin(f * 0.05);
      key.qw = float(std::cos(half));
      key.qz = float(std::sin(half));
      bone.keys.push_back(key);
    }
    parent->children.push_back(bone);
    parent = &parent->children.back();
  }
  return m;
}

// ---- the skinning model ----
//
// Bones listed parents first. A tree is a spine of a third of the bones with the rest as limbs of
// five hanging off it; a chain puts every bone below the last. Each bone rests 0.5 up from its
// parent (limb bones also 0.3 aside), has a rotation key every 5 frames and position keys at both
// ends (rising 0.1 over the sequence). Every vertex is bound to four distinct bones with weights
// 0.4, 0.3, 0.2 and 0.1.

inline constexpr int kSkinFrames = 30;
inline constexpr float kSkinWeights[4] = {0.4f, 0.3f, 0.2f, 0.1f};

// The parent of bone `i` (-1: the mesh).
inline int SkinBoneParent(int i, int bone_count, bool chain) {
  const int spine = chain ? bone_count : bone_count / 3;
  if (i >= spine && (i - spine) % 5 == 0) return ((i - spine) / 5) % spine;  // a limb's start
  return i - 1;  // along the spine, and along a limb
}

// Bone `i`'s rest offset from its parent (x, y; z is 0).
inline void SkinBoneRest(int i, int bone_count, bool chain, float& x, float& y) {
  const int spine = chain ? bone_count : bone_count / 3;
  x = i < spine ? 0.0f : 0.3f;
  y = 0.5f;
}

// The quaternion (left-handed file form: w, x, y, z) of bone `i`'s rotation key at frame `f`: a
// turn of 25 sin(0.2 f + i) degrees about the axis (0.6, 0, 0.8).
inline void SkinRotationKey(int f, int i, float& w, float& x, float& y, float& z) {
  const double half = 25.0f * std::sin(float(f) * 0.2f + float(i)) * 0.017453292519943295 / 2;
  const float s = float(std::sin(half));
  w = float(std::cos(half));
  x = 0.6f * s;
  y = 0.0f;
  z = 0.8f * s;
}

// Vertex `id`'s position (public frame) and the 1-based bone number of its weight slot `slot`.
inline void SkinVertex(int id, float& x, float& y, float& z) {
  x = std::sin(float(id) * 0.37f);
  y = float(id % 1000) * 0.01f;
  z = std::cos(float(id) * 0.37f);
}
inline int SkinSlotBone(int id, int slot, int bone_count) {
  return 1 + (id + slot * 7) % bone_count;
}

// The skinning model as a B3D file: one mesh of `vertices` vertices, triangles of three
// consecutive vertices (the last one reaching back so that every vertex is used), `bone_count`
// bones, one sequence of kSkinFrames frames.
inline b3d::Model SkinModel(int vertices, int bone_count, bool chain) {
  b3d::Model m;
  b3d::Node& mesh = m.root;
  mesh.name = "skin";
  mesh.is_mesh = true;
  mesh.vertices.resize(size_t(vertices));
  for (int id = 0; id < vertices; ++id) {
    b3d::Vertex& v = mesh.vertices[size_t(id)];
    SkinVertex(id, v.x, v.y, v.z);
  }
  mesh.tris.resize(1);
  std::vector<int>& tris = mesh.tris[0].indices;
  for (int v = 0; v + 2 < vertices; v += 3) tris.insert(tris.end(), {v, v + 1, v + 2});
  if (vertices % 3 != 0 && vertices >= 3) {
    tris.insert(tris.end(), {vertices - 3, vertices - 2, vertices - 1});
  }
  mesh.has_anim = true;
  mesh.frames = kSkinFrames;

  // Bones as file nodes: each below its parent's node.
  std::vector<b3d::Node> bones(static_cast<size_t>(bone_count));
  for (int i = 0; i < bone_count; ++i) {
    b3d::Node& bone = bones[size_t(i)];
    bone.name = "bone" + std::to_string(i);
    bone.is_bone = true;
    SkinBoneRest(i, bone_count, chain, bone.px, bone.py);
    for (int f = 0; f <= kSkinFrames; f += 5) {
      b3d::Key key;
      key.frame = f;
      key.has_rot = true;
      SkinRotationKey(f, i, key.qw, key.qx, key.qy, key.qz);
      bone.keys.push_back(key);
    }
    for (int f : {0, kSkinFrames}) {
      b3d::Key key;
      key.frame = f;
      key.has_pos = true;
      key.px = bone.px;
      key.py = bone.py + (f == 0 ? 0.0f : 0.1f);
      bone.keys.push_back(key);
    }
  }
  for (int id = 0; id < vertices; ++id) {
    for (int s = 0; s < 4; ++s) {
      bones[size_t(SkinSlotBone(id, s, bone_count) - 1)].weights.emplace_back(id, kSkinWeights[s]);
    }
  }
  // Children are nested bottom up, so that every bone is complete when its parent takes it.
  for (int i = bone_count - 1; i >= 0; --i) {
    const int parent = SkinBoneParent(i, bone_count, chain);
    b3d::Node& holder = parent < 0 ? mesh : bones[size_t(parent)];
    holder.children.insert(holder.children.begin(), std::move(bones[size_t(i)]));
  }
  return m;
}

}  // namespace tessel::bench
