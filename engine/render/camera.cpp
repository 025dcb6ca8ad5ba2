#include "engine/render/camera.h"

namespace tessel {

void TCamera::ResetClassState() {
  cam_list.Clear();
  projected_x = projected_y = projected_z = 0.0f;
}

}  // namespace tessel
