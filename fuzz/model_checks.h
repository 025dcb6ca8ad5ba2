// What every consumer of a loaded model relies on, checked by the model loaders' fuzz targets after
// each load: triangle corners inside their surface, arrays as long as their counts, bone numbers
// inside the mesh's bone array, key tracks as long as their frame count. A broken expectation ends
// the run, naming it.
#pragma once

#include <tessel.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "engine/anim/bone.h"
#include "engine/anim/model.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"

namespace tessel::fuzz {

// Ends the run, naming the broken expectation.
#define FUZZ_CHECK(ok)                                                                  \
  do {                                                                                  \
    if (!(ok)) {                                                                        \
      std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #ok); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

inline void CheckSurface(const TSurface& s) {
  const size_t n = static_cast<size_t>(s.no_verts);
  FUZZ_CHECK(s.no_verts >= 0 && s.no_verts <= TSurface::kMaxVertices);
  FUZZ_CHECK(s.vert_array_size > s.no_verts);
  FUZZ_CHECK(s.vert_coords.size() >= 3 * n && s.vert_norm.size() >= 3 * n &&
             s.vert_col.size() >= 4 * n);
  FUZZ_CHECK(s.vert_tex_coords0.size() >= 2 * n && s.vert_tex_coords1.size() >= 2 * n);
  FUZZ_CHECK(s.no_tris >= 0 && s.tris.size() >= 3 * static_cast<size_t>(s.no_tris));
  for (size_t i = 0; i < 3 * static_cast<size_t>(s.no_tris); ++i) FUZZ_CHECK(s.tris[i] < n);
}

inline void CheckMesh(const TMesh& mesh) {
  for (const SurfaceRef& s : *mesh.surf_list) CheckSurface(*s);
  FUZZ_CHECK(mesh.anim_surf_list->Count() <= mesh.surf_list->Count());
  auto surf = mesh.surf_list->begin();
  for (const SurfaceRef& a : *mesh.anim_surf_list) {
    const size_t n = static_cast<size_t>((*surf)->no_verts);
    FUZZ_CHECK(a->no_verts == (*surf)->no_verts && a->vert_coords.size() >= 3 * n);
    const std::span<const TSkinVertex> skin = a->Skin();
    FUZZ_CHECK(skin.size() >= n);
    for (const TSkinVertex& v : skin) {
      for (int32_t b : v.bone) FUZZ_CHECK(b >= 0 && static_cast<size_t>(b) <= mesh.bones.size());
    }
    ++surf;
  }
  for (const auto& bone : mesh.bones) {
    if (!bone) continue;
    FUZZ_CHECK(bone->keys && bone->inv_mat);
    const size_t frames = static_cast<size_t>(bone->keys->frames) + 1;
    for (const auto* track :
         {&bone->keys->px, &bone->keys->py, &bone->keys->pz, &bone->keys->sx, &bone->keys->sy,
          &bone->keys->sz, &bone->keys->qw, &bone->keys->qx, &bone->keys->qy, &bone->keys->qz}) {
      FUZZ_CHECK(track->size() == frames);
    }
    FUZZ_CHECK(bone->keys->flags.size() == frames);
  }
}

// The root and every mesh below it, then the root collapsed as LoadMesh does.
inline void CheckModel(const MeshRef& root) {
  if (!root) return;
  CheckMesh(*root);
  TEntity::WalkDescendants(*root, [](const EntityRef& e) {
    if (e->class_name == "Mesh") CheckMesh(static_cast<const TMesh&>(*e));
    return false;
  });
  MeshRef still = TModel::CollapseModel(root, nullptr);
  if (still) CheckMesh(*still);
}

}  // namespace tessel::fuzz
