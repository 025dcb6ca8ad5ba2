// TCamera: viewport, clearing, projection, fog, frustum extraction, culling and projection of points.
#include "engine/render/camera.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/scene/global.h"
#include "platform/console.h"

namespace tessel {

namespace {

// OpenGL counts viewport rows from the window's bottom, programs from its top. Extreme arguments
// must not overflow: the sum is formed in 64 bits and held to the 32-bit range.
int32_t BottomFromTop(int32_t top, int32_t height) {
  const int64_t bottom = int64_t{TGlobal::height} - height - top;
  return static_cast<int32_t>(std::clamp<int64_t>(bottom, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The inverse of the camera's world matrix with the scale taken out. Each axis is brought to unit
// length, so distances in the view are world distances; what is left (a mirror, or the shear of a
// turned child under an unevenly scaled parent) is inverted exactly. An axis scaled to nothing
// carries no direction to recover: such a matrix keeps the plain transposed inverse.
TMatrix ViewMatrix(const TMatrix& world) {
  double a[3][3];  // a[row][column]
  for (int col = 0; col < 3; ++col) {
    const float* axis = world.grid[col];
    const double length =
        std::sqrt(static_cast<double>(axis[0]) * axis[0] + static_cast<double>(axis[1]) * axis[1] +
                  static_cast<double>(axis[2]) * axis[2]);
    for (int row = 0; row < 3; ++row) {
      a[row][col] = length > 0.0 ? axis[row] / length : static_cast<double>(axis[row]);
    }
  }
  const double cof[3][3] = {
      {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
       a[1][0] * a[2][1] - a[1][1] * a[2][0]},
      {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
       a[0][1] * a[2][0] - a[0][0] * a[2][1]},
      {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
       a[0][0] * a[1][1] - a[0][1] * a[1][0]},
  };
  const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return world.Inverse();

  // inverse[row][col] = cof[col][row] / det; stored as grid[col][row].
  TMatrix view;
  for (int row = 0; row < 3; ++row) {
    double t = 0.0;
    for (int col = 0; col < 3; ++col) {
      const double inv = cof[col][row] / det;
      view.grid[col][row] = static_cast<float>(inv);
      t -= inv * world.grid[3][col];
    }
    view.grid[3][row] = static_cast<float>(t);
  }
  view.grid[3][3] = 1.0f;
  return view;
}

}  // namespace

void TCamera::ResetClassState() {
  cam_list.Clear();
  projected_x = projected_y = projected_z = 0.0f;
}

std::shared_ptr<TCamera> TCamera::CreateCamera(const EntityRef& parent) {
  std::shared_ptr<TCamera> cam(new TCamera());
  cam->CameraViewport(0, 0, TGlobal::width, TGlobal::height);
  cam->viewport_given = false;  // follows the window until the program sets one
  cam->class_name = "Camera";
  cam->RegisterEntity(parent);
  cam->EntityListAdd(cam_list);
  return cam;
}

void TCamera::WindowOpened() {
  for (const auto& cam : cam_list) {
    if (!cam->viewport_given) {
      cam->vx = 0;
      cam->viewport_top = 0;
      cam->vwidth = std::max(TGlobal::width, 0);
      cam->vheight = std::max(TGlobal::height, 0);
    }
    cam->vy = BottomFromTop(cam->viewport_top, cam->vheight);
  }
}

int TCamera::CameraViewport(int x, int y, int width, int height) {
  if (width < 0 || height < 0) {
    platform::DebugLog("CameraViewport: width " + std::to_string(width) + " and height " +
                       std::to_string(height) + " must not be negative; the viewport is unchanged");
    return 0;
  }
  vx = x;
  viewport_top = y;
  vy = BottomFromTop(y, height);
  vwidth = width;
  vheight = height;
  viewport_given = true;
  return 0;
}

int TCamera::CameraClsColor(float r, float g, float b) {
  cls_r = r * kInv255;
  cls_g = g * kInv255;
  cls_b = b * kInv255;
  return 0;
}

int TCamera::CameraClsMode(int color, int zbuffer) {
  cls_color = color;
  cls_zbuffer = zbuffer;
  return 0;
}

int TCamera::CameraRange(float near_distance, float far_distance) {
  range_near = near_distance;
  range_far = far_distance;
  return 0;
}

int TCamera::CameraZoom(float zoom_factor) {
  zoom = zoom_factor;
  return 0;
}

int TCamera::CameraProjMode(int mode) {
  proj_mode = mode;
  return 0;
}

int TCamera::CameraFogMode(int mode) {
  fog_mode = mode;
  return 0;
}

int TCamera::CameraFogColor(float r, float g, float b) {
  fog_r = r * kInv255;
  fog_g = g * kInv255;
  fog_b = b * kInv255;
  return 0;
}

int TCamera::CameraFogRange(float near_distance, float far_distance) {
  fog_range_near = near_distance;
  fog_range_far = far_distance;
  return 0;
}

int TCamera::Update() {
  // An empty view gets an empty scissor box, so its clear touches nothing either.
  view_empty = vwidth <= 0 || vheight <= 0;
  glViewport(vx, vy, std::max(vwidth, 0), std::max(vheight, 0));
  glScissor(vx, vy, std::max(vwidth, 0), std::max(vheight, 0));
  glClearColor(cls_r, cls_g, cls_b, 1.0f);
  if (cls_color == 1 && cls_zbuffer == 1) {
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (cls_color == 1) {
    glClear(GL_COLOR_BUFFER_BIT);
  } else if (cls_zbuffer == 1) {
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  if (fog_mode < 1) {
    glDisable(GL_FOG);
  } else {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, fog_range_near);
    glFogf(GL_FOG_END, fog_range_far);
    const GLfloat color[4] = {fog_r, fog_g, fog_b, 1.0f};
    glFogfv(GL_FOG_COLOR, color);
  }

  if (view_empty) {
    // No aspect ratio to build a lens from: the projection stays the identity and nothing is
    // culled in or projected through this view (see EntityInFrustum, CameraProject).
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  } else {
    float pixdx = 0.0f, pixdy = 0.0f;
    if (TGlobal::aa && TGlobal::jitter >= 0 && TGlobal::jitter < 16) {
      pixdx = TGlobal::j[TGlobal::jitter][0];
      pixdy = TGlobal::j[TGlobal::jitter][1];
    }
    const float aspect = static_cast<float>(vwidth) / static_cast<float>(vheight);
    const float fovy = static_cast<float>(std::atan(1.0 / (static_cast<double>(aspect) * zoom)) *
                                          114.59155902616465);
    accPerspective(fovy, aspect, range_near, range_far, pixdx, pixdy, 0.0f, 0.0f, 1.0f);
  }

  const TMatrix view = ViewMatrix(mat);
  glLoadMatrixf(&view.grid[0][0]);

  glGetDoublev(GL_MODELVIEW_MATRIX, mod_mat.data());
  glGetDoublev(GL_PROJECTION_MATRIX, proj_mat.data());
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  ExtractFrustum();
  return 0;
}

int TCamera::accPerspective(float fovy, float aspect, float near_distance, float far_distance,
                            float pixdx, float pixdy, float eyedx, float eyedy, float focus) {
  const double half = static_cast<double>(fovy * 0.5f) * kDegToRad;
  const float top = static_cast<float>(near_distance / std::cos(half) * std::sin(half));
  const float bottom = -top;
  const float right = aspect * top;
  const float left = -right;
  return accFrustum(left, right, bottom, top, near_distance, far_distance, pixdx, pixdy, eyedx,
                    eyedy, focus);
}

int TCamera::accFrustum(float left, float right, float bottom, float top, float near_distance,
                        float far_distance, float pixdx, float pixdy, float eyedx, float eyedy,
                        float focus) {
  // The jitter is a fraction of a pixel, turned into a shift of the near plane's window; a view
  // without pixels has nothing to shift.
  const float px = vwidth > 0 ? (right - left) * pixdx / static_cast<float>(vwidth) : 0.0f;
  const float py = vheight > 0 ? (top - bottom) * pixdy / static_cast<float>(vheight) : 0.0f;
  const float dx = px + eyedx * near_distance / focus;
  const float dy = py + near_distance * eyedy / focus;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (proj_mode == 1) {
    glFrustum(left - dx, right - dx, bottom - dy, top - dy, near_distance, far_distance);
  } else if (proj_mode == 2) {
    glOrtho(left - dx, right - dx, bottom - dy, top - dy, near_distance, far_distance);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-eyedx, -eyedy, 0.0f);
  return 0;
}

int TCamera::ExtractFrustum() {
  float proj[16], modl[16], clip[16];
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  glGetFloatv(GL_MODELVIEW_MATRIX, modl);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      clip[4 * r + c] = modl[4 * r] * proj[c] + modl[4 * r + 1] * proj[4 + c] +
                        modl[4 * r + 2] * proj[8 + c] + modl[4 * r + 3] * proj[12 + c];
    }
  }
  // Rows: right, left, bottom, top, far, near; column k of the combined matrix adds to or
  // subtracts from column 3.
  const struct {
    int column;
    float sign;
  } planes[6] = {{0, -1.0f}, {0, 1.0f}, {1, 1.0f}, {1, -1.0f}, {2, -1.0f}, {2, 1.0f}};
  for (int p = 0; p < 6; ++p) {
    float* plane = frustum[p];
    for (int k = 0; k < 4; ++k) {
      plane[k] = clip[4 * k + 3] + planes[p].sign * clip[4 * k + planes[p].column];
    }
    const double length = std::sqrt(static_cast<double>(plane[0]) * plane[0] +
                                    static_cast<double>(plane[1]) * plane[1] +
                                    static_cast<double>(plane[2]) * plane[2]);
    // A camera whose world axes collapsed to nothing (under a parent scaled 0 on every axis, say)
    // looks nowhere: its planes have no direction, and the view counts as empty.
    if (!(length > 0.0) || !std::isfinite(length)) {
      view_empty = true;
      continue;
    }
    const float inv = static_cast<float>(1.0 / length);
    for (int k = 0; k < 4; ++k) plane[k] *= inv;
  }
  return 0;
}

float TCamera::EntityInFrustum(const TEntity& entity) const {
  if (view_empty) return 0.0f;  // nothing is seen through an empty viewport
  float x, y, z, r;
  entity.CullSphere(x, y, z, r);
  float distance = 0.0f;
  for (int p = 0; p < 6; ++p) {
    // z goes into OpenGL's frame, where it is negated.
    distance = frustum[p][0] * x + frustum[p][1] * y - frustum[p][2] * z + frustum[p][3];
    if (-r >= distance) return 0.0f;
  }
  return r + distance;  // the last plane is the near one
}

float TCamera::EntityInView(TEntity& entity) const {
  // A freed entity has no place to be seen at, and a freed camera no view to see through.
  if (freed || entity.Freed()) {
    platform::DebugLog("EntityInView: a freed entity can neither be seen nor look; returning 0");
    return 0.0f;
  }
  entity.RefreshCullBounds();
  return EntityInFrustum(entity);
}

int TCamera::CameraProject(float x, float y, float z) {
  if (view_empty) {
    projected_x = projected_y = projected_z = 0.0f;
    platform::DebugLog("CameraProject: the camera was last rendered with an empty view (viewport " +
                       std::to_string(vwidth) + " x " + std::to_string(vheight) +
                       ", or no world axes); projected 0, 0, 0");
    return 0;
  }
  GLdouble wx = 0.0, wy = 0.0, wz = 0.0;
  gluProject(x, y, -z, mod_mat.data(), proj_mat.data(), viewport.data(), &wx, &wy, &wz);
  // The viewport's top edge may lie beyond the 32-bit range: measured in double.
  projected_x = static_cast<float>(wx - vx);
  projected_y = static_cast<float>((static_cast<double>(vheight) + vy) - wy);
  projected_z = static_cast<float>(wz);
  return 0;
}

void TCamera::PickSegment(float x, float y, TVector& near_point, TVector& far_point) const {
  // Window rows count upward from the bottom edge.
  const double wx = x;
  const double wy = static_cast<double>(TGlobal::height) - y;
  GLdouble nx = 0.0, ny = 0.0, nz = 0.0;
  GLdouble fx = 0.0, fy = 0.0, fz = 0.0;
  gluUnProject(wx, wy, 0.0, mod_mat.data(), proj_mat.data(), viewport.data(), &nx, &ny, &nz);
  gluUnProject(wx, wy, 1.0, mod_mat.data(), proj_mat.data(), viewport.data(), &fx, &fy, &fz);
  near_point = {static_cast<float>(nx), static_cast<float>(ny), -static_cast<float>(nz)};
  far_point = {static_cast<float>(fx), static_cast<float>(fy), -static_cast<float>(fz)};
}

}  // namespace tessel
