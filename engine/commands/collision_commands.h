// Collision commands: picking along rays and through the screen, collision rules, and impacts.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include "engine/geometry/surface.h"
#include "engine/render/camera.h"
#include "engine/scene/entity.h"

namespace tessel {

// ---- picking: results in the Picked* registers; a miss sets PickedTime 1 and PickedEntity Null ----
int EntityPickMode(const EntityRef& ent, int mode, int obscurer = 1);  // 0 not pickable, 1 sphere (radius), 2 polygon (meshes), 3 box
EntityRef CameraPick(const CameraRef& cam, float x, float y);  // first pickable entity under window pixel (x, y), or Null
EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz, float radius = 0);  // first entity along the line, or Null
EntityRef EntityPick(const EntityRef& ent, float range);  // first entity straight ahead of ent within range (Null ent: from the origin)
int EntityVisible(const EntityRef& src, const EntityRef& dest);  // 1 when nothing pickable blocks the view; registers kept
float PickedX();                 // world x of the last pick's contact point
float PickedY();                 // world y of the contact point
float PickedZ();                 // world z of the contact point
float PickedNX();                // x of the surface normal at the contact
float PickedNY();                // y of the surface normal
float PickedNZ();                // z of the surface normal
float PickedTime();              // 0-1 along the pick's segment; 1 after a miss
EntityRef PickedEntity();        // the entity the last pick hit, or Null
SurfaceRef PickedSurface();      // the surface hit (polygon picks), or Null
int PickedTriangle();            // the triangle hit within PickedSurface (polygon picks), else 0

// ---- collisions: types 0-99 (0 takes no part); impacts numbered 1..CountCollisions ----
int Collisions(int src_type, int dest_type, int method, int response);  // rule: src_type movers hit dest_type by method 1 sphere, 2 polygon, 3 box; response 1 stop, 2 slide, 3 slide without sliding down slopes
int ClearCollisions();                                   // remove every rule (entity types stay)
int EntityType(const EntityRef& ent, int type, int recursive = 0);  // collision type (recursive 1: the whole subtree); the next sweep starts here
int GetEntityType(const EntityRef& ent);                 // the collision type
int EntityRadius(const EntityRef& ent, float rx, float ry = 0);  // ellipsoid radii (ry 0: a sphere of rx; below 0: their size); rx is also the sphere a mover hits
int EntityBox(const EntityRef& ent, float x, float y, float z, float w, float h, float d);  // box a mover hits: minimum corner and size, local (a size below 0 counts from the other corner)
int ResetEntity(const EntityRef& ent);                   // forget impacts and path: the next sweep starts where it is now
int CountCollisions(const EntityRef& ent);               // impacts of the last UpdateWorld
float CollisionX(const EntityRef& ent, int index);       // world x of impact index's contact point (0 out of range)
float CollisionY(const EntityRef& ent, int index);       // world y of the contact point
float CollisionZ(const EntityRef& ent, int index);       // world z of the contact point
float CollisionNX(const EntityRef& ent, int index);      // x of the unit surface normal at the contact
float CollisionNY(const EntityRef& ent, int index);      // y of the surface normal
float CollisionNZ(const EntityRef& ent, int index);      // z of the surface normal
float CollisionTime(const EntityRef& ent, int index);    // 0-1 along the sweep step the contact ended
EntityRef CollisionEntity(const EntityRef& ent, int index);    // the entity hit, or Null
SurfaceRef CollisionSurface(const EntityRef& ent, int index);  // the surface hit (polygon rules), or Null
int CollisionTriangle(const EntityRef& ent, int index);  // the triangle hit within CollisionSurface, else 0
EntityRef EntityCollided(const EntityRef& ent, int type);  // an entity of that type it hit or that hit it in the last update, or Null

}  // namespace tessel
