// TPivot: an invisible entity, a point to attach and move other entities by.
#pragma once

#include "engine/scene/entity.h"

namespace tessel {

class TPivot : public TEntity {
 public:
  int Update() override { return 0; }
  static std::shared_ptr<TPivot> CreatePivot(const EntityRef& parent = nullptr);

 protected:
  TPivot() = default;
  EntityRef NewOfSameClass() const override;
};

}  // namespace tessel
