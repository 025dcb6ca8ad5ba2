// Ready-made meshes drawn on a real context. Two cameras share the window side by side, each with
// an 80x120 viewport and zoom 1 (90 degrees across 80 pixels): a unit sphere 3 units ahead of a
// camera covers a disc of radius 40 * tan(asin(1/3)) = 14.1 pixels around its viewport's centre.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "platform/window.h"
#include "support/gl_fixture.h"

namespace tessel {
namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// Pixels of the disc around (cx, 60) that are not `inside`, and pixels of the ring just outside it
// that are not `outside`.
struct DiscCount {
  int holes = 0, spill = 0;
};

class PrimitivesDrawTest : public testing::GLTest {
 protected:
  static DiscCount CountDisc(int cx, uint32_t inside, uint32_t outside) {
    DiscCount count;
    for (int y = 40; y <= 80; ++y) {
      for (int x = cx - 20; x <= cx + 20; ++x) {
        const double r = std::hypot(x + 0.5 - cx, y + 0.5 - 60);
        const uint32_t p = Pixel(x, y);
        if (r < 13.0 && p != inside) ++count.holes;
        if (r > 15.5 && r < 19.5 && p != outside) ++count.spill;
      }
    }
    return count;
  }
};

// A 100-segment sphere holds more vertices than one surface can address. Turned a quarter at a
// time, every slice faces a camera once; a slice lost or drawn from wrong vertices would show the
// clear colour through the disc (the far side is culled) or spill outside it.
TEST_F(PrimitivesDrawTest, HundredSegmentSphereIsDrawnWholeFromEverySide) {
  CameraRef left = CreateCamera();
  CameraViewport(left, 0, 0, 80, 120);
  CameraClsColor(left, 0, 0, 255);
  CameraRef right = CreateCamera();
  CameraViewport(right, 80, 0, 80, 120);
  CameraClsColor(right, 0, 0, 255);
  PositionEntity(right, 100, 0, 0);

  MeshRef sphere = CreateSphere(100);
  ASSERT_NE(sphere, nullptr);
  EntityColor(sphere, 255, 0, 0);
  EntityFX(sphere, kFxFullBright);
  PositionEntity(sphere, 0, 0, 3);
  EntityRef copy = CopyEntity(sphere);
  PositionEntity(copy, 100, 0, 3);
  TurnEntity(copy, 0, 45, 0);  // the copy shows the slices between the original's views

  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    RenderWorld();
    BeginVex2D();
    Text(0, 0, "sphere");
    EndVex2D();
    const DiscCount original = CountDisc(40, kRed, kBlue);
    EXPECT_EQ(original.holes, 0);
    EXPECT_EQ(original.spill, 0);
    const DiscCount copied = CountDisc(120, kRed, kBlue);
    EXPECT_EQ(copied.holes, 0);
    EXPECT_EQ(copied.spill, 0);
    platform::Flip(false);
    TurnEntity(sphere, 0, 90, 0);
    TurnEntity(copy, 0, 90, 0);
  }
}

// Each closed primitive shows its front faces from any side: a face wound inward is culled and
// leaves the clear colour where the solid should be.
TEST_F(PrimitivesDrawTest, ClosedPrimitivesShowTheirOutsideFromAnySide) {
  CameraRef cam = CreateCamera();
  CameraClsColor(cam, 0, 0, 255);
  struct Turn {
    float pitch, yaw;
  };
  for (const auto& [name, mesh] : {std::pair{"cube", CreateCube()},
                                   std::pair{"sphere", CreateSphere(8)},
                                   std::pair{"cylinder", CreateCylinder(8, 1)},
                                   std::pair{"cone", CreateCone(8, 1)}}) {
    SCOPED_TRACE(name);
    EntityColor(mesh, 255, 0, 0);
    EntityFX(mesh, kFxFullBright);
    PositionEntity(mesh, 0, 0, 4);
    for (Turn t : {Turn{0, 0}, Turn{0, 180}, Turn{90, 0}, Turn{-90, 0}, Turn{30, 60}}) {
      SCOPED_TRACE("pitch " + std::to_string(t.pitch) + " yaw " + std::to_string(t.yaw));
      RotateEntity(mesh, t.pitch, t.yaw, 0);
      RenderWorld();
      // Every primitive covers a box of half-size 0.2 around its centre seen from any side (the
      // cone is the narrowest: radius 0.4 at y = 0.2): 80 * 0.2 / 4 = 4 pixels.
      int holes = 0;
      for (int y = 56; y <= 64; ++y) {
        for (int x = 76; x <= 84; ++x) holes += Pixel(x, y) == kBlue;
      }
      EXPECT_EQ(holes, 0);
      platform::Flip(false);
    }
    HideEntity(mesh);
  }
}

}  // namespace
}  // namespace tessel
