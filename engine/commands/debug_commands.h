// Debug inspector commands: entity counts, the keypad-driven entity inspector and its overlays.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include <memory>

#include "engine/debug/debug.h"
#include "engine/geometry/surface.h"
#include "engine/render/camera.h"
#include "engine/scene/entity.h"

namespace tessel {

// ---- debug inspector (call after RenderWorld) ----
int DebugWorld();  // entity counts by kind, printed from y = 120
EntityRef DebugEntity(const EntityRef& ent, const CameraRef& cam = nullptr);  // keypad inspector of ent and its descendants; returns the selection
int UpdateBoundingSphere(const EntityRef& ent);                   // red sphere overlay around a mesh's bounds
int UpdateSurface(const EntityRef& ent, const SurfaceRef& surf);  // red world-space copy of the surface, drawn last
int UpdateMarker(const EntityRef& ent, const CameraRef& cam);     // "X" at the projected centre, "O" at the origin
int EntityInfo1(const EntityRef& ent);                            // page 1: position, angles and world matrix
int EntityInfo2(const EntityRef& ent, const SurfaceRef& surf);    // page 2: surface counts
int EntityInfo3(const EntityRef& ent, const SurfaceRef& surf);    // page 3: surface and entity brushes
int EntityInfo4(const EntityRef& ent, const CameraRef& cam);      // page 4: EntityInView for the camera

}  // namespace tessel
