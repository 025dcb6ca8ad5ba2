// The stored frame and the public frame must agree: a matrix turned to public angles (pitch
// negated on the way in) points its forward axis in the direction whose public yaw and pitch are
// those angles.
#include <gtest/gtest.h>

#include "engine/math/math.h"
#include "math_test_helpers.h"

namespace tessel {
namespace {

using test::Apply;
using test::Identity;

TEST(FrameTest, TurnedMatrixLooksWhereVectorYawAndPitchSay) {
  struct Case {
    float pitch, yaw;
  };
  const Case cases[] = {{0, 0}, {30, 0}, {-45, 0}, {0, 90}, {0, -135}, {20, 60}, {-70, 170}, {85, -30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
    TMatrix m = Identity();
    m.Rotate(PitchToStored(c.pitch), c.yaw, 0.0f);
    const TVector ahead = ToStored(0.0f, 0.0f, 1.0f);
    const TVector dir = ToPublic(Apply(m, ahead.x, ahead.y, ahead.z, 0.0f));
    EXPECT_NEAR(TVector::VectorPitch(dir.x, dir.y, dir.z), c.pitch, 1e-3);
    EXPECT_NEAR(TVector::VectorYaw(dir.x, dir.y, dir.z), c.yaw, 1e-3);
  }
}

TEST(FrameTest, PositivePitchLooksDownAndPositiveYawTurnsLeft) {
  const TVector ahead = ToStored(0.0f, 0.0f, 1.0f);

  TMatrix down = Identity();
  down.RotatePitch(PitchToStored(30.0f));
  EXPECT_LT(ToPublic(Apply(down, ahead.x, ahead.y, ahead.z, 0.0f)).y, -0.4f);

  TMatrix left = Identity();
  left.RotateYaw(30.0f);
  EXPECT_LT(ToPublic(Apply(left, ahead.x, ahead.y, ahead.z, 0.0f)).x, -0.4f);
}

}  // namespace
}  // namespace tessel
