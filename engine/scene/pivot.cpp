#include "engine/scene/pivot.h"

namespace tessel {

std::shared_ptr<TPivot> TPivot::CreatePivot(const EntityRef& parent) {
  std::shared_ptr<TPivot> pivot(new TPivot());
  pivot->class_name = "Pivot";
  pivot->AddParent(parent);
  pivot->EntityListAdd(entity_list);
  if (parent) {
    pivot->mat.Overwrite(parent->mat);
    pivot->UpdateMat(0);
  } else {
    pivot->UpdateMat(1);
  }
  return pivot;
}

}  // namespace tessel
