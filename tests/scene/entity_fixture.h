// Shared by the entity tests: a fixture that starts and ends every case with empty engine lists,
// and readers of an entity's placement in public coordinates.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <tessel.h>
#include "engine/math/math.h"
#include "engine/scene/entity.h"
#include "engine/scene/pivot.h"

namespace tessel::scene_test {

// Trigonometric results are float values built from double sines; this is well above their
// rounding and well below any wrong answer the cases could produce.
inline constexpr double kTol = 1e-4;

class EntityFixture : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

inline TVector LocalPosition(const EntityRef& e) {
  return {EntityX(e, 0), EntityY(e, 0), EntityZ(e, 0)};
}
inline TVector WorldPosition(const EntityRef& e) {
  return {EntityX(e, 1), EntityY(e, 1), EntityZ(e, 1)};
}
inline TVector LocalAngles(const EntityRef& e) {
  return {EntityPitch(e, 0), EntityYaw(e, 0), EntityRoll(e, 0)};
}
inline TVector WorldAngles(const EntityRef& e) {
  return {EntityPitch(e, 1), EntityYaw(e, 1), EntityRoll(e, 1)};
}
inline TVector LocalScale(const EntityRef& e) {
  return {EntityScaleX(e, 0), EntityScaleY(e, 0), EntityScaleZ(e, 0)};
}
inline TVector WorldScale(const EntityRef& e) {
  return {EntityScaleX(e, 1), EntityScaleY(e, 1), EntityScaleZ(e, 1)};
}

inline void ExpectNear(const TVector& actual, const TVector& expected, const std::string& what,
                       double tolerance = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
}

}  // namespace tessel::scene_test
