// TCollisionPair: the collision rules, and the entities of each collision type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TCollisionPair {
 public:
  inline static constexpr int kTypeCount = 100;  // collision types 0..99

  inline static TList<TCollisionPair> list;  // collision rules
  // One slot per collision type: empty, or the entities of that type.
  inline static std::array<std::shared_ptr<TList<TEntity>>, kTypeCount> ent_lists{};

  static void ResetClassState();
};

}  // namespace tessel
