// TCollisionPair: the rule list and the class-wide state.
#include "engine/collision/collision_pair.h"

#include <memory>
#include <string>

#include "platform/console.h"

namespace tessel {

// Drops every rule and every collision type's entity list; the entities' own collision_type fields
// are not touched here.
void TCollisionPair::ResetClassState() {
  list.Clear();
  for (auto& slot : ent_lists) slot.reset();
}

bool TCollisionPair::TypeRefused(int type, const char* operation) {
  // Only 0..99 pass without a log line; for example -1 or 100 logs one line naming the operation
  // and returns true.
  if (type >= 0 && type < kTypeCount) return false;
  platform::DebugLog(std::string(operation) + ": collision type " + std::to_string(type) +
                     " outside 0..99; nothing done");
  return true;
}

int TCollisionPair::Collisions(int src_type, int dest_type, int method, int response) {
  if (TypeRefused(src_type, "Collisions") || TypeRefused(dest_type, "Collisions")) return 0;
  // Rules are keyed by the ordered pair, so Collisions(1, 2, …) and Collisions(2, 1, …) are two
  // rules, while a repeat for the same pair only rewrites method and response and keeps the rule's
  // place in the list.
  for (const std::shared_ptr<TCollisionPair>& rule : list) {
    if (rule->src_type == src_type && rule->des_type == dest_type) {
      rule->col_method = method;
      rule->response = response;
      return 0;
    }
  }
  auto rule = std::make_shared<TCollisionPair>();
  rule->src_type = src_type;
  rule->des_type = dest_type;
  rule->col_method = method;
  rule->response = response;
  // New rules go last, so the list keeps creation order.
  list.AddLast(std::move(rule));
  return 0;
}

int TCollisionPair::ClearCollisions() {
  list.Clear();
  return 0;
}

}  // namespace tessel
