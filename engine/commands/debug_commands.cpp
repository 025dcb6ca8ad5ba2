/*
 * Forwards each debug inspector command to the matching TDebug method after screening its
 * arguments with the shared Missing and Freed helpers, each given the command's name. Every entity
 * argument must pass Missing, while a camera, which the header lets default to Null, only has to
 * pass Freed. A refused command calls nothing and returns 0, or ent for DebugEntity.
 */
#include "engine/commands/debug_commands.h"

#include "engine/commands/command_support.h"

namespace tessel {

using commands::Freed;
using commands::Missing;

// ---- debug inspector ----

int DebugWorld() { return TDebug::DebugWorld(); }
EntityRef DebugEntity(const EntityRef& ent, const CameraRef& cam) {
  // Refused, the inspector hands back what it was given, as TDebug::DebugEntity does.
  if (Missing(ent, "DebugEntity") || Freed(cam, "DebugEntity")) return ent;
  return TDebug::DebugEntity(ent, cam);
}
int UpdateBoundingSphere(const EntityRef& ent) {
  return Missing(ent, "UpdateBoundingSphere") ? 0 : TDebug::UpdateBoundingSphere(ent);
}
// The surface is handed on without any check, so TDebug receives it as given, Null included;
// EntityInfo2 and EntityInfo3 do the same.
int UpdateSurface(const EntityRef& ent, const SurfaceRef& surf) {
  return Missing(ent, "UpdateSurface") ? 0 : TDebug::UpdateSurface(ent, surf);
}
int UpdateMarker(const EntityRef& ent, const CameraRef& cam) {
  if (Missing(ent, "UpdateMarker") || Freed(cam, "UpdateMarker")) return 0;
  return TDebug::UpdateMarker(ent, cam);
}
int EntityInfo1(const EntityRef& ent) {
  return Missing(ent, "EntityInfo1") ? 0 : TDebug::EntityInfo1(ent);
}
int EntityInfo2(const EntityRef& ent, const SurfaceRef& surf) {
  return Missing(ent, "EntityInfo2") ? 0 : TDebug::EntityInfo2(ent, surf);
}
int EntityInfo3(const EntityRef& ent, const SurfaceRef& surf) {
  return Missing(ent, "EntityInfo3") ? 0 : TDebug::EntityInfo3(ent, surf);
}
int EntityInfo4(const EntityRef& ent, const CameraRef& cam) {
  if (Missing(ent, "EntityInfo4") || Freed(cam, "EntityInfo4")) return 0;
  return TDebug::EntityInfo4(ent, cam);
}

}  // namespace tessel
