// TMesh: what copying, freeing and blending add to the common entity procedures.
#include <memory>

#include "engine/geometry/mesh.h"

namespace tessel {

int TMesh::EntityBlend(int blend) {
  TEntity::EntityBlend(blend);
  if (freed) return 0;
  for (const SurfaceRef& surf : *surf_list) {
    if (surf->brush) surf->brush->blend = blend;
  }
  return 0;
}

EntityRef TMesh::NewOfSameClass() const { return MeshRef(new TMesh()); }

void TMesh::CopyClassFields(TEntity& copy_entity) const {
  auto& copy = static_cast<TMesh&>(copy_entity);

  copy.auto_fade = auto_fade;
  copy.fade_near = fade_near;
  copy.fade_far = fade_far;
  if (brush) copy.brush = brush->Copy();

  copy.anim = anim;
  copy.anim_render = anim_render;
  copy.anim_mode = anim_mode;
  copy.anim_time = anim_time;
  copy.anim_speed = anim_speed;
  copy.anim_seq = anim_seq;
  copy.anim_trans = anim_trans;
  copy.anim_dir = anim_dir;
  copy.no_seqs = no_seqs;
  copy.anim_update = anim_update;
  copy.anim_seqs_first = anim_seqs_first;
  copy.anim_seqs_last = anim_seqs_last;
  copy.anim_seq_names = anim_seq_names;

  copy.min_x = min_x;
  copy.min_y = min_y;
  copy.min_z = min_z;
  copy.max_x = max_x;
  copy.max_y = max_y;
  copy.max_z = max_z;
  copy.reset_bounds = reset_bounds;
  copy.bounds_revision = bounds_revision;
  // The geometry itself is shared: editing one copy's surfaces edits them all.
  copy.surf_list = surf_list;
  copy.col_tree = col_tree;

  // Each copy poses its own animated vertices, so it needs its own positions. The bone numbers
  // and weights are only read by skinning: the copy shares the source's block (which stays alive
  // as long as any copy holds it), and whichever side edits it first gets its own.
  for (const SurfaceRef& src : *anim_surf_list) {
    auto surf = std::make_shared<TSurface>();
    surf->no_verts = src->no_verts;
    surf->no_tris = src->no_tris;
    surf->vert_array_size = src->vert_array_size;
    surf->tri_array_size = src->tri_array_size;
    surf->vmin = src->vmin;
    surf->vmax = src->vmax;
    surf->vert_coords = src->vert_coords;
    surf->ShareSkin(*src);
    surf->reset_vbo = -1;
    copy.anim_surf_list->AddLast(surf);
  }
  copy.held_bone_mats = held_bone_mats;
  // A skinned copy is deformed by its own bones, the copies among its children; its children are
  // copied and attached by now.
  if (!bones.empty() && relink_copied_bones != nullptr) relink_copied_bones(*this, copy);
}

void TMesh::FreeClassData() {
  anim_surf_list->Clear();
  bones.clear();
  held_bone_mats.clear();
}

}  // namespace tessel
