// The small models both model loaders' fuzz targets start from, written by the B3D writer (and
// by the glTF writer from the same description): the project's sample model and a few shapes of
// file the loaders treat specially (several brushes and triangle lists, nodes nested and side by
// side, keys of one frame in several entries). Their textures name no file, so the seeds load the
// same with or without a window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/b3d_writer.h"

namespace tessel::fuzz {

inline b3d::Node Strip(const std::string& name, int count, int flags) {
  b3d::Node n;
  n.name = name;
  n.is_mesh = true;
  n.vertex_flags = flags;
  for (int i = 0; i < count; ++i) {
    b3d::Vertex v;
    v.x = float(i);
    v.y = float(i % 3);
    v.nz = 1;
    v.r = 0.5f;
    n.vertices.push_back(v);
  }
  return n;
}

// The seed models by name (without an extension).
inline std::vector<std::pair<std::string, b3d::Model>> SeedModels() {
  std::vector<std::pair<std::string, b3d::Model>> seeds;
  seeds.emplace_back("sample", b3d::SampleModel("no-such-texture.tga"));

  b3d::Model brushes;
  brushes.brushes.resize(2);
  brushes.brushes[1].textures = {-1, 0, 3};
  brushes.root = Strip("brushes", 12, 3);
  brushes.root.tex_sets = 2;
  brushes.root.tris = {{0, {0, 1, 2}}, {0, {3, 4, 5}}, {1, {6, 7, 8}}, {-1, {9, 10, 11}}};
  seeds.emplace_back("brushes", brushes);

  b3d::Model nested;
  nested.root.name = "top";
  b3d::Node a = Strip("a", 3, 0);
  a.tris = {{-1, {0, 1, 2}}};
  b3d::Node b = a;
  b.name = "b";
  b.px = 2;
  a.children.push_back(b);
  nested.root.children = {a, b};
  seeds.emplace_back("nested", nested);

  b3d::Model keys;
  keys.root = Strip("skin", 4, 1);
  keys.root.tris = {{-1, {0, 1, 2, 1, 2, 3}}};
  keys.root.has_anim = true;
  keys.root.frames = 8;
  b3d::Node bone;
  bone.name = "bone";
  bone.is_bone = true;
  bone.weights = {{0, 0.5f}, {1, 1.0f}, {3, 0.25f}};
  for (int f : {0, 4, 8}) {
    b3d::Key k;
    k.frame = f;
    k.has_pos = true;
    k.py = float(f);
    bone.keys.push_back(k);
    k.has_pos = false;
    k.has_rot = k.has_scale = true;
    bone.keys.push_back(k);
  }
  b3d::Node child = bone;
  child.name = "child";
  bone.children.push_back(child);
  keys.root.children.push_back(bone);
  seeds.emplace_back("keys", keys);

  return seeds;
}

}  // namespace tessel::fuzz
