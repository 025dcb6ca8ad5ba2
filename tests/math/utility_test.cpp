#include <gtest/gtest.h>

#include "engine/math/math.h"

namespace tessel {
namespace {

TEST(UtilityTest, UpdateValueMovesByTheFractionOfTheGap) {
  struct Case {
    float current, target, rate, expected;
  };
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

}  // namespace
}  // namespace tessel
