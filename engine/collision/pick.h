// TPick: picking entities along rays, and the registers that hold the last pick's result.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TSurface;

class TPick {
 public:
  inline static TList<TEntity> ent_list;  // entities that can be picked
  inline static float picked_x = 0.0f, picked_y = 0.0f, picked_z = 0.0f;
  inline static float picked_nx = 0.0f, picked_ny = 0.0f, picked_nz = 0.0f;
  inline static float picked_time = 0.0f;
  // The registers must not keep a freed entity or surface alive.
  inline static std::weak_ptr<TEntity> picked_ent;
  inline static std::weak_ptr<TSurface> picked_surface;
  inline static int32_t picked_triangle = 0;

  static void ResetClassState();
};

}  // namespace tessel
