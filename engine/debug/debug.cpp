#include "engine/debug/debug.h"

namespace tessel {

void TDebug::ResetClassState() {
  cno = 0;
  surf_no = 0;
  info = 1;
  show_ents = 1;
  bounding_sphere.reset();
  debug_mesh.reset();
  debug_surf.reset();
  marker.reset();
}

}  // namespace tessel
