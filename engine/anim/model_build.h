// The parts of building a model's entities that every model reader shares: a node's entity placed
// from its position, rotation and scale, a bone's rest pose, and the animation surface that skins
// a surface. The readers parse and check their formats and hand over plain values; these make the
// engine's objects from them alike, so a B3D file and a glTF file of one model become one model.
//
// Private to engine/anim.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/scene/entity.h"

namespace tessel::model_build {

// What a reader may make of a file of `file_size` bytes: a few million of each plus an amount
// growing with the file, so that every legitimate model fits and a small hostile file cannot make
// the reader allocate gigabytes. Each reader spends them as it makes things.
struct Budgets {
  int64_t vertices, keys, values;
};
inline Budgets BudgetsFor(int64_t file_size) {
  return {(int64_t{1} << 21) + file_size, (int64_t{1} << 20) + 8 * file_size,
          (int64_t{1} << 24) + 16 * file_size};
}

// A node's placement in the engine's public frame: position, scale, and the rotation in the form
// a B3D file gives it.
struct Placement {
  float px = 0, py = 0, pz = 0, sx = 1, sy = 1, sz = 1, qw = 1, qx = 0, qy = 0, qz = 0;
};

// Sets the entity's placement fields, puts it under `parent` (Null: none) and builds its matrix:
// a bone's matrix is relative to the nearest ancestor that is not a bone and ignores scale.
void Place(TEntity& ent, const Placement& n, bool is_bone, const EntityRef& parent);

// A placed bone's rest pose (the n_ fields), its last pose (the k fields, so a blend started
// before any pose starts from the rest pose) and its inverse bind matrix from its matrix.
void RestPose(TBone& bone);

// The capacity a surface's arrays get for `count` vertices or triangles: the smallest power of two
// above it, as adding them one by one leaves it.
int32_t Capacity(int32_t count);

// Gives a new surface of `mesh` `verts` vertices and `tris` triangles at once. Vertex arrays and
// the triangle list the reader has already filled for that many keep their values; empty ones
// start as AddVertex leaves a vertex (white, opaque, everything else 0) and with corners 0. All
// are then padded with zeros to their capacities. Marks the surface for upload and the mesh's
// bounds, surface list and collision tree changed.
void SizeSurface(TMesh& mesh, TSurface& surf, int32_t verts, int32_t tris);

// The animation surface of `surf`: its bind-pose coordinates and four empty bone slots a vertex.
std::shared_ptr<TSurface> AnimSurfaceFor(const TSurface& surf);

}  // namespace tessel::model_build
