// What picking and the collision update share inside engine/collision: an entity's placement as
// the collision library sees it.
#pragma once

#include "engine/collision/collision_geometry.h"
#include "engine/math/math.h"

namespace tessel::collision_local {

// An entity's world matrix as a transform in the public frame (z negated on both sides).
inline void PublicTransform(const TMatrix& mat, Transform3& t) {
  const auto& g = mat.grid;
  t.m.i = {g[0][0], g[0][1], -g[0][2]};
  t.m.j = {g[1][0], g[1][1], -g[1][2]};
  t.m.k = {-g[2][0], -g[2][1], g[2][2]};
  t.v = {g[3][0], g[3][1], -g[3][2]};
}

}  // namespace tessel::collision_local
