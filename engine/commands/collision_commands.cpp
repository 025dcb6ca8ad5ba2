/*
 * Picking and collision commands check their entity or camera receiver, then forward to the
 * entity, the camera, TPick's static picks and registers, or TCollisionPair's rules. Commands
 * without a receiver forward at once. A refused receiver returns 0, 0.0f or Null before any pick
 * runs, so the Picked* registers keep their values.
 */
#include "engine/commands/collision_commands.h"

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/commands/command_support.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- picking ----

int EntityPickMode(const EntityRef& ent, int mode, int obscurer) {
  return Missing(ent, "EntityPickMode") ? 0 : ent->EntityPickMode(mode, obscurer);
}
EntityRef CameraPick(const CameraRef& cam, float x, float y) {
  return Missing(cam, "CameraPick") ? nullptr : cam->CameraPick(x, y);
}
EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz, float radius) {
  // There is no receiver to check: radius 0 picks along a thin ray, and a larger radius picks with
  // a moving sphere.
  return TPick::LinePick(x, y, z, dx, dy, dz, radius);
}
// A Null entity is allowed here: the pick runs from the origin along +z.
EntityRef EntityPick(const EntityRef& ent, float range) {
  // For a Null ent, ent.get() is a null pointer, which TPick::EntityPick takes as a pick from the
  // origin to (0, 0, range).
  return Freed(ent, "EntityPick") ? nullptr : TPick::EntityPick(ent.get(), range);
}
int EntityVisible(const EntityRef& src, const EntityRef& dest) {
  // || stops at a refused src, so dest is then not checked; either way TPick is never reached.
  if (Missing(src, "EntityVisible") || Missing(dest, "EntityVisible")) return 0;
  return TPick::EntityVisible(src.get(), dest.get());
}
// These return TPick's shared registers as the last pick left them, whichever command ran it.
float PickedX() { return TPick::PickedX(); }
float PickedY() { return TPick::PickedY(); }
float PickedZ() { return TPick::PickedZ(); }
float PickedNX() { return TPick::PickedNX(); }
float PickedNY() { return TPick::PickedNY(); }
float PickedNZ() { return TPick::PickedNZ(); }
float PickedTime() { return TPick::PickedTime(); }
// The register holds a weak reference, so an entity freed since the pick reads back as Null;
// PickedSurface works the same way.
EntityRef PickedEntity() { return TPick::PickedEntity(); }
SurfaceRef PickedSurface() { return TPick::PickedSurface(); }
int PickedTriangle() { return TPick::PickedTriangle(); }

// ---- collisions ----

int Collisions(int src_type, int dest_type, int method, int response) {
  // Rules are global, so there is no receiver; the numbers reach TCollisionPair unchanged.
  return TCollisionPair::Collisions(src_type, dest_type, method, response);
}
int ClearCollisions() { return TCollisionPair::ClearCollisions(); }
int EntityType(const EntityRef& ent, int type, int recursive) {
  return Missing(ent, "EntityType") ? 0 : ent->EntityType(type, recursive);
}
int GetEntityType(const EntityRef& ent) {
  return Missing(ent, "GetEntityType") ? 0 : ent->GetEntityType();
}
int EntityRadius(const EntityRef& ent, float rx, float ry) {
  return Missing(ent, "EntityRadius") ? 0 : ent->EntityRadius(rx, ry);
}
int EntityBox(const EntityRef& ent, float x, float y, float z, float w, float h, float d) {
  return Missing(ent, "EntityBox") ? 0 : ent->EntityBox(x, y, z, w, h, d);
}
int ResetEntity(const EntityRef& ent) {
  return Missing(ent, "ResetEntity") ? 0 : ent->ResetEntity();
}
int CountCollisions(const EntityRef& ent) {
  return Missing(ent, "CountCollisions") ? 0 : ent->CountCollisions();
}
// A refused entity gives 0.0f here, the same value the header gives for an index out of range, so
// the two cases look alike to a caller.
float CollisionX(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionX") ? 0.0f : ent->CollisionX(index);
}
float CollisionY(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionY") ? 0.0f : ent->CollisionY(index);
}
float CollisionZ(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionZ") ? 0.0f : ent->CollisionZ(index);
}
float CollisionNX(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNX") ? 0.0f : ent->CollisionNX(index);
}
float CollisionNY(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNY") ? 0.0f : ent->CollisionNY(index);
}
float CollisionNZ(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionNZ") ? 0.0f : ent->CollisionNZ(index);
}
float CollisionTime(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionTime") ? 0.0f : ent->CollisionTime(index);
}
EntityRef CollisionEntity(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionEntity") ? nullptr : ent->CollisionEntity(index);
}
SurfaceRef CollisionSurface(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionSurface") ? nullptr : ent->CollisionSurface(index);
}
int CollisionTriangle(const EntityRef& ent, int index) {
  return Missing(ent, "CollisionTriangle") ? 0 : ent->CollisionTriangle(index);
}
EntityRef EntityCollided(const EntityRef& ent, int type) {
  return Missing(ent, "EntityCollided") ? nullptr : ent->EntityCollided(type);
}

}  // namespace tessel
