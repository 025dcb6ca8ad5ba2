// Frustum planes and sphere culling of a camera rendered on a real context.
//
// The reference camera stands at the origin looking down +z on the 160x120 window with zoom 1:
// 90 degrees across (|x| <= z) and 2*atan(0.75) up (|y| <= 0.75 z). In the public frame its planes,
// as signed distances of a point (x, y, z), are
//   right (z - x) / sqrt 2, left (z + x) / sqrt 2, bottom (0.75 z + y) / 1.25,
//   top (0.75 z - y) / 1.25, far (far - z), near (z - near).
// A sphere of radius r is outside when some distance is -r or less; inside, the camera answers
// r + (z - near).
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>

#include "engine/render/camera.h"
#include "engine/scene/pivot.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::GLTest;

constexpr float kHalfRoot2 = 0.70710678f;

class CameraCullingTest : public GLTest {};

std::shared_ptr<TPivot> SphereAt(float x, float y, float z, float cull_radius) {
  auto pivot = CreatePivot();
  PositionEntity(pivot, x, y, z);
  pivot->cull_radius = cull_radius;
  return pivot;
}

TEST_F(CameraCullingTest, PlanesOfTheReferenceCameraInOpenGLSpace) {
  // Near 1 and far 3 keep every coefficient a small exact number. In OpenGL space (z negated)
  // the right plane -x - z >= 0 normalises to (-1/sqrt 2, 0, -1/sqrt 2, 0), the top plane
  // -(4/3) y - z >= 0 to (0, -0.8, -0.6, 0); far is z + 3 >= 0 and near -z - 1 >= 0.
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 3);
  cam->Update();
  const float expected[6][4] = {
      {-kHalfRoot2, 0, -kHalfRoot2, 0},  // right
      {kHalfRoot2, 0, -kHalfRoot2, 0},   // left
      {0, 0.8f, -0.6f, 0},               // bottom
      {0, -0.8f, -0.6f, 0},              // top
      {0, 0, 1, 3},                      // far
      {0, 0, -1, -1},                    // near
  };
  const char* names[6] = {"right", "left", "bottom", "top", "far", "near"};
  for (int row = 0; row < 6; ++row) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(cam->frustum[row][k], expected[row][k], 1e-5) << names[row] << " [" << k << "]";
    }
  }
}

struct SphereCase {
  const char* what;
  float x, y, z, cull_radius;
  float expected;  // 0 = outside
};

TEST_F(CameraCullingTest, SphereJustInsideOrJustOutsideEachPlane) {
  // Reference camera with near 1, far 100. Side planes are probed at depth 50 with radius 2:
  // right/left give way at |x| = 50 + 2 sqrt 2 = 52.83, top/bottom at |y| = 37.5 + 2.5 = 40.
  const SphereCase cases[] = {
      {"right, inside", 52.7f, 0, 50, -2, 51},
      {"right, outside", 52.9f, 0, 50, -2, 0},
      {"left, inside", -52.7f, 0, 50, -2, 51},
      {"left, outside", -52.9f, 0, 50, -2, 0},
      {"top, inside", 0, 39.9f, 50, -2, 51},
      {"top, outside", 0, 40.1f, 50, -2, 0},
      {"bottom, inside", 0, -39.9f, 50, -2, 51},
      {"bottom, outside", 0, -40.1f, 50, -2, 0},
      {"near, inside", 0, 0, -0.9f, -2, 0.1f},
      {"near, outside", 0, 0, -1.1f, -2, 0},
      {"far, inside", 0, 0, 101.9f, -2, 102.9f},
      {"far, outside", 0, 0, 102.1f, -2, 0},
      {"centre, positive radius counts the same", 0, 0, 10, 2, 11},
      {"centre, no radius", 0, 0, 10, 0, 9},
      {"a point just past the right plane", 10.01f, 0, 10, 0, 0},
      {"behind the camera", 0, 0, -50, -2, 0},
      {"beside the camera, out of view", 30, 0, 0, -2, 0},
  };
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 100);
  cam->Update();
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto pivot = SphereAt(c.x, c.y, c.z, c.cull_radius);
    const float got = cam->EntityInFrustum(*pivot);
    if (c.expected == 0) {
      EXPECT_EQ(got, 0.0f);
    } else {
      EXPECT_NEAR(got, c.expected, 2e-3);
    }
    EXPECT_EQ(EntityInView(pivot, cam), got);
  }
}

TEST_F(CameraCullingTest, SphereTouchingAPlaneFromOutsideIsOutside) {
  // With near 1 and far 3 the near and far planes are exact: a radius-2 sphere centred at z = -1
  // or z = 5 touches them from outside with distance exactly -2.
  const SphereCase cases[] = {
      {"touches near", 0, 0, -1, -2, 0},
      {"crosses near", 0, 0, -0.99f, -2, 0.01f},
      {"touches far", 0, 0, 5, -2, 0},
      {"crosses far", 0, 0, 4.99f, -2, 5.99f},
  };
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 3);
  cam->Update();
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto pivot = SphereAt(c.x, c.y, c.z, c.cull_radius);
    const float got = cam->EntityInFrustum(*pivot);
    if (c.expected == 0) {
      EXPECT_EQ(got, 0.0f);
    } else {
      EXPECT_NEAR(got, c.expected, 1e-5);
    }
  }
}

TEST_F(CameraCullingTest, MovedAndTurnedCameraCullsInItsOwnFrame) {
  // Camera at (10, 0, 0) turned left by 90 degrees: it looks down -x and +z is on its right.
  // A sphere at x = -40 is 50 ahead; z then plays the part x had for the reference camera.
  const SphereCase cases[] = {
      {"ahead", -40, 0, 0, -2, 51},
      {"behind", 20, 0, 0, -2, 0},
      {"right, inside", -40, 0, 52.7f, -2, 51},
      {"right, outside", -40, 0, 52.9f, -2, 0},
      {"left, inside", -40, 0, -52.7f, -2, 51},
      {"left, outside", -40, 0, -52.9f, -2, 0},
      {"top, outside", -40, 40.1f, 0, -2, 0},
      {"where the unturned camera would look", 10, 0, 50, -2, 0},
  };
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 100);
  PositionEntity(cam, 10, 0, 0);
  RotateEntity(cam, 0, 90, 0);
  cam->Update();
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto pivot = SphereAt(c.x, c.y, c.z, c.cull_radius);
    const float got = cam->EntityInFrustum(*pivot);
    if (c.expected == 0) {
      EXPECT_EQ(got, 0.0f);
    } else {
      EXPECT_NEAR(got, c.expected, 2e-3);
    }
    EXPECT_EQ(EntityInView(pivot, cam), got);
  }
}

TEST_F(CameraCullingTest, ChildIsCulledAtItsWorldPosition) {
  // Local (0, 0, 10) under a parent at z 40 is world z 50: 49 beyond the near plane. The same
  // local offset under a parent at z -40 puts the child behind the camera.
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 100);
  cam->Update();
  for (const auto& [parent_z, expected] : {std::pair{40.0f, 51.0f}, std::pair{-40.0f, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << "parent at z " << parent_z);
    auto parent = CreatePivot();
    PositionEntity(parent, 0, 0, parent_z);
    auto child = CreatePivot(parent);
    PositionEntity(child, 0, 0, 10);
    child->cull_radius = -2;
    EXPECT_NEAR(cam->EntityInFrustum(*child), expected, 2e-3);
    EXPECT_NEAR(EntityInView(child, cam), expected, 2e-3);
  }
}

TEST_F(CameraCullingTest, CullingUsesTheLastRenderedView) {
  // Moving the camera after Update changes nothing until the next Update.
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 100);
  cam->Update();
  auto ahead = SphereAt(0, 0, 50, -2);
  PositionEntity(cam, 0, 0, 80);
  EXPECT_NEAR(cam->EntityInFrustum(*ahead), 51.0f, 2e-3);
  cam->Update();
  EXPECT_EQ(cam->EntityInFrustum(*ahead), 0.0f);
}

TEST_F(CameraCullingTest, AFreedMeshOrCameraIsInNoView) {
  // A freed mesh keeps the surfaces its live copy draws from, and a freed camera the planes of the
  // last view it rendered; neither may answer from them.
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 100);
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, -1, -1, 0);
  AddVertex(surf, 0, 1, 0);
  AddVertex(surf, 1, -1, 0);
  AddTriangle(surf, 0, 1, 2);
  PositionEntity(mesh, -2, 0, 10);
  EntityRef copy = CopyEntity(mesh);
  PositionEntity(copy, 2, 0, 10);
  RenderWorld();
  EXPECT_GT(EntityInView(mesh, cam), 0.0f);
  const float copy_in_view = EntityInView(copy, cam);
  EXPECT_GT(copy_in_view, 0.0f);

  FreeEntity(mesh);
  {
    testing::LogCapture log;
    EXPECT_EQ(EntityInView(mesh, cam), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  {
    testing::LogCapture log;
    EXPECT_EQ(EntityInView(copy, cam), copy_in_view);
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }

  FreeEntity(cam);
  testing::LogCapture log;
  EXPECT_EQ(EntityInView(copy, cam), 0.0f);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
}

}  // namespace
}  // namespace tessel
