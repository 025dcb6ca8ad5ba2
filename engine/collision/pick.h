// TPick: picking entities along a segment in world space, and the registers that hold the result
// of the last pick.
//
// A pick runs a segment (thin, or thickened into a moving sphere of a radius) through every entity
// in ent_list and reports the first one it touches. Each pickable entity says how it is hit (its
// pick_mode): 1 as a sphere of radius_x around its position (rotation and scale ignored), 2 by the
// triangles of its mesh under its full world matrix (meshes only; other entities in mode 2 are
// never hit), 3 as its box, moved and turned with the entity but never scaled. Any other non-zero
// mode keeps the entity in the list but never hits. Hidden entities are passed over.
//
// Faces are hit only from their front, so a ray reaching a triangle from behind passes through it,
// and a segment that starts inside a pick sphere or box does not report it. Of several entities hit
// at the same distance, the one later in ent_list (the one made pickable later) wins.
//
// Registers. A hit sets all of them. A miss sets picked_time to 1 and picked_ent to Null and leaves
// the others as the last hit left them. After a sphere or box hit there is no surface:
// picked_surface is Null and picked_triangle 0. EntityVisible changes none of them.
//
// Not reentrant: the registers, the scratch and the collision library's LastHit are shared.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TCamera;
class TSurface;

class TPick {
 public:
  inline static TList<TEntity> ent_list;  // entities whose pick_mode is not 0, in joining order
  inline static float picked_x = 0.0f, picked_y = 0.0f, picked_z = 0.0f;
  inline static float picked_nx = 0.0f, picked_ny = 0.0f, picked_nz = 0.0f;
  inline static float picked_time = 0.0f;
  // The registers must not keep a freed entity or surface alive.
  inline static std::weak_ptr<TEntity> picked_ent;
  inline static std::weak_ptr<TSurface> picked_surface;
  inline static int32_t picked_triangle = 0;

  // From (x1, y1, z1) to (x2, y2, z2), public frame, with a sphere of `radius` (0: a thin ray).
  static EntityRef Pick(float x1, float y1, float z1, float x2, float y2, float z2, float radius);
  // Through window pixel (x, y) (y from the top) of the camera as it was last rendered, from its
  // near plane to its far plane. A Null or freed camera picks nothing and leaves the registers
  // alone (one log line).
  static EntityRef CameraPick(const TCamera* camera, float x, float y);
  // From (x, y, z) along (dx, dy, dz).
  static EntityRef LinePick(float x, float y, float z, float dx, float dy, float dz,
                            float radius = 0.0f);
  // From the entity's world position `range` units along its own +z axis (times its scale on
  // that axis). A Null entity picks from the origin to (0, 0, range); a freed one picks nothing
  // and leaves the registers alone (one log line).
  static EntityRef EntityPick(const TEntity* entity, float range);
  // 1 when nothing pickable stands between the two entities' world positions (dest itself may be
  // the first thing hit); every register is left as it was. A Null or freed entity: 0, no pick and
  // one log line.
  static int EntityVisible(const TEntity* src, const TEntity* dest);

  static float PickedX() { return picked_x; }
  static float PickedY() { return picked_y; }
  static float PickedZ() { return picked_z; }
  static float PickedNX() { return picked_nx; }
  static float PickedNY() { return picked_ny; }
  static float PickedNZ() { return picked_nz; }
  static float PickedTime() { return picked_time; }
  static EntityRef PickedEntity() { return picked_ent.lock(); }
  static std::shared_ptr<TSurface> PickedSurface() { return picked_surface.lock(); }
  static int PickedTriangle() { return picked_triangle; }

  static void ResetClassState();
};

}  // namespace tessel
