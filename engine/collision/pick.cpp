// TPick: the pick along a segment, the picks built on it, and the entity and camera methods that
// forward to them.
#include "engine/collision/pick.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/collision/collision_geometry.h"
#include "engine/collision/collision_local.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/render/camera.h"
#include "platform/console.h"

namespace tessel {
namespace {

// Reused by every pick, so a pick allocates nothing once the trees it walks exist.
Line3 pick_line;
// Overwritten for each candidate entity; pick_params keeps the radius and box of the last entity
// not picked by triangles, which a mesh-mode sweep does not read.
Transform3 pick_transform;
ShapeParams pick_params;
// A scratch copy of the picking entity's matrix for EntityPick.
TMatrix pick_end_mat;

using collision_local::CurrentTree;
using collision_local::EntityBox3;
using collision_local::PublicTransform;

// True, with one log line, for a null or freed entity; role names the argument in that line.
bool Refused(const TEntity* ent, const char* operation, const char* role) {
  if (!ent) {
    platform::DebugLog(std::string(operation) + ": the " + role + " is Null; nothing picked");
    return true;
  }
  if (ent->Freed()) {
    platform::DebugLog(std::string(operation) + ": the " + role +
                       " has been freed; nothing picked");
    return true;
  }
  return false;
}

}  // namespace

void TPick::ResetClassState() {
  ent_list.Clear();
  picked_x = picked_y = picked_z = 0.0f;
  picked_nx = picked_ny = picked_nz = 0.0f;
  picked_time = 0.0f;
  picked_ent.reset();
  picked_surface.reset();
  picked_triangle = 0;
}

// On a miss only picked_time (1) and picked_ent (empty) are reset; the other picked_ fields keep
// the previous pick's values.
EntityRef TPick::Pick(float x1, float y1, float z1, float x2, float y2, float z2, float radius) {
  pick_line.o = {x1, y1, z1};
  // d is the end minus the start, so t = 1 is the end point: from (0, 0, 0) to (0, 0, 10), a hit
  // at t 0.3 lies 3 units along.
  pick_line.d = {x2 - x1, y2 - y1, z2 - z1};
  picked_time = 1.0f;
  picked_ent.reset();

  // One record for every entity: its time starts at 1 and only falls, so the entity that last
  // succeeds holds the earliest hit, and of equal-time hits the one later in ent_list wins.
  CollisionRecord record;
  EntityRef hit;
  TMesh* hit_mesh = nullptr;  // the entity hit, when it was hit by its triangles
  for (const EntityRef& ent : ent_list) {
    const int mode = ent->pick_mode;
    if (mode == 0 || ent->Hidden() == 1) continue;
    PublicTransform(ent->mat, pick_transform);
    if (mode != kMethodMesh) {
      pick_params.radius = ent->radius_x;
      pick_params.box = EntityBox3(*ent);
    }
    TMesh* mesh = nullptr;
    const CollisionMesh* tree = CurrentTree(*ent, mesh);
    // A non-mesh entity in mesh mode is skipped, though CurrentTree has already run for it.
    if (!mesh && mode == kMethodMesh) continue;  // only meshes have triangles
    if (PickSweep(pick_params, pick_line, radius, record, pick_transform, tree, mode)) {
      hit = ent;
      hit_mesh = mode == kMethodMesh ? mesh : nullptr;
    }
  }
  if (!hit) return nullptr;

  picked_ent = hit;
  // PickSweep sets LastHit only when it takes a hit, so LastHit still holds the winning entity's
  // contact.
  picked_x = LastHit::point.x;
  picked_y = LastHit::point.y;
  picked_z = LastHit::point.z;
  picked_nx = LastHit::normal.x;
  picked_ny = LastHit::normal.y;
  picked_nz = LastHit::normal.z;
  picked_time = LastHit::time;
  // A sphere or box hit has no surface: the record's surface and triangle numbers are left from
  // the last triangle it took in this pick, which may lie on a different entity.
  if (hit_mesh) {
    picked_triangle = static_cast<int32_t>(LastHit::triangle);
    picked_surface = hit_mesh->GetSurface(static_cast<int>(LastHit::surface));
  } else {
    picked_triangle = 0;
    picked_surface.reset();
  }
  return hit;
}

EntityRef TPick::CameraPick(const TCamera* camera, float x, float y) {
  if (Refused(camera, "CameraPick", "camera")) return nullptr;
  TVector near_point, far_point;
  // The segment runs from the near to the far point PickSegment gives for (x, y), tested with
  // radius 0.
  camera->PickSegment(x, y, near_point, far_point);
  return Pick(near_point.x, near_point.y, near_point.z, far_point.x, far_point.y, far_point.z,
              0.0f);
}

EntityRef TPick::LinePick(float x, float y, float z, float dx, float dy, float dz, float radius) {
  // dx, dy, dz are a displacement from (x, y, z), not an end point.
  return Pick(x, y, z, x + dx, y + dy, z + dz, radius);
}

EntityRef TPick::EntityPick(const TEntity* entity, float range) {
  // With no entity the pick runs from the origin to (0, 0, range).
  if (!entity) return Pick(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, range, 0.0f);
  if (Refused(entity, "EntityPick", "entity")) return nullptr;
  // The local point (0, 0, range) carried out exactly as TFormPoint would, without touching its
  // result registers.
  pick_end_mat.Overwrite(entity->mat);
  pick_end_mat.Translate(0.0f, 0.0f, -range);
  // Row 3 holds the translation in the stored frame, so z is negated to give public coordinates,
  // as PublicTransform does.
  const auto& start = entity->mat.grid[3];
  const auto& end = pick_end_mat.grid[3];
  return Pick(start[0], start[1], -start[2], end[0], end[1], -end[2], 0.0f);
}

int TPick::EntityVisible(const TEntity* src, const TEntity* dest) {
  if (Refused(src, "EntityVisible", "source entity") ||
      Refused(dest, "EntityVisible", "destination entity")) {
    return 0;
  }
  // Every picked_ field is saved here and restored after the test, so EntityVisible leaves the
  // last pick's results unchanged.
  const float x = picked_x, y = picked_y, z = picked_z;
  const float nx = picked_nx, ny = picked_ny, nz = picked_nz;
  const float time = picked_time;
  const int32_t triangle = picked_triangle;
  const std::weak_ptr<TEntity> ent = picked_ent;
  const std::weak_ptr<TSurface> surface = picked_surface;

  const EntityRef hit = Pick(src->EntityX(1), src->EntityY(1), src->EntityZ(1), dest->EntityX(1),
                             dest->EntityY(1), dest->EntityZ(1), 0.0f);

  picked_x = x;
  picked_y = y;
  picked_z = z;
  picked_nx = nx;
  picked_ny = ny;
  picked_nz = nz;
  picked_time = time;
  picked_triangle = triangle;
  picked_ent = ent;
  picked_surface = surface;
  // Visible when nothing pickable lies on the segment or the first thing hit is dest itself.
  return !hit || hit.get() == dest ? 1 : 0;
}

// ---- the entity and camera methods ----

int TEntity::EntityPickMode(int mode, int new_obscurer) {
  if (FreedQuery("EntityPickMode")) return 0;
  // Only a change between zero and non-zero adds to or removes from ent_list, so switching between
  // non-zero modes never adds the entity twice.
  if (pick_mode == 0 && mode != 0) {
    TPick::ent_list.AddLast(shared_from_this());
  } else if (pick_mode != 0 && mode == 0) {
    TPick::ent_list.Remove(shared_from_this());
  }
  pick_mode = mode;
  obscurer = new_obscurer;
  return 0;
}

EntityRef TEntity::EntityPick(float range) const { return TPick::EntityPick(this, range); }

EntityRef TEntity::LinePick(float x, float y, float z, float dx, float dy, float dz,
                            float radius) const {
  return TPick::LinePick(x, y, z, dx, dy, dz, radius);
}

int TEntity::EntityVisible(const TEntity* src, const TEntity* dest) const {
  return TPick::EntityVisible(src, dest);
}

EntityRef TCamera::CameraPick(float x, float y) const { return TPick::CameraPick(this, x, y); }

}  // namespace tessel
