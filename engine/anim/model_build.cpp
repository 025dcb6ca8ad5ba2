/*
 * Turns the plain values a model reader hands over into engine objects. Place sets a node's fields
 * and matrix. RestPose then records a placed bone's rest pose and inverse bind matrix. SizeSurface
 * and AnimSurfaceFor size a surface and make its skinning copy. Place must run before RestPose,
 * because the inverse bind matrix is taken from the matrix Place builds.
 */
#include "engine/anim/model_build.h"

#include <algorithm>
#include <vector>

#include "engine/math/quaternion.h"

namespace tessel::model_build {

void Place(TEntity& ent, const Placement& n, bool is_bone, const EntityRef& parent) {
  ent.px = n.px;
  ent.py = n.py;
  ent.pz = -n.pz;
  ent.sx = n.sx;
  ent.sy = n.sy;
  ent.sz = n.sz;
  // The angles are those of the rotation the matrix below gets, (-w, x, y, -z), the form the
  // animation poses bones in too: with (w, x, y, -z) they would describe the inverse rotation, and
  // the first placement rebuilt from them (a move, a turn, a pose) would turn the node the other
  // way.
  float pitch = 0, yaw = 0, roll = 0;
  TQuaternion::QuatToEuler(-n.qw, n.qx, n.qy, -n.qz, pitch, yaw, roll);
  ent.rx = -pitch;
  ent.ry = yaw;
  ent.rz = roll;
  ent.qw = n.qw;
  ent.qx = n.qx;
  ent.qy = n.qy;
  ent.qz = n.qz;
  if (parent) ent.AddParent(parent);

  TMatrix local;
  TQuaternion::QuatToMat(-n.qw, n.qx, n.qy, -n.qz, local);
  local.grid[3][0] = n.px;
  local.grid[3][1] = n.py;
  local.grid[3][2] = -n.pz;
  if (!is_bone) local.Scale(n.sx, n.sy, n.sz);
  // The parent's matrix is put in front only for a non-bone, or for a bone whose parent is a bone.
  // A bone directly under a non-bone keeps its local matrix alone.
  if (parent && (!is_bone || parent->class_name == "Bone")) {
    TMatrix world = parent->mat.Copy();
    world.Multiply(local);
    ent.mat.Overwrite(world);
  } else {
    ent.mat.Overwrite(local);
  }
}

void RestPose(TBone& bone) {
  bone.n_px = bone.px;
  bone.n_py = bone.py;
  bone.n_pz = bone.pz;
  bone.n_sx = bone.sx;
  bone.n_sy = bone.sy;
  bone.n_sz = bone.sz;
  bone.n_rx = bone.rx;
  bone.n_ry = bone.ry;
  bone.n_rz = bone.rz;
  bone.n_qw = bone.qw;
  bone.n_qx = bone.qx;
  bone.n_qy = bone.qy;
  bone.n_qz = bone.qz;
  bone.kx = bone.n_px;
  bone.ky = bone.n_py;
  bone.kz = bone.n_pz;
  // The last-pose quaternion takes the same (-w, x, y, -z) form that Place builds the matrix from.
  bone.kqw = -bone.n_qw;
  bone.kqx = bone.n_qx;
  bone.kqy = bone.n_qy;
  bone.kqz = -bone.n_qz;
  bone.inv_mat = std::make_shared<TMatrix>(bone.mat.Inverse());
}

int32_t Capacity(int32_t count) {
  // Example: count 5 doubles through 1, 2, 4, 8 and stops at 8. Count 8 gives 16, because the loop
  // goes on while capacity equals count. Count 0 gives 1.
  int32_t capacity = 1;
  while (capacity <= count) capacity *= 2;
  return capacity;
}

void SizeSurface(TMesh& mesh, TSurface& surf, int32_t verts, int32_t tris) {
  const int32_t vert_capacity = Capacity(verts), tri_capacity = Capacity(tris);
  auto size = [](auto& values, size_t per, size_t count, size_t capacity, auto start) {
    // An array holding exactly per*count values is treated as already filled and kept. An array of
    // any other size is refilled with start, so a partly filled array loses its values.
    if (values.size() != per * count) values.assign(per * count, start);
    values.resize(per * capacity, 0);
  };
  const size_t n = static_cast<size_t>(verts), cap = static_cast<size_t>(vert_capacity);
  size(surf.vert_coords, 3, n, cap, 0.0f);
  size(surf.vert_norm, 3, n, cap, 0.0f);
  size(surf.vert_tex_coords0, 2, n, cap, 0.0f);
  size(surf.vert_tex_coords1, 2, n, cap, 0.0f);
  size(surf.vert_col, 4, n, cap, 1.0f);
  size(surf.tris, 3, static_cast<size_t>(tris), static_cast<size_t>(tri_capacity), uint16_t{0});
  surf.no_verts = verts;
  surf.vert_array_size = vert_capacity;
  surf.no_tris = tris;
  surf.tri_array_size = tri_capacity;
  surf.checked_tris = -1;
  surf.reset_vbo = kChangedAll;
  mesh.reset_bounds = 1;
  ++mesh.surf_list->revision;
  if (mesh.col_tree) mesh.col_tree->reset_col_tree = 1;
}

std::shared_ptr<TSurface> AnimSurfaceFor(const TSurface& surf) {
  auto anim = std::make_shared<TSurface>();
  anim->no_verts = surf.no_verts;
  anim->vert_array_size = surf.vert_array_size;
  anim->vert_coords = surf.vert_coords;
  anim->ResizeSkin(static_cast<size_t>(surf.no_verts) + 1);
  anim->vmin = surf.vmin;
  anim->vmax = surf.vmax;
  return anim;
}

}  // namespace tessel::model_build
