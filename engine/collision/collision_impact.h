// TCollisionImpact: one contact recorded by the collision update.
#pragma once

#include <cstdint>
#include <memory>

namespace tessel {

class TEntity;
class TSurface;

struct TCollisionImpact {
  float x = 0, y = 0, z = 0;     // contact point, public frame
  float nx = 0, ny = 0, nz = 0;  // surface normal, toward the moving entity
  float time = 0;                // 0 at the sweep's start, 1 at its end
  std::weak_ptr<TEntity> ent;    // the entity hit; does not keep it alive
  std::weak_ptr<TSurface> surf;  // the surface hit (meshes), else empty
  int32_t tri = 0;               // triangle index within surf
};

}  // namespace tessel
