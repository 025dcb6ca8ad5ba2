// The collision pass of UpdateWorld, and the entity methods that set up and read collisions.
//
// [SECTION] the collision pass
// [SECTION] collision type, shape and path of an entity
// [SECTION] impacts
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/collision/collision_geometry.h"
#include "engine/collision/collision_local.h"
#include "engine/collision/collision_pair.h"
#include "engine/collision/sweep_state.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "platform/console.h"

namespace tessel {
namespace {

using collision_local::CurrentTree;
using collision_local::EntityBox3;
using collision_local::PublicTransform;

// Reused by every entity of every update: nothing here touches the heap once the impact arrays
// have reached their size.
SweepState sweep;
Transform3 dest_transform;

// The entity list of a collision type, or null for an empty slot or a type outside 0..99.
TList<TEntity>* TypeList(int type) {
  if (type < 0 || type >= TCollisionPair::kTypeCount) return nullptr;
  return TCollisionPair::ent_lists[type].get();
}

// The earliest contact of one pass over every rule of `type` and every destination.
struct PassHit {
  EntityRef ent;
  TMesh* mesh = nullptr;  // the destination when it was hit by its triangles
  int response = 0;
};

void DetectPass(const TEntity& mover, int type, CollisionRecord& record, PassHit& hit) {
  for (const std::shared_ptr<TCollisionPair>& rule : TCollisionPair::list) {
    if (rule->src_type != type) continue;
    TList<TEntity>* dests = TypeList(rule->des_type);
    if (!dests) continue;
    const int method = rule->col_method;
    for (const EntityRef& dest : *dests) {
      if (dest.get() == &mover || dest->Hidden() == 1) continue;
      PublicTransform(dest->mat, dest_transform);
      if (method != kMethodMesh) sweep.SetShape(dest->radius_x, EntityBox3(*dest));
      TMesh* mesh = nullptr;
      const CollisionMesh* tree = CurrentTree(*dest, mesh);
      if (sweep.Detect(record, dest_transform, tree, method)) {
        hit.ent = dest;
        hit.mesh = method == kMethodMesh ? mesh : nullptr;
        hit.response = rule->response;
      }
    }
  }
}

void RecordImpact(TEntity& mover, const PassHit& hit) {
  TCollisionImpact& impact = mover.collision.emplace_back();
  impact.x = LastHit::point.x;
  impact.y = LastHit::point.y;
  impact.z = LastHit::point.z;
  const Vec3 n = sweep.WorldNormal(LastHit::normal);
  impact.nx = n.x;
  impact.ny = n.y;
  impact.nz = n.z;
  impact.time = LastHit::time;
  impact.ent = hit.ent;
  // The record's surface and triangle numbers belong to its last triangle hit, which may have
  // been on another destination: a sphere or box contact has neither.
  if (hit.mesh) {
    impact.surf = hit.mesh->GetSurface(static_cast<int>(LastHit::surface));
    impact.tri = static_cast<int32_t>(LastHit::triangle);
  }
  ++mover.no_collisions;
}

void UpdateEntity(TEntity& mover, int type) {
  mover.no_collisions = 0;
  mover.collision.clear();
  // Room for the most impacts one update records, taken once: later updates reuse it.
  if (mover.collision.capacity() < size_t(SweepState::kMaxHits)) {
    mover.collision.reserve(SweepState::kMaxHits);
  }
  if (mover.Hidden() == 1) return;

  const Vec3 now{mover.EntityX(1), mover.EntityY(1), mover.EntityZ(1)};
  const bool moved = mover.old_x != now.x || mover.old_y != now.y || mover.old_z != now.z;
  sweep.Start(now, {mover.old_x, mover.old_y, mover.old_z},
              {mover.radius_x, mover.radius_y, mover.radius_x});
  // Only a moving entity sweeps; one standing still is met by the others' sweeps instead.
  while (moved) {
    CollisionRecord record;
    PassHit hit;
    DetectPass(mover, type, record, hit);
    if (!hit.ent) break;
    const bool more = sweep.Respond(record, hit.response);
    RecordImpact(mover, hit);
    if (!more) break;
  }

  Vec3 end;
  if (sweep.Finish(end)) mover.PositionEntity(end.x, end.y, end.z, 1);
  mover.StartPathHere();
}

}  // namespace

// ---- [SECTION] the collision pass ----

int TCollisionPair::UpdateCollisions() {
  for (int type = 0; type < kTypeCount; ++type) {
    TList<TEntity>* movers = ent_lists[type].get();
    if (!movers) continue;
    for (const EntityRef& mover : *movers) UpdateEntity(*mover, type);
  }
  return 0;
}

// ---- [SECTION] collision type, shape and path of an entity ----

int TEntity::EntityType(int type, int recursive) {
  if (TCollisionPair::TypeRefused(type, "EntityType")) return 0;
  if (FreedQuery("EntityType")) return 0;
  const auto set = [type](TEntity& ent) {
    const int old = ent.collision_type;
    if (old != type) {
      EntityRef self = ent.shared_from_this();
      if (TList<TEntity>* list = TypeList(old); list && old != 0) list->Remove(self);
      if (type != 0) {
        auto& slot = TCollisionPair::ent_lists[type];
        if (!slot) slot = std::make_shared<TList<TEntity>>();
        slot->AddLast(self);
      }
    }
    ent.collision_type = type;
    ent.StartPathHere();
  };
  set(*this);
  if (recursive == 1) {
    WalkDescendants(*this, [&set](const EntityRef& child) {
      set(*child);
      return false;
    });
  }
  return 0;
}

int TEntity::GetEntityType() const { return FreedQuery("GetEntityType") ? 0 : collision_type; }

// A radius is a size: a negative one would shrink what the sweep looks at below the mover itself
// (and turn a sphere destination inside out), so its magnitude is taken, with one log line.
int TEntity::EntityRadius(float rx, float ry) {
  if (rx < 0.0f || ry < 0.0f) {
    platform::DebugLog("EntityRadius: radii " + std::to_string(rx) + ", " + std::to_string(ry) +
                       " below 0; their sizes are taken");
  }
  radius_x = std::fabs(rx);
  radius_y = ry == 0.0f ? radius_x : std::fabs(ry);
  return 0;
}

// A negative size counts from the other corner: the box keeps its minimum corner below its maximum
// one on every axis, so its faces face out (one log line when a size was negative).
int TEntity::EntityBox(float x, float y, float z, float w, float h, float d) {
  if (w < 0.0f || h < 0.0f || d < 0.0f) {
    platform::DebugLog("EntityBox: sizes " + std::to_string(w) + ", " + std::to_string(h) + ", " +
                       std::to_string(d) + " below 0; measured from the other corner");
  }
  const auto order = [](float& corner, float& size) {
    if (size < 0.0f) {
      corner += size;
      size = -size;
    }
  };
  order(x, w);
  order(y, h);
  order(z, d);
  box_x = x;
  box_y = y;
  box_z = z;
  box_w = w;
  box_h = h;
  box_d = d;
  return 0;
}

void TEntity::StartPathHere() {
  old_x = EntityX(1);
  old_y = EntityY(1);
  old_z = EntityZ(1);
}

int TEntity::ResetEntity() {
  if (FreedQuery("ResetEntity")) return 0;
  no_collisions = 0;
  collision.clear();
  StartPathHere();
  return 0;
}

// ---- [SECTION] impacts ----

namespace {

// Impact `index` (1-based) of the last update, or null outside 1..no_collisions.
const TCollisionImpact* ImpactAt(const TEntity& ent, int index, const char* operation) {
  if (ent.Freed()) {
    platform::DebugLog(std::string(operation) + ": the entity has been freed; returning 0");
    return nullptr;
  }
  if (index < 1 || index > ent.no_collisions || static_cast<size_t>(index) > ent.collision.size()) {
    return nullptr;
  }
  return &ent.collision[static_cast<size_t>(index) - 1];
}

}  // namespace

int TEntity::CountCollisions() const { return FreedQuery("CountCollisions") ? 0 : no_collisions; }

float TEntity::CollisionX(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionX");
  return impact ? impact->x : 0.0f;
}
float TEntity::CollisionY(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionY");
  return impact ? impact->y : 0.0f;
}
float TEntity::CollisionZ(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionZ");
  return impact ? impact->z : 0.0f;
}
float TEntity::CollisionNX(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionNX");
  return impact ? impact->nx : 0.0f;
}
float TEntity::CollisionNY(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionNY");
  return impact ? impact->ny : 0.0f;
}
float TEntity::CollisionNZ(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionNZ");
  return impact ? impact->nz : 0.0f;
}
float TEntity::CollisionTime(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionTime");
  return impact ? impact->time : 0.0f;
}
EntityRef TEntity::CollisionEntity(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionEntity");
  return impact ? impact->ent.lock() : nullptr;
}
std::shared_ptr<TSurface> TEntity::CollisionSurface(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionSurface");
  return impact ? impact->surf.lock() : nullptr;
}
int TEntity::CollisionTriangle(int index) const {
  const TCollisionImpact* impact = ImpactAt(*this, index, "CollisionTriangle");
  return impact ? impact->tri : 0;
}

EntityRef TEntity::EntityCollided(int type) const {
  if (TCollisionPair::TypeRefused(type, "EntityCollided")) return nullptr;
  if (FreedQuery("EntityCollided")) return nullptr;
  for (int i = 1; i <= no_collisions; ++i) {
    EntityRef hit = CollisionEntity(i);
    if (hit && hit->collision_type == type) return hit;
  }
  if (TList<TEntity>* others = TypeList(type)) {
    for (const EntityRef& other : *others) {
      const size_t count =
          std::min(static_cast<size_t>(std::max(other->no_collisions, 0)), other->collision.size());
      for (size_t i = 0; i < count; ++i) {
        if (other->collision[i].ent.lock().get() == this) return other;
      }
    }
  }
  return nullptr;
}

}  // namespace tessel
