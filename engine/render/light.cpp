#include "engine/render/light.h"

namespace tessel {

void TLight::ResetClassState() {
  light_list.Clear();
  light_no = 0;
  no_lights = 0;
  max_lights = 8;
  for (uint32_t i = 0; i < gl_light.size(); ++i) gl_light[i] = 0x4000 + i;
}

}  // namespace tessel
