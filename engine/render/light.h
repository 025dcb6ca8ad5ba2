// TLight: directional, point and spot lights mapped onto the eight OpenGL lights.
#pragma once

#include <array>
#include <cstdint>

#include "engine/scene/entity.h"

namespace tessel {

class TLight : public TEntity {
 public:
  inline static TList<TLight> light_list;  // every live light, in creation order
  inline static int32_t light_no = 0;      // cyclic counter of the light update, 1-based
  inline static int32_t no_lights = 0;     // OpenGL lights in use
  inline static int32_t max_lights = 8;
  // GL_LIGHT0 ... GL_LIGHT7.
  inline static std::array<uint32_t, 8> gl_light = {0x4000, 0x4001, 0x4002, 0x4003,
                                                   0x4004, 0x4005, 0x4006, 0x4007};

  static void ResetClassState();
};

}  // namespace tessel
