// TCamera: an entity through whose eye the world is drawn.
//
// A camera owns a viewport of the window, what to clear, a near/far range, a zoom (1 = 90 degrees
// horizontally), a projection mode and linear fog. Update() applies all of it to OpenGL, loads the
// inverse of the camera's world matrix as the model-view, reads both matrices and the viewport back
// and extracts the six frustum planes. Culling and CameraProject use what the last Update left, so
// they answer for the camera as it was last rendered.
//
// The view is the inverse of the camera's placement without its scale: a camera scaled itself, or
// under a scaled parent, still measures range, fog, depth, culling and projection in world units.
//
// Viewport. A camera whose viewport the program has not set covers the whole window, also when it
// was made before the window opened: opening the window (WindowOpened) gives it the window's size,
// and re-anchors a viewport set earlier to its top-left corner. Sizes below 0 are refused (one
// debug-log line); a width or height of 0 is an empty view: rendering it draws and clears nothing,
// EntityInFrustum and EntityInView answer 0, and CameraProject sets 0, 0, 0 and writes one
// debug-log line. The bottom edge is worked out wide and held to the 32-bit range.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TCamera : public TEntity {
 public:
  int32_t vx = 0;       // viewport left, pixels from the window's left edge
  int32_t vy = 0;       // viewport bottom, pixels from the window's bottom edge
  int32_t vwidth = 0;   // viewport size in pixels
  int32_t vheight = 0;
  float cls_r = 0, cls_g = 0, cls_b = 0;  // clear colour, 0-1
  int32_t cls_color = 1;                  // exactly 1: clear the colour buffer
  int32_t cls_zbuffer = 1;                // exactly 1: clear the depth buffer
  float range_near = 1.0f;
  float range_far = 1000.0f;
  float zoom = 1.0f;
  int32_t proj_mode = 1;  // 0 identity, 1 perspective, 2 orthographic
  int32_t fog_mode = 0;   // 1 or more: linear fog
  float fog_r = 0, fog_g = 0, fog_b = 0;
  float fog_range_near = 1.0f;
  float fog_range_far = 1000.0f;
  std::array<double, 16> mod_mat{};   // model-view read back by the last Update
  std::array<double, 16> proj_mat{};  // projection read back by the last Update
  std::array<int32_t, 4> viewport{};  // viewport read back by the last Update
  // Planes (a, b, c, d) in the order right, left, bottom, top, far, near.
  float frustum[6][4] = {};

  // Every live camera, in the entity list's order rule; rendered front to back.
  inline static TList<TCamera> cam_list;
  // The result of the last CameraProject: viewport pixels from the top-left, and the 0-1 depth.
  inline static float projected_x = 0.0f;
  inline static float projected_y = 0.0f;
  inline static float projected_z = 0.0f;

  static std::shared_ptr<TCamera> CreateCamera(const EntityRef& parent = nullptr);

  int CameraViewport(int x, int y, int width, int height);  // x, y from the window's top-left
  int CameraClsColor(float r, float g, float b);            // 0-255
  int CameraClsMode(int color, int zbuffer);
  int CameraRange(float near_distance, float far_distance);
  int CameraZoom(float zoom_factor);
  int CameraProjMode(int mode);
  int CameraFogMode(int mode);
  int CameraFogColor(float r, float g, float b);  // 0-255
  int CameraFogRange(float near_distance, float far_distance);
  int CameraProject(float x, float y, float z);  // world point, public frame
  static float ProjectedX() { return projected_x; }
  static float ProjectedY() { return projected_y; }
  static float ProjectedZ() { return projected_z; }
  // Picks through window pixel (x, y), y from the window's top (TPick::CameraPick).
  EntityRef CameraPick(float x, float y) const;
  // The points window pixel (x, y) (y from the top) covers on the near and the far plane of the
  // view as last rendered, public frame. A view that cannot be inverted (never rendered) gives
  // whatever gluUnProject left, starting from zeros.
  void PickSegment(float x, float y, TVector& near_point, TVector& far_point) const;

  int Update() override;
  int ExtractFrustum();
  // 0 when the entity's sphere is outside the frustum, else its radius plus its near-plane distance.
  float EntityInFrustum(const TEntity& entity) const;
  // As EntityInFrustum, with a mesh's box refreshed first; 0 (and one log line) when the entity or
  // this camera has been freed.
  float EntityInView(TEntity& entity) const;
  int accPerspective(float fovy, float aspect, float near_distance, float far_distance, float pixdx,
                     float pixdy, float eyedx, float eyedy, float focus);
  int accFrustum(float left, float right, float bottom, float top, float near_distance,
                 float far_distance, float pixdx, float pixdy, float eyedx, float eyedy,
                 float focus);

  static void ResetClassState();
  // The window has just opened at TGlobal::width x height: cameras whose viewport the program never
  // set take the whole window, the others keep their place from its top-left corner.
  static void WindowOpened();

 protected:
  TCamera() = default;
  // ---- lifecycle (camera_lifecycle.cpp) ----
  EntityRef NewOfSameClass() const override;
  void CopyClassFields(TEntity& copy) const override;  // view fields; joins cam_list
  void FreeClassData() override;                       // leaves cam_list
  void OrderChanged() override;                        // takes its new place in cam_list

 private:
  int32_t viewport_top = 0;     // viewport top as the program gave it, rows from the window's top
  bool viewport_given = false;  // CameraViewport called by the program (not only by CreateCamera)
  bool view_empty = false;      // the last Update had a viewport of width or height 0, or no axes
};

using CameraRef = std::shared_ptr<TCamera>;

}  // namespace tessel
