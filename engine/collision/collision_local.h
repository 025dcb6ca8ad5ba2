// What picking and the collision update share inside engine/collision: an entity as the collision
// library sees it — its placement, its box and its collision tree.
#pragma once

#include "engine/collision/collision_geometry.h"
#include "engine/geometry/mesh.h"
#include "engine/math/math.h"
#include "engine/scene/entity.h"

namespace tessel::collision_local {

// An entity's world matrix as a transform in the public frame (z negated on both sides).
inline void PublicTransform(const TMatrix& mat, Transform3& t) {
  const auto& g = mat.grid;
  t.m.i = {g[0][0], g[0][1], -g[0][2]};
  t.m.j = {g[1][0], g[1][1], -g[1][2]};
  t.m.k = {-g[2][0], -g[2][1], g[2][2]};
  t.v = {g[3][0], g[3][1], -g[3][2]};
}

// The box an entity is hit by in box mode, in its local public frame.
inline Box3 EntityBox3(const TEntity& e) {
  return Box3({e.box_x, e.box_y, e.box_z},
              {e.box_x + e.box_w, e.box_y + e.box_h, e.box_z + e.box_d});
}

// The entity as a mesh (null when it is none), and that mesh's collision tree made current: every
// mesh a pick or a sweep considers keeps its tree current, whatever the method it is tested by.
inline const CollisionMesh* CurrentTree(TEntity& ent, TMesh*& mesh) {
  mesh = dynamic_cast<TMesh*>(&ent);
  if (!mesh || !mesh->col_tree) return nullptr;
  mesh->col_tree->TreeCheck(*mesh);
  return mesh->col_tree->c_col_tree.get();
}

}  // namespace tessel::collision_local
