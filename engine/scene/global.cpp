/*
 * Puts TGlobal's window, ambient, anti-aliasing and wireframe settings back to their starting
 * values.
 */
#include "engine/scene/global.h"

#include <algorithm>

namespace tessel {

void TGlobal::ResetClassState() {
  width = height = mode = depth = rate = 0;
  ambient_red = ambient_green = ambient_blue = 0.5f;
  vbo_enabled = aa = ACSIZE = jitter = 0;
  wireframe = 0;
  // j holds 16 rows of 2 floats, so 32 values clear the whole jitter table.
  std::fill(&j[0][0], &j[0][0] + 32, 0.0f);
}

}  // namespace tessel
