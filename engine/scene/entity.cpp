#include "engine/scene/entity.h"

namespace tessel {

void TEntity::ResetClassState() {
  entity_list.Clear();
  tformed_x = tformed_y = tformed_z = 0.0f;
}

}  // namespace tessel
