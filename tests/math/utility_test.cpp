/*
 * Checks two scalar helpers: UpdateValue moves current toward target by rate times the gap, and
 * ReciprocalOrZero returns zero wherever 1/s has no finite float value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/math/math.h"

namespace tessel {
namespace {

TEST(UtilityTest, UpdateValueMovesByTheFractionOfTheGap) {
  struct Case {
    float current, target, rate, expected;
  };
  // current + rate * (target - current): 10 + 0.25 * 10 = 12.5, and -4 + 0.75 * 8 = 2.
  const Case cases[] = {
      {10, 20, 0.25f, 12.5f},
      {20, 10, 0.25f, 17.5f},
      {-4, 4, 0.75f, 2},
      {3, 9, 0, 3},
      {3, 9, 1, 9},
      {3, 9, 2, 15},  // rates above 1 overshoot; nothing clamps
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TUtility::UpdateValue(c.current, c.target, c.rate), c.expected)
        << c.current << " -> " << c.target << " at " << c.rate;
  }
}

TEST(UtilityTest, ReciprocalOrZeroIsZeroWhereNoFiniteReciprocalExists) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float s, expected;
  };
  // The reciprocal of denorm_min overflows float, so it gives 0, while 1e38 is below float's
  // largest finite value of about 3.4e38.
  const Case cases[] = {
      {2, 0.5f}, {-4, -0.25f}, {0.0f, 0}, {-0.0f, 0}, {tiny, 0}, {-tiny, 0},
      {1e-38f, 1e38f},  // small, but its reciprocal still fits
      {std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ReciprocalOrZero(c.s), c.expected) << "1 / " << c.s;
  }
}

}  // namespace
}  // namespace tessel
