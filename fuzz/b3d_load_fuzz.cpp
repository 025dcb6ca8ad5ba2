// libFuzzer target: arbitrary bytes through the model loader, as LoadAnimMesh and LoadMesh would
// read a model file. Needs no display: textures named by an input are looked for and, without a
// window, not uploaded. After each load the result is checked for what every consumer relies on
// (triangle corners inside their surface, arrays as long as their counts, bone numbers inside the
// mesh's bone array, key tracks as long as their frame count), then collapsed as LoadMesh does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/anim/model.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "platform/console.h"
#include "platform/files.h"

using namespace tessel;

namespace {

// Ends the run, naming the broken expectation.
#define Check(ok)                                                                            \
  do {                                                                                       \
    if (!(ok)) {                                                                             \
      std::fprintf(stderr, "b3d_load_fuzz.cpp:%d: expectation failed: %s\n", __LINE__, #ok); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

void CheckSurface(const TSurface& s) {
  const size_t n = static_cast<size_t>(s.no_verts);
  Check(s.no_verts >= 0 && s.no_verts <= TSurface::kMaxVertices);
  Check(s.vert_array_size > s.no_verts);
  Check(s.vert_coords.size() >= 3 * n && s.vert_norm.size() >= 3 * n && s.vert_col.size() >= 4 * n);
  Check(s.vert_tex_coords0.size() >= 2 * n && s.vert_tex_coords1.size() >= 2 * n);
  Check(s.no_tris >= 0 && s.tris.size() >= 3 * static_cast<size_t>(s.no_tris));
  for (size_t i = 0; i < 3 * static_cast<size_t>(s.no_tris); ++i) Check(s.tris[i] < n);
}

void CheckMesh(const TMesh& mesh) {
  for (const SurfaceRef& s : *mesh.surf_list) CheckSurface(*s);
  Check(mesh.anim_surf_list->Count() <= mesh.surf_list->Count());
  auto surf = mesh.surf_list->begin();
  for (const SurfaceRef& a : *mesh.anim_surf_list) {
    const size_t n = static_cast<size_t>((*surf)->no_verts);
    Check(a->no_verts == (*surf)->no_verts && a->vert_coords.size() >= 3 * n);
    for (const auto* bones :
         {&a->vert_bone1_no, &a->vert_bone2_no, &a->vert_bone3_no, &a->vert_bone4_no}) {
      Check(bones->size() > n);
      for (int32_t b : *bones) Check(b >= 0 && static_cast<size_t>(b) <= mesh.bones.size());
    }
    ++surf;
  }
  for (const auto& bone : mesh.bones) {
    if (!bone) continue;
    Check(bone->keys && bone->inv_mat);
    const size_t frames = static_cast<size_t>(bone->keys->frames) + 1;
    for (const auto* track :
         {&bone->keys->px, &bone->keys->py, &bone->keys->pz, &bone->keys->sx, &bone->keys->sy,
          &bone->keys->sz, &bone->keys->qw, &bone->keys->qx, &bone->keys->qy, &bone->keys->qz}) {
      Check(track->size() == frames);
    }
    Check(bone->keys->flags.size() == frames);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every skipped entry writes a line to the debug log; thousands a second only slow the search.
  platform::SetDebugLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = platform::ReadStream::FromBytes(std::vector<uint8_t>(data, data + size));
  try {
    MeshRef root = TModel::ReadB3D(*stream);
    if (root) {
      CheckMesh(*root);
      TEntity::WalkDescendants(*root, [](const EntityRef& e) {
        if (e->class_name == "Mesh") CheckMesh(static_cast<const TMesh&>(*e));
        return false;
      });
      MeshRef still = TModel::CollapseModel(root, nullptr);
      if (still) CheckMesh(*still);
    }
  } catch (const ModelError&) {
  }
  // Nothing of the input outlives it: every entity, texture and list is released.
  RestoreStartValues();
  return 0;
}
