#include "engine/commands/debug_commands.h"

#include "engine/commands/command_support.h"

namespace tessel {

using commands::Missing;

// ---- debug inspector ----

int DebugWorld() { return TDebug::DebugWorld(); }
EntityRef DebugEntity(const EntityRef& ent, const CameraRef& cam) {
  return Missing(ent, "DebugEntity") ? nullptr : TDebug::DebugEntity(ent, cam);
}
int UpdateBoundingSphere(const EntityRef& ent) {
  return Missing(ent, "UpdateBoundingSphere") ? 0 : TDebug::UpdateBoundingSphere(ent);
}
int UpdateSurface(const EntityRef& ent, const SurfaceRef& surf) {
  return Missing(ent, "UpdateSurface") ? 0 : TDebug::UpdateSurface(ent, surf);
}
int UpdateMarker(const EntityRef& ent, const CameraRef& cam) {
  return Missing(ent, "UpdateMarker") ? 0 : TDebug::UpdateMarker(ent, cam);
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
  return Missing(ent, "EntityInfo4") ? 0 : TDebug::EntityInfo4(ent, cam);
}

}  // namespace tessel
