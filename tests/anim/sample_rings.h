// Where the rings of the sample column (tools/b3d_writer.h, and the figures the tests build like
// it) are once posed: each ring is 8 segments with the seam vertex twice.
#pragma once

#include <cstddef>

#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/math/vector.h"

namespace tessel::anim_test {

inline constexpr int kPerRing = 9;

// The centre of ring `ring` of an animation surface (stored coordinates), from its 8 distinct
// vertices.
inline TVector RingCentre(const TSurface& anim, int ring) {
  TVector c{};
  for (int k = 0; k < kPerRing - 1; ++k) {
    const size_t i = static_cast<size_t>(ring * kPerRing + k) * 3;
    c.x += anim.vert_coords[i] / 8;
    c.y += anim.vert_coords[i + 1] / 8;
    c.z += anim.vert_coords[i + 2] / 8;
  }
  return c;
}

// The same on a mesh's first animation surface.
inline TVector RingCentre(const TMesh& mesh, int ring) {
  return RingCentre(**mesh.anim_surf_list->begin(), ring);
}

}  // namespace tessel::anim_test
