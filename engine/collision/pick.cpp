#include "engine/collision/pick.h"

namespace tessel {

void TPick::ResetClassState() {
  ent_list.Clear();
  picked_x = picked_y = picked_z = 0.0f;
  picked_nx = picked_ny = picked_nz = 0.0f;
  picked_time = 0.0f;
  picked_ent.reset();
  picked_surface.reset();
  picked_triangle = 0;
}

}  // namespace tessel
