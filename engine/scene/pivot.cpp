#include "engine/scene/pivot.h"

namespace tessel {

std::shared_ptr<TPivot> TPivot::CreatePivot(const EntityRef& parent) {
  std::shared_ptr<TPivot> pivot(new TPivot());
  pivot->class_name = "Pivot";
  pivot->RegisterEntity(parent);
  return pivot;
}

// A pivot carries nothing beyond the common entity fields; its copy keeps a fresh default brush.
EntityRef TPivot::NewOfSameClass() const { return std::shared_ptr<TPivot>(new TPivot()); }

}  // namespace tessel
