// TColTree: building a mesh's collision tree from its surfaces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/collision/collision_geometry.h"
#include "engine/geometry/mesh.h"

namespace tessel {
namespace {

// Copies of one surface's corners and positions, reused by every build.
std::vector<uint32_t> tri_scratch;
std::vector<float> coord_scratch;

}  // namespace

TColTree::TColTree() = default;
TColTree::~TColTree() = default;

int TColTree::TreeCheck(const TMesh& mesh) {
  CollisionMeshBuilder builder;
  if (reset_col_tree == 1) {
    // The new tree fills the old one's lists, already in memory, rather than fresh pages.
    if (c_col_tree) builder.Reuse(*c_col_tree);
    c_col_tree.reset();
    reset_col_tree = 0;
  } else if (c_col_tree) {
    return 0;
  }

  // The surface list is read directly, not through the mesh's queries: a freed mesh still shares
  // this tree and its surfaces with live copies, and must not build an empty tree for them.
  size_t all_tris = 0, all_verts = 0;
  for (const SurfaceRef& surf : *mesh.surf_list) {
    all_tris += std::min(static_cast<size_t>(std::max(surf->no_tris, 0)), surf->tris.size() / 3);
    all_verts +=
        std::min(static_cast<size_t>(std::max(surf->no_verts, 0)), surf->vert_coords.size() / 3);
  }
  builder.tris.reserve(all_tris);
  builder.verts.reserve(all_verts);
  uint32_t offset = 0;  // 32-bit: the combined vertex list may pass 65,536 vertices
  uint32_t number = 0;
  for (const SurfaceRef& surf : *mesh.surf_list) {
    ++number;
    const TSurface& s = *surf;
    // Bounded by the arrays too, so arrays trimmed from outside are never read past their end.
    const size_t nt = std::min(static_cast<size_t>(std::max(s.no_tris, 0)), s.tris.size() / 3);
    const size_t nv =
        std::min(static_cast<size_t>(std::max(s.no_verts, 0)), s.vert_coords.size() / 3);
    if (nt == 0 || nv == 0) continue;

    // Stored corners are reversed and z is negated; together, undoing both keeps the front faces
    // in front in the public frame.
    tri_scratch.resize(3 * nt);
    for (size_t t = 0; t < nt; ++t) {
      tri_scratch[3 * t] = offset + s.tris[3 * t + 2];
      tri_scratch[3 * t + 1] = offset + s.tris[3 * t + 1];
      tri_scratch[3 * t + 2] = offset + s.tris[3 * t];
    }
    coord_scratch.assign(s.vert_coords.begin(), s.vert_coords.begin() + 3 * nv);
    for (size_t v = 0; v < nv; ++v) coord_scratch[3 * v + 2] = -coord_scratch[3 * v + 2];

    builder.AddSurface(static_cast<int>(nt), static_cast<int>(nv), tri_scratch.data(),
                       coord_scratch.data(), number);
    offset += static_cast<uint32_t>(nv);
  }
  c_col_tree = std::make_unique<CollisionMesh>(std::move(builder));
  return 0;
}

}  // namespace tessel
