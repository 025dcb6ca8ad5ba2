// TCollisionPair: the collision rules, the entities of each collision type, and the collision pass
// of UpdateWorld that sweeps every moving entity against the destinations its rules name.
//
// A rule says: moving entities of src_type collide with entities of des_type, tested by col_method
// (1 sphere, 2 mesh triangles, 3 box), answered by response (1 stop, 2 slide, 3 slide with the
// horizontal travel limited, any other value slide without a limit). Only the moving side is swept;
// destinations are taken where they stand.
//
// Collision types are 0..99; 0 takes no part. An entity is in ent_lists[collision_type] exactly
// while its type is not 0 (EntityType, CopyEntity and FreeEntity keep that true). A type outside
// 0..99 given to Collisions, EntityType or EntityCollided is refused with one debug-log line.
//
// The pass (UpdateCollisions). Types 0..99 in ascending order, each type's entities in the order
// they joined: every entity is swept from its old position (where the last update, EntityType,
// ResetEntity or the CopyEntity that made it left it) to where the program has put it, stopping or
// sliding at the earliest contact over every rule and destination, at most ten times, and is
// repositioned before the next entity is swept. Hidden entities are passed over and keep their old
// position; entities that have not moved test nothing. Every contact is recorded on the moving
// entity as a TCollisionImpact, with the contact normal in world space (unit length), and Null
// surface and triangle 0 for sphere and box contacts.
//
// Not reentrant, and not to be run during a pick: the collision library's LastHit is shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TCollisionPair {
 public:
  int32_t src_type = 0;    // type of the moving entities
  int32_t des_type = 0;    // type of the destinations
  int32_t col_method = 0;  // 1 sphere, 2 mesh triangles, 3 box
  int32_t response = 0;    // 1 stop, 2 slide, 3 slide limited horizontally, other: no limit

  inline static constexpr int kTypeCount = 100;  // collision types 0..99

  inline static TList<TCollisionPair> list;  // collision rules, in order of creation
  // One slot per collision type: empty, or the entities of that type.
  inline static std::array<std::shared_ptr<TList<TEntity>>, kTypeCount> ent_lists{};

  // Adds a rule, or replaces method and response of the rule for the same pair of types. 0.
  static int Collisions(int src_type, int dest_type, int method, int response);
  // Removes every rule; entity types and the per-type lists stay. 0.
  static int ClearCollisions();
  // The collision pass of UpdateWorld. 0.
  static int UpdateCollisions();

  // True, with one log line naming `operation`, when `type` lies outside 0..99.
  static bool TypeRefused(int type, const char* operation);

  static void ResetClassState();
};

}  // namespace tessel
