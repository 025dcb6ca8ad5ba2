#include "engine/collision/collision_pair.h"

namespace tessel {

void TCollisionPair::ResetClassState() {
  list.Clear();
  for (auto& slot : ent_lists) slot.reset();
}

}  // namespace tessel
