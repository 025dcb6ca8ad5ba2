// Cameras on a real context: viewport, clearing, fog, projection, the view matrix, the camera list
// and CameraProject. Expected matrices and pixel positions are worked out by hand from the camera's
// geometry (zoom 1 spans 90 degrees across the viewport's width), never taken from the engine.
#include "engine/render/camera.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/global.h"
#include "engine/scene/pivot.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::GLTest;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF33;  // CameraClsColor(0, 255, 51): 51 * 0.003921569 * 255 = 51
constexpr uint32_t kBlue = 0x0000FF;

// The textbook glFrustum and glOrtho matrices, column-major like OpenGL's read-back.
std::array<double, 16> FrustumMatrix(double l, double r, double b, double t, double n, double f) {
  std::array<double, 16> m{};
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
  return m;
}

std::array<double, 16> OrthoMatrix(double l, double r, double b, double t, double n, double f) {
  std::array<double, 16> m{};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1;
  return m;
}

std::array<double, 16> Identity() {
  std::array<double, 16> m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

void ExpectMatrixNear(const std::array<double, 16>& actual, const std::array<double, 16>& expected,
                      double relative) {
  for (int i = 0; i < 16; ++i) {
    const double tolerance = relative * std::max(1.0, std::fabs(expected[i]));
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
  }
}

std::array<double, 16> CurrentMatrix(GLenum which) {
  std::array<double, 16> m{};
  glGetDoublev(which, m.data());
  return m;
}

class CameraTest : public GLTest {
 protected:
  // The whole window in one colour with every depth at `depth`, whatever the camera set before.
  static void Fill(float r, float g, float b, double depth) {
    glViewport(0, 0, kWidth, kHeight);
    glScissor(0, 0, kWidth, kHeight);
    glDepthMask(GL_TRUE);
    glClearColor(r, g, b, 1);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
  }

  // Depth buffer value at (x, y), y from the top.
  static float Depth(int x, int y) {
    float depth = -1;
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }

  // The whole back buffer, row 0 at the top, as 0xRRGGBB.
  static std::vector<uint32_t> AllPixels() {
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopClientAttrib();
    std::vector<uint32_t> out(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &rgba[((kHeight - 1 - y) * kWidth + x) * 4];
        out[y * kWidth + x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    }
    return out;
  }

  // A flat blue quad with corners given in the engine's public frame, drawn with whatever
  // projection and view the last camera Update left.
  static void DrawQuad(const float (&corners)[4][3]) {
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS);
    for (const auto& c : corners) glVertex3f(c[0], c[1], -c[2]);
    glEnd();
  }
};

TEST_F(CameraTest, NewCameraCoversTheWholeWindow) {
  CameraRef cam = CreateCamera();
  EXPECT_EQ(cam->vx, 0);
  EXPECT_EQ(cam->vy, 0);
  EXPECT_EQ(cam->vwidth, kWidth);
  EXPECT_EQ(cam->vheight, kHeight);
  EXPECT_EQ(cam->class_name, "Camera");
  cam->Update();
  EXPECT_EQ(cam->viewport, (std::array<int32_t, 4>{0, 0, kWidth, kHeight}));
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[1], 0);
  EXPECT_EQ(box[2], kWidth);
  EXPECT_EQ(box[3], kHeight);
  // A new root camera stands at the origin looking down +z: the view matrix is the identity.
  ExpectMatrixNear(cam->mod_mat, Identity(), 1e-6);
}

struct ViewportCase {
  int x, y, w, h;  // as given, from the window's top-left
  int vy;          // bottom edge counted from the window's bottom
};

TEST_F(CameraTest, ViewportIsGivenFromTheTopLeftAndLimitsTheClear) {
  const ViewportCase cases[] = {
      {0, 0, 80, 60, 60},    // top-left quarter
      {40, 30, 60, 45, 45},  // inside, touching no edge
      {100, 90, 60, 30, 0},  // bottom-right corner
      {0, 0, 160, 120, 0},   // the whole window
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "viewport " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Fill(1, 0, 0, 1.0);
    CameraRef cam = CreateCamera();
    CameraViewport(cam, c.x, c.y, c.w, c.h);
    EXPECT_EQ(cam->vx, c.x);
    EXPECT_EQ(cam->vy, c.vy);
    EXPECT_EQ(cam->vwidth, c.w);
    EXPECT_EQ(cam->vheight, c.h);
    CameraClsColor(cam, 0, 255, 51);
    cam->Update();
    EXPECT_EQ(cam->viewport, (std::array<int32_t, 4>{c.x, c.vy, c.w, c.h}));
    const std::vector<uint32_t> pixels = AllPixels();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        if (pixels[y * kWidth + x] != (inside ? kGreen : kRed) && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex
                        << pixels[y * kWidth + x] << std::dec << ", expected the "
                        << (inside ? "clear colour" : "earlier red");
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct ClearCase {
  int color, zbuffer;
  bool clears_color, clears_depth;
};

TEST_F(CameraTest, ClearModeClearsExactlyTheChosenBuffers) {
  const ClearCase cases[] = {
      {1, 1, true, true},   {1, 0, true, false}, {0, 1, false, true},  {2, 1, false, true},
      {0, 0, false, false}, {1, 2, true, false}, {-1, 1, false, true}, {1, -1, true, false},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "CameraClsMode(" << c.color << ", " << c.zbuffer << ")");
    Fill(1, 0, 0, 0.25);
    // Depth writes off beforehand: a depth clear has to switch them back on to take effect.
    glDepthMask(GL_FALSE);
    CameraRef cam = CreateCamera();
    CameraClsColor(cam, 0, 255, 51);
    CameraClsMode(cam, c.color, c.zbuffer);
    cam->Update();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{80, 60}, std::pair{159, 119}}) {
      EXPECT_EQ(Pixel(x, y), c.clears_color ? kGreen : kRed) << "at " << x << ", " << y;
      EXPECT_NEAR(Depth(x, y), c.clears_depth ? 1.0f : 0.25f, 1e-5) << "at " << x << ", " << y;
    }
  }
}

struct FogCase {
  int mode;
  bool on;
};

TEST_F(CameraTest, FogIsSetPerCamera) {
  const FogCase cases[] = {{0, false}, {-1, false}, {1, true}, {2, true}};
  for (const FogCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "second camera fog mode " << c.mode);
    CameraRef foggy = CreateCamera();
    CameraFogMode(foggy, 1);
    CameraFogColor(foggy, 255, 51, 0);
    CameraFogRange(foggy, 10, 500);
    foggy->Update();
    ASSERT_TRUE(IsEnabled(GL_FOG));
    EXPECT_EQ(Integer(GL_FOG_MODE), GL_LINEAR);
    float start = 0, end = 0, color[4] = {};
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_COLOR, color);
    EXPECT_FLOAT_EQ(start, 10.0f);
    EXPECT_FLOAT_EQ(end, 500.0f);
    EXPECT_NEAR(color[0], 1.0f, 1e-6);
    EXPECT_NEAR(color[1], 0.2f, 1e-6);
    EXPECT_NEAR(color[2], 0.0f, 1e-6);

    // A later camera in the same frame decides for itself.
    CameraRef second = CreateCamera();
    CameraFogMode(second, c.mode);
    CameraFogColor(second, 0, 0, 255);
    CameraFogRange(second, 3, 40);
    second->Update();
    EXPECT_EQ(IsEnabled(GL_FOG), c.on);
    if (c.on) {
      glGetFloatv(GL_FOG_START, &start);
      glGetFloatv(GL_FOG_END, &end);
      glGetFloatv(GL_FOG_COLOR, color);
      EXPECT_FLOAT_EQ(start, 3.0f);
      EXPECT_FLOAT_EQ(end, 40.0f);
      EXPECT_NEAR(color[0], 0.0f, 1e-6);
      EXPECT_NEAR(color[2], 1.0f, 1e-6);
    }
  }
}

TEST_F(CameraTest, DefaultCameraTurnsTheEnginesStandingFogOff) {
  ASSERT_TRUE(IsEnabled(GL_FOG));  // Graphics3D leaves fog enabled
  CameraRef cam = CreateCamera();
  cam->Update();
  EXPECT_FALSE(IsEnabled(GL_FOG));
}

struct PerspectiveCase {
  int vw, vh;  // viewport size
  float zoom, near_distance, far_distance;
  // Hand-worked: right = near / zoom, top = near / (aspect * zoom).
  double right, top;
};

TEST_F(CameraTest, PerspectiveProjectionFollowsZoomAspectAndRange) {
  TGlobal::aa = 0;
  const PerspectiveCase cases[] = {
      {160, 120, 1.0f, 1.0f, 1000.0f, 1.0, 0.75},  // 90 degrees across, 2*atan(0.75) up
      {160, 120, 2.0f, 0.5f, 200.0f, 0.25, 0.1875},
      {80, 120, 0.5f, 2.0f, 50.0f, 4.0, 6.0},                 // aspect 2/3: taller than wide
      {160, 40, 1.5f, 0.1f, 10000.0f, 0.1 / 1.5, 0.1 / 6.0},  // aspect 4
  };
  for (const PerspectiveCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vw << "x" << c.vh << " zoom " << c.zoom << " range "
                                      << c.near_distance << "-" << c.far_distance);
    CameraRef cam = CreateCamera();
    CameraViewport(cam, 0, 0, c.vw, c.vh);
    CameraZoom(cam, c.zoom);
    CameraRange(cam, c.near_distance, c.far_distance);
    cam->Update();
    const auto expected =
        FrustumMatrix(-c.right, c.right, -c.top, c.top, c.near_distance, c.far_distance);
    ExpectMatrixNear(cam->proj_mat, expected, 1e-5);
    ExpectMatrixNear(CurrentMatrix(GL_PROJECTION_MATRIX), expected, 1e-5);
  }
}

TEST_F(CameraTest, ZoomOneOnFourByThreeSpansNinetyByAboutSeventyFourDegrees) {
  CameraRef cam = CreateCamera();
  cam->Update();
  // Half-angles from the projection: tan(h) = 1 / P[0] across, 1 / P[5] upwards.
  const double across = 2 * std::atan(1.0 / cam->proj_mat[0]) * 57.29577951308232;
  const double up = 2 * std::atan(1.0 / cam->proj_mat[5]) * 57.29577951308232;
  EXPECT_NEAR(across, 90.0, 1e-3);
  EXPECT_NEAR(up, 73.7397953, 1e-3);  // 2 * atan(0.75)
}

TEST_F(CameraTest, AntiAliasJitterShiftsTheFrustumByAFractionOfAPixel) {
  // With pass `jitter` active the window moves by (pixdx, pixdy) pixels: the frustum shifts by
  // pixdx / vwidth of its width, which puts -2 * pixdx / vwidth into P[8] (likewise P[9]).
  TGlobal::aa = 1;
  TGlobal::jitter = 2;
  TGlobal::j[2][0] = 0.25f;
  TGlobal::j[2][1] = -0.5f;
  CameraRef cam = CreateCamera();
  cam->Update();
  auto expected = FrustumMatrix(-1, 1, -0.75, 0.75, 1, 1000);
  expected[8] = -2 * 0.25 / 160;
  expected[9] = -2 * -0.5 / 120;
  ExpectMatrixNear(cam->proj_mat, expected, 1e-5);
  TGlobal::aa = 0;
}

struct AccFrustumCase {
  float pixdx, pixdy, eyedx, eyedy, focus;
  double p8, p9;      // projection shift, worked out below
  double mv12, mv13;  // model-view translation left by the call
};

TEST_F(CameraTest, AccFrustumShiftsByPixelAndEyeOffsets) {
  // Frustum (-1, 1, -1, 1, 1, 10) on a 160x120 viewport:
  // dx = 2 * pixdx / 160 + eyedx / focus, dy = 2 * pixdy / 120 + eyedy / focus; P[8] = -dx.
  const AccFrustumCase cases[] = {
      {0, 0, 0, 0, 1, 0, 0, 0, 0},
      {0.5f, 0, 0, 0, 1, -0.00625, 0, 0, 0},
      {0, 0.6f, 0, 0, 1, 0, -0.01, 0, 0},
      {0, 0, 0.5f, -0.25f, 2, -0.25, 0.125, -0.5, 0.25},
      {0.5f, 0.6f, 1, 1, 4, -0.25625, -0.26, -1, -1},
  };
  CameraRef cam = CreateCamera();
  cam->Update();
  for (const AccFrustumCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pix " << c.pixdx << "," << c.pixdy << " eye " << c.eyedx
                                      << "," << c.eyedy << " focus " << c.focus);
    cam->accFrustum(-1, 1, -1, 1, 1, 10, c.pixdx, c.pixdy, c.eyedx, c.eyedy, c.focus);
    auto projection = FrustumMatrix(-1, 1, -1, 1, 1, 10);
    projection[8] = c.p8;
    projection[9] = c.p9;
    ExpectMatrixNear(CurrentMatrix(GL_PROJECTION_MATRIX), projection, 1e-6);
    auto view = Identity();
    view[12] = c.mv12;
    view[13] = c.mv13;
    ExpectMatrixNear(CurrentMatrix(GL_MODELVIEW_MATRIX), view, 1e-6);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  }
}

struct OrthoCase {
  float near_distance, zoom;
  double half_width;  // near / zoom, at every depth
};

TEST_F(CameraTest, OrthographicViewIsTwiceNearOverZoomWide) {
  const OrthoCase cases[] = {{1, 1, 1}, {2, 1, 2}, {1, 2, 0.5}, {3, 0.5f, 6}};
  for (const OrthoCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "near " << c.near_distance << " zoom " << c.zoom);
    CameraRef cam = CreateCamera();
    CameraProjMode(cam, 2);
    CameraRange(cam, c.near_distance, 100);
    CameraZoom(cam, c.zoom);
    cam->Update();
    const double hw = c.half_width, hh = c.half_width * 0.75;
    ExpectMatrixNear(cam->proj_mat, OrthoMatrix(-hw, hw, -hh, hh, c.near_distance, 100), 1e-6);
  }
}

TEST_F(CameraTest, OrthographicQuadKeepsItsSizeAtEveryDepth) {
  // Near 2, zoom 1: the view is 4 units wide and 3 high. A quad from (0, 0) to (1, 0.75) covers a
  // quarter of the width and a quarter of the height right and up from the centre: columns 80-119,
  // rows 30-59, however far away it is.
  for (float depth : {5.0f, 60.0f}) {
    SCOPED_TRACE(::testing::Message() << "depth " << depth);
    CameraRef cam = CreateCamera();
    CameraProjMode(cam, 2);
    CameraRange(cam, 2, 100);
    CameraClsColor(cam, 0, 255, 51);
    cam->Update();
    const float quad[4][3] = {{0, 0, depth}, {1, 0, depth}, {1, 0.75f, depth}, {0, 0.75f, depth}};
    DrawQuad(quad);
    EXPECT_EQ(Pixel(82, 57), kBlue);
    EXPECT_EQ(Pixel(117, 32), kBlue);
    EXPECT_EQ(Pixel(122, 45), kGreen);
    EXPECT_EQ(Pixel(100, 27), kGreen);
    EXPECT_EQ(Pixel(77, 45), kGreen);
    EXPECT_EQ(Pixel(100, 62), kGreen);
  }
}

TEST_F(CameraTest, ProjectionModesOtherThanOneAndTwoLeaveTheIdentity) {
  for (int mode : {0, 3, -1}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    CameraRef cam = CreateCamera();
    CameraProjMode(cam, mode);
    cam->Update();
    ExpectMatrixNear(cam->proj_mat, Identity(), 0);
  }
}

// A camera placed (optionally under a parent) and world points with their hand-worked eye
// coordinates (OpenGL eye space: x right, y up, looking down -z).
struct Placement {
  bool has_parent;
  float parent_pos[3], parent_rot[3];  // pitch, yaw, roll
  float pos[3], rot[3];                // camera, local to the parent
};

struct EyeCase {
  const char* what;
  Placement at;
  float world[3];
  float eye[3];
};

// The world point (public frame) through the camera's read-back view matrix must land at `eye`.
void ExpectEye(const TCamera& cam, const float (&world)[3], const float (&eye)[3]) {
  const std::array<double, 16>& m = cam.mod_mat;
  const double p[4] = {world[0], world[1], -world[2], 1.0};
  double out[4];
  for (int row = 0; row < 4; ++row) {
    out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row] * p[3];
  }
  EXPECT_NEAR(out[0], eye[0], 1e-4);
  EXPECT_NEAR(out[1], eye[1], 1e-4);
  EXPECT_NEAR(out[2], eye[2], 1e-4);
  EXPECT_NEAR(out[3], 1.0, 1e-6);
}

CameraRef PlaceCamera(const Placement& p) {
  EntityRef parent;
  if (p.has_parent) {
    parent = CreatePivot();
    PositionEntity(parent, p.parent_pos[0], p.parent_pos[1], p.parent_pos[2]);
    RotateEntity(parent, p.parent_rot[0], p.parent_rot[1], p.parent_rot[2]);
  }
  CameraRef cam = CreateCamera(parent);
  PositionEntity(cam, p.pos[0], p.pos[1], p.pos[2]);
  RotateEntity(cam, p.rot[0], p.rot[1], p.rot[2]);
  return cam;
}

// Yaw 90 turns the view to -x, so the camera's right is +z. Pitch 30 looks down: forward
// (0, -sin 30, cos 30), up (0, cos 30, sin 30). Roll 90 leans up over to -x; right becomes +y.
constexpr Placement kAtOrigin = {false, {}, {}, {0, 0, 0}, {0, 0, 0}};
constexpr Placement kTurnedLeft = {false, {}, {}, {3, -2, 7}, {0, 90, 0}};
constexpr Placement kLookingDown = {false, {}, {}, {0, 0, 0}, {30, 0, 0}};
constexpr Placement kRolled = {false, {}, {}, {0, 0, 0}, {0, 0, 90}};
// Parent at z 10 turned round (forward -z, right -x); the camera 4 ahead of it stands at z 6.
constexpr Placement kUnderTurnedParent = {true, {0, 0, 10}, {0, 180, 0}, {0, 0, 4}, {0, 0, 0}};

TEST_F(CameraTest, ViewMatrixIsTheInverseOfTheCamerasPlacement) {
  const EyeCase cases[] = {
      {"ahead", kAtOrigin, {0, 0, 5}, {0, 0, -5}},
      {"up and right", kAtOrigin, {1, 2, 5}, {1, 2, -5}},
      {"behind", kAtOrigin, {0, 0, -3}, {0, 0, 3}},
      {"turned: ahead", kTurnedLeft, {-2, -2, 7}, {0, 0, -5}},
      {"turned: right", kTurnedLeft, {-2, -2, 9}, {2, 0, -5}},
      {"turned: up", kTurnedLeft, {-2, 1, 7}, {0, 3, -5}},
      {"pitched: ahead", kLookingDown, {0, -2, 3.4641016f}, {0, 0, -4}},
      {"pitched: up", kLookingDown, {0, 0.8660254f, 0.5f}, {0, 1, 0}},
      {"rolled: up", kRolled, {-2, 0, 5}, {0, 2, -5}},
      {"rolled: right", kRolled, {0, 3, 5}, {3, 0, -5}},
      {"parented: ahead", kUnderTurnedParent, {0, 0, 1}, {0, 0, -5}},
      {"parented: right", kUnderTurnedParent, {-2, 0, 1}, {2, 0, -5}},
  };
  for (const EyeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CameraRef cam = PlaceCamera(c.at);
    cam->Update();
    ExpectEye(*cam, c.world, c.eye);
    // What was read back is what OpenGL holds.
    ExpectMatrixNear(CurrentMatrix(GL_MODELVIEW_MATRIX), cam->mod_mat, 0);
  }
}

struct DrawCase {
  const char* what;
  Placement at;
  float quad[4][3];
};

TEST_F(CameraTest, QuadUpAndRightOfTheViewLandsUpAndRightOfTheCentre) {
  // Each quad spans eye x 0..1, y 0..1 at distance 5: with the default 90-degree view on 160x120
  // that is columns 80..95 and rows 44..59 (x: 80 + 80 * 0.2; y: 60 - 60 * 0.2667).
  const DrawCase cases[] = {
      {"at the origin", kAtOrigin, {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}},
      {"turned left", kTurnedLeft, {{-2, -2, 7}, {-2, -2, 8}, {-2, -1, 8}, {-2, -1, 7}}},
      {"under a turned parent", kUnderTurnedParent, {{0, 0, 1}, {-1, 0, 1}, {-1, 1, 1}, {0, 1, 1}}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    CameraRef cam = PlaceCamera(c.at);
    CameraClsColor(cam, 0, 255, 51);
    cam->Update();
    DrawQuad(c.quad);
    EXPECT_EQ(Pixel(88, 52), kBlue);
    EXPECT_EQ(Pixel(81, 58), kBlue);
    EXPECT_EQ(Pixel(94, 45), kBlue);
    EXPECT_EQ(Pixel(72, 52), kGreen);  // mirrored left
    EXPECT_EQ(Pixel(88, 68), kGreen);  // mirrored down
    EXPECT_EQ(Pixel(72, 68), kGreen);
    EXPECT_EQ(Pixel(98, 52), kGreen);
    EXPECT_EQ(Pixel(88, 41), kGreen);
  }
}

struct ProjectCase {
  const char* what;
  int vp[4];  // CameraViewport arguments; width 0 keeps the whole window
  Placement at;
  float point[3];
  float x, y;  // from the viewport's top-left, y downwards
  float z;     // depth, or -1 to skip
};

TEST_F(CameraTest, CameraProjectGivesViewportPixelsFromTheTopLeft) {
  // Default lens on 4:3: x_ndc = x / d, y_ndc = (4/3) * y / d; depth = (1000/999) * (1 - 1/d).
  // Viewport (20, 10, 80, 60) sits at OpenGL x 20..99, y 50..109.
  const ProjectCase cases[] = {
      {"ahead", {0, 0, 0, 0}, kAtOrigin, {0, 0, 10}, 80, 60, 0.9009009f},
      {"right", {0, 0, 0, 0}, kAtOrigin, {2, 0, 10}, 96, 60, 0.9009009f},
      {"above", {0, 0, 0, 0}, kAtOrigin, {0, 3, 10}, 80, 36, 0.9009009f},
      {"below left", {0, 0, 0, 0}, kAtOrigin, {-2, -3, 10}, 64, 84, 0.9009009f},
      {"on the near plane", {0, 0, 0, 0}, kAtOrigin, {0, 0, 1}, 80, 60, 0.0f},
      {"half depth", {0, 0, 0, 0}, kAtOrigin, {0, 0, 2}, 80, 60, 0.5005005f},
      {"on the far plane", {0, 0, 0, 0}, kAtOrigin, {0, 0, 1000}, 80, 60, 1.0f},
      {"offset viewport: ahead", {20, 10, 80, 60}, kAtOrigin, {0, 0, 10}, 40, 30, 0.9009009f},
      {"offset viewport: right", {20, 10, 80, 60}, kAtOrigin, {2, 0, 10}, 48, 30, -1},
      {"offset viewport: above", {20, 10, 80, 60}, kAtOrigin, {0, 3, 10}, 40, 18, -1},
      {"turned camera: ahead", {0, 0, 0, 0}, kTurnedLeft, {-7, -2, 7}, 80, 60, 0.9009009f},
      {"turned camera: right", {0, 0, 0, 0}, kTurnedLeft, {-7, -2, 9}, 96, 60, -1},
      // In the camera's own plane nothing can be projected: window (0, 0, 0) stays.
      {"unprojectable", {20, 10, 80, 60}, kAtOrigin, {5, 0, 0}, -20, 110, 0.0f},
  };
  for (const ProjectCase& c : cases) {
    SCOPED_TRACE(c.what);
    CameraRef cam = PlaceCamera(c.at);
    if (c.vp[2] != 0) CameraViewport(cam, c.vp[0], c.vp[1], c.vp[2], c.vp[3]);
    cam->Update();
    CameraProject(cam, 3, 3, 3);  // leave something else in the registers first
    CameraProject(cam, c.point[0], c.point[1], c.point[2]);
    EXPECT_NEAR(ProjectedX(), c.x, 1e-3);
    EXPECT_NEAR(ProjectedY(), c.y, 1e-3);
    if (c.z >= 0) {
      EXPECT_NEAR(ProjectedZ(), c.z, 1e-5);
    }
  }
}

TEST_F(CameraTest, CamerasJoinTheCameraAndEntityListsInCreationOrder) {
  CameraRef a = CreateCamera();
  auto between = CreatePivot();
  CameraRef b = CreateCamera();
  CameraRef c = CreateCamera(between);
  EXPECT_EQ(a->order, 0);
  EXPECT_EQ(b->order, 0);
  EXPECT_EQ(c->order, 0);
  std::vector<TCamera*> cams;
  for (const auto& cam : TCamera::cam_list) cams.push_back(cam.get());
  EXPECT_EQ(cams, (std::vector<TCamera*>{a.get(), b.get(), c.get()}));
  std::vector<TEntity*> entities;
  for (const auto& e : TEntity::entity_list) entities.push_back(e.get());
  EXPECT_EQ(entities, (std::vector<TEntity*>{a.get(), between.get(), b.get(), c.get()}));
  EXPECT_EQ(c->GetParent().get(), between.get());
  EXPECT_EQ(c->vwidth, kWidth);
  EXPECT_EQ(c->vheight, kHeight);
}

TEST_F(CameraTest, CameraCreatedUnderATurnedParentStartsAtItsPlacement) {
  // No setter on the camera afterwards: creation alone must build its world matrix from the
  // parent's. The parent at (4, 5, 6) turned left looks down -x with +z on its right.
  auto parent = CreatePivot();
  PositionEntity(parent, 4, 5, 6);
  RotateEntity(parent, 0, 90, 0);
  CameraRef cam = CreateCamera(parent);
  EXPECT_NEAR(cam->EntityX(1), 4.0f, 1e-6);
  EXPECT_NEAR(cam->EntityY(1), 5.0f, 1e-6);
  EXPECT_NEAR(cam->EntityZ(1), 6.0f, 1e-6);
  cam->Update();
  ExpectEye(*cam, {1, 5, 6}, {0, 0, -3});
  ExpectEye(*cam, {1, 5, 8}, {2, 0, -3});
  ExpectEye(*cam, {4, 7, 6}, {0, 2, 0});
}

// Every number a camera keeps from its last rendering is finite.
void ExpectFiniteState(const TCamera& cam) {
  for (double v : cam.mod_mat) EXPECT_TRUE(std::isfinite(v)) << "model-view";
  for (double v : cam.proj_mat) EXPECT_TRUE(std::isfinite(v)) << "projection";
  for (const auto& plane : cam.frustum) {
    for (float v : plane) EXPECT_TRUE(std::isfinite(v)) << "frustum";
  }
}

struct EmptyViewportCase {
  int w, h;
};

TEST_F(CameraTest, EmptyViewportSeesNothingAndProjectsToZero) {
  const EmptyViewportCase cases[] = {{0, 60}, {80, 0}, {0, 0}};
  auto ahead = CreatePivot();
  PositionEntity(ahead, 0, 0, 10);
  ahead->cull_radius = -1;
  for (const EmptyViewportCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "viewport " << c.w << "x" << c.h);
    Fill(1, 0, 0, 1.0);
    CameraRef cam = CreateCamera();
    CameraViewport(cam, 40, 30, c.w, c.h);
    CameraClsColor(cam, 0, 255, 51);
    RenderWorld();
    EXPECT_EQ(Pixel(40, 30), kRed) << "nothing cleared";
    EXPECT_EQ(Pixel(80, 60), kRed);
    ExpectFiniteState(*cam);
    EXPECT_EQ(EntityInView(ahead, cam), 0.0f);

    testing::LogCapture log;
    CameraProject(cam, 0, 0, 10);
    EXPECT_EQ(ProjectedX(), 0.0f);
    EXPECT_EQ(ProjectedY(), 0.0f);
    EXPECT_EQ(ProjectedZ(), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(log.Contains("CameraProject")) << log.Joined();

    // Given a size again, the same camera sees and projects as usual.
    CameraViewport(cam, 0, 0, kWidth, kHeight);
    RenderWorld();
    EXPECT_EQ(Pixel(80, 60), kGreen);
    EXPECT_NEAR(EntityInView(ahead, cam), 1 + 9, 1e-3);
    CameraProject(cam, 0, 0, 10);
    EXPECT_NEAR(ProjectedX(), 80, 1e-3);
    EXPECT_NEAR(ProjectedY(), 60, 1e-3);
    FreeEntity(cam);
  }
}

TEST_F(CameraTest, CameraWithoutWorldAxesSeesNothingAndStaysFinite) {
  // Under a parent scaled 0 on every axis the camera's world matrix keeps only a position: it
  // looks nowhere, so nothing is in view and nothing projects, and no number it keeps is NaN.
  auto parent = CreatePivot();
  CameraRef cam = CreateCamera(parent);
  CameraClsColor(cam, 0, 255, 51);
  MeshRef quad = CreateMesh();
  SurfaceRef surf = CreateSurface(quad);
  AddVertex(surf, -5, 5, 0);
  AddVertex(surf, 5, 5, 0);
  AddVertex(surf, 5, -5, 0);
  AddVertex(surf, -5, -5, 0);
  AddTriangle(surf, 0, 1, 2);
  AddTriangle(surf, 0, 2, 3);
  EntityColor(quad, 255, 0, 0);
  EntityFX(quad, 1 + 16);
  PositionEntity(quad, 0, 0, 10);
  const float scales[] = {0.0f, 1.0f, 0.0f};
  for (int frame = 0; frame < 3; ++frame) {
    const float s = scales[frame];
    SCOPED_TRACE(::testing::Message() << "frame " << frame << ", parent scale " << s);
    ScaleEntity(parent, s, s, s);
    RenderWorld();
    BeginVex2D();
    Text(0, 0, "x");
    EndVex2D();
    const uint32_t centre = Pixel(80, 60);
    ExpectFiniteState(*cam);
    const float in_view = EntityInView(quad, cam);
    EXPECT_TRUE(std::isfinite(in_view));
    testing::LogCapture log;
    CameraProject(cam, 0, 0, 10);
    EXPECT_TRUE(std::isfinite(ProjectedX()) && std::isfinite(ProjectedY()));
    if (s == 0.0f) {
      EXPECT_EQ(centre, kGreen) << "only the clear colour";
      EXPECT_EQ(in_view, 0.0f);
      EXPECT_EQ(ProjectedX(), 0.0f);
      EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    } else {
      EXPECT_EQ(centre, kRed);
      EXPECT_GT(in_view, 0.0f);
      EXPECT_NEAR(ProjectedX(), 80, 1e-3);
    }
    platform::Flip(false);
  }
}

TEST_F(CameraTest, NegativeViewportSizeIsRefusedAndLogged) {
  CameraRef cam = CreateCamera();
  CameraViewport(cam, 10, 20, 80, 60);
  const int sizes[][2] = {{-1, 60}, {80, -1}, {INT_MIN, INT_MIN}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << "size " << size[0] << "x" << size[1]);
    testing::LogCapture log;
    CameraViewport(cam, 0, 0, size[0], size[1]);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(log.Contains("CameraViewport")) << log.Joined();
    EXPECT_EQ(cam->vx, 10);
    EXPECT_EQ(cam->vy, 40);
    EXPECT_EQ(cam->vwidth, 80);
    EXPECT_EQ(cam->vheight, 60);
  }
}

struct ExtremeViewportCase {
  int x, y, w, h;
  int32_t vy;  // bottom edge from the window's bottom, held to the 32-bit range
};

TEST_F(CameraTest, ExtremeViewportCoordinatesAreHeldToTheIntegerRange) {
  // vy = 120 - h - y, worked out in wide arithmetic.
  const ExtremeViewportCase cases[] = {
      {0, INT_MIN, 80, 60, INT_MAX},             // 60 + 2^31 does not fit
      {0, INT_MAX, 80, 60, INT_MIN + 61},        // 60 - (2^31 - 1)
      {INT_MIN, INT_MAX, 80, INT_MAX, INT_MIN},  // 120 - 2 (2^31 - 1) does not fit
      {INT_MAX, INT_MIN, 0, 0, INT_MAX},         // 120 + 2^31 does not fit
  };
  for (const ExtremeViewportCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "viewport " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Fill(1, 0, 0, 1.0);
    CameraRef cam = CreateCamera();
    CameraViewport(cam, c.x, c.y, c.w, c.h);
    EXPECT_EQ(cam->vx, c.x);
    EXPECT_EQ(cam->vy, c.vy);
    CameraClsColor(cam, 0, 255, 51);
    RenderWorld();
    ExpectFiniteState(*cam);
    // Every one of these views lies wholly outside the window: nothing in it is cleared.
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(80, 60), kRed);
    EXPECT_EQ(Pixel(159, 119), kRed);
    CameraProject(cam, 0, 0, 10);
    EXPECT_TRUE(std::isfinite(ProjectedX()));
    EXPECT_TRUE(std::isfinite(ProjectedY()));
    FreeEntity(cam);
  }
}

TEST_F(CameraTest, CameraProjectMeasuresFromATopEdgeBeyondTheIntegerRange) {
  // y = INT_MIN with height 1000 puts the bottom edge at vy = 120 - 1000 + 2^31, so the top edge,
  // vy + 1000, lies past the 32-bit range. The point straight ahead projects to the viewport's
  // centre column, and lies a long way below that top edge.
  CameraRef cam = CreateCamera();
  CameraViewport(cam, 0, INT_MIN, 1000, 1000);
  EXPECT_EQ(cam->vy, INT_MAX - 879);
  RenderWorld();
  CameraProject(cam, 0, 0, 10);
  EXPECT_NEAR(ProjectedX(), 500, 1e-2);
  EXPECT_TRUE(std::isfinite(ProjectedY()));
  EXPECT_GT(ProjectedY(), 0.0f);
  EXPECT_NEAR(ProjectedZ(), 0.9009009f, 1e-5);
}

// No window is open when a case starts; the case opens it.
class CameraBeforeWindowTest : public CameraTest {
 protected:
  void SetUp() override { RestoreStartValues(); }
};

TEST_F(CameraBeforeWindowTest, CamerasMadeBeforeTheWindowTakeItsSize) {
  CameraRef whole = CreateCamera();
  CameraClsColor(whole, 0, 0, 255);
  auto copy = std::static_pointer_cast<TCamera>(CopyEntity(whole));
  CameraRef corner = CreateCamera();
  CameraViewport(corner, 80, 0, 80, 60);  // the top-right quarter, given before the window
  CameraClsColor(corner, 0, 255, 51);
  // A 2 x 2 square 10 ahead, clockwise as the cameras see it: 16 pixels wide in the whole window.
  MeshRef square = CreateMesh();
  SurfaceRef surf = square->CreateSurface();
  surf->AddVertex(-1, 1, 0);
  surf->AddVertex(1, 1, 0);
  surf->AddVertex(1, -1, 0);
  surf->AddVertex(-1, -1, 0);
  surf->AddTriangle(0, 1, 2);
  surf->AddTriangle(0, 2, 3);
  PositionEntity(square, 0, 0, 10);
  EntityColor(square, 255, 0, 0);
  EntityFX(square, 1);
  auto behind = CreatePivot();
  PositionEntity(behind, 0, 0, -10);

  Graphics3D(kWidth, kHeight, 0, 2, 60, -1);
  RenderWorld();
  for (const CameraRef& c : {whole, copy}) {
    ExpectFiniteState(*c);
    EXPECT_NEAR(EntityInView(square, c), std::sqrt(3.0f) + 9, 1e-3);
    EXPECT_EQ(EntityInView(behind, c), 0.0f);
  }
  // The whole window: blue with the red square in its middle (columns 72..87, rows 52..67).
  EXPECT_EQ(Pixel(5, 115), kBlue);
  EXPECT_EQ(Pixel(40, 20), kBlue);
  EXPECT_EQ(Pixel(75, 65), kRed);
  // The corner camera, drawn last, in the top-right quarter: its own square at columns 116..123,
  // rows 26..33.
  EXPECT_EQ(Pixel(155, 5), kGreen);
  EXPECT_EQ(Pixel(85, 55), kGreen);
  EXPECT_EQ(Pixel(120, 30), kRed);
  EXPECT_EQ(Pixel(155, 65), kBlue) << "just below the corner's viewport";
}

}  // namespace
}  // namespace tessel
