// TCamera: what copying, freeing and reordering add to the common entity procedures.
#include <memory>

#include "engine/render/camera.h"

namespace tessel {

EntityRef TCamera::NewOfSameClass() const { return std::shared_ptr<TCamera>(new TCamera()); }

void TCamera::CopyClassFields(TEntity& copy_entity) const {
  auto& copy = static_cast<TCamera&>(copy_entity);
  copy.vx = vx;
  copy.vy = vy;
  copy.vwidth = vwidth;
  copy.vheight = vheight;
  copy.viewport_top = viewport_top;
  copy.viewport_given = viewport_given;
  copy.cls_r = cls_r;
  copy.cls_g = cls_g;
  copy.cls_b = cls_b;
  copy.cls_color = cls_color;
  copy.cls_zbuffer = cls_zbuffer;
  copy.range_near = range_near;
  copy.range_far = range_far;
  copy.zoom = zoom;
  copy.proj_mode = proj_mode;
  copy.fog_mode = fog_mode;
  copy.fog_r = fog_r;
  copy.fog_g = fog_g;
  copy.fog_b = fog_b;
  copy.fog_range_near = fog_range_near;
  copy.fog_range_far = fog_range_far;
  // mod_mat, proj_mat, viewport and frustum stay the copy's own zeros until it is first rendered.
  copy.EntityListAdd(cam_list);
}

void TCamera::FreeClassData() {
  cam_list.Remove(std::static_pointer_cast<TCamera>(shared_from_this()));
}

void TCamera::OrderChanged() {
  auto self = std::static_pointer_cast<TCamera>(shared_from_this());
  if (!cam_list.Remove(self)) return;  // only a camera in the list has a place to change
  EntityListAdd(cam_list);
}

}  // namespace tessel
