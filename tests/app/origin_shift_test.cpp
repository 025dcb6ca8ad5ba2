// The fly-through's floating origin must not show: the frame drawn just before an origin shift and
// the one just after look alike, up to what the grid's distance fade lets through.
//
// The camera flies out to just past 2,000 units and the program's own recentring moves it back by
// a whole grid step. The 5 x 5 x 5 grid of star copies does not move with it, so after the shift
// the camera sees one more layer of copies on the far side, 4,000 units off, where the fade leaves
// them at 40 % alpha. With the fade reaching the screen the three views below change their mean
// brightness by 13-24 %; with the copies drawn at full alpha they changed by 40-63 %.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/flight.h"
#include "app/starfield.h"
#include "platform/window.h"

namespace tessel::app {
namespace {

constexpr int kWidth = 320, kHeight = 180;

// Mean of r + g + b over the back buffer.
double MeanBrightness() {
  std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  double sum = 0;
  for (unsigned char c : rgb) sum += c;
  return sum / (static_cast<double>(kWidth) * kHeight);
}

class OriginShiftTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::CloseGraphics();
    RestoreStartValues();
  }
};

// The brightness change across one shift, for a camera turned by (pitch, yaw) and placed half a
// unit past the shift boundary at (x, y, z), as the program draws a frame: stars first, then the
// world.
struct Shift {
  const char* what;
  float pitch, yaw;
  float x, y, z;
};

double ChangeAcrossShift(const Shift& s, const std::string& star_file) {
  RestoreStartValues();
  Graphics3D(kWidth, kHeight, 0, 2, 60, -1);
  platform::SeedRandom(1);
  const EntityRef world = CreatePivot();
  const CameraRef cam = CreateCamera();
  CameraRange(cam, 1, 16000);
  StarField stars = BuildStarField(cam, world, star_file);
  EXPECT_TRUE(stars.star_tex) << star_file;
  RotateEntity(cam, s.pitch, s.yaw, 0);
  PositionEntity(cam, s.x, s.y, s.z);
  const TVector ahead = TFormVector(0, 0, 1, cam, nullptr);
  EXPECT_GT(ahead.x * s.x + ahead.y * s.y + ahead.z * s.z, 0.99f * 2000.5f)
      << "the camera looks along the axis it shifts on";

  UpdateStarField(stars, cam);
  RenderWorld();
  const double before = MeanBrightness();
  platform::Flip(false);

  FlightState state;
  RecentreOrigin(cam, world, kOriginStep, state);
  EXPECT_NE(state.origin_x + state.origin_y + state.origin_z, 0.0f) << "no shift happened";
  UpdateStarField(stars, cam);
  RenderWorld();
  const double after = MeanBrightness();
  platform::Flip(false);

  const double change = std::fabs(after - before) / before;
  std::printf("[ figure   ] %s: mean brightness %.3f before the shift, %.3f after: %.1f %% change\n",
              s.what, before, after, 100.0 * change);
  EXPECT_GT(before, 1.0) << "the stars are drawn";
  return change;
}

TEST_F(OriginShiftTest, FrameBarelyChangesAcrossAShift) {
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "set TESSEL_SOURCE_DIR to the source tree (CTest does)";
  const std::string star_file = std::string(source) + "/app/assets/star.tga";
  // Public frame: yaw -90 looks along +x, pitch -90 along +y.
  const Shift shifts[] = {
      {"looking along +x", 0, -90, 2000.5f, 0, 0},
      {"looking along +z", 0, 0, 0, 0, 2000.5f},
      {"looking along +y", -90, 0, 0, 2000.5f, 0},
  };
  for (const Shift& s : shifts) {
    SCOPED_TRACE(s.what);
    EXPECT_LT(ChangeAcrossShift(s, star_file), 0.32);
  }
}

}  // namespace
}  // namespace tessel::app
