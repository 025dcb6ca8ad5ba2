#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/math.h"
#include "math_test_helpers.h"

namespace tessel {
namespace {

using test::ExpectVectorNear;

// Right-handed: x cross y is z around the cycle, and swapping the operands flips the sign.
TEST(VectorTest, CrossIsRightHanded) {
  struct Case {
    TVector a, b, expected;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
      {{2, -1, 0.5f}, {2, -1, 0.5f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") x (" << c.b.x << ","
                                    << c.b.y << "," << c.b.z << ")");
    const TVector r = c.a.Cross(c.b);
    ExpectVectorNear(r, c.expected, 0.0);
    EXPECT_EQ(r.Dot(c.a), 0.0f);
    EXPECT_EQ(r.Dot(c.b), 0.0f);
  }
}

TEST(VectorTest, NormalizeAndSetLengthKeepTheDirection) {
  struct Case {
    TVector v;
    float length;  // for SetLength
    TVector unit;
  };
  const Case cases[] = {
      {{3, 4, 0}, 10, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, 0.5f, {0, 0, -1}},
      {{-1e-3f, 2e-3f, 2e-3f}, 3, {-1.0f / 3, 2.0f / 3, 2.0f / 3}},
      {{3e18f, 4e18f, 0}, -1, {0.6f, 0.8f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.v.x << "," << c.v.y << "," << c.v.z << ")");
    TVector n = c.v;
    EXPECT_EQ(n.Normalize(), 0);
    ExpectVectorNear(n, c.unit, 1e-6);
    EXPECT_NEAR(n.Length(), 1.0f, 1e-6);

    TVector s = c.v;
    EXPECT_EQ(s.SetLength(c.length), 0.0f);
    ExpectVectorNear(s, c.unit.Multiply(c.length), 1e-5 * std::fabs(c.length));
  }
}

TEST(VectorTest, LengthAndSquaredLength) {
  const TVector v = TVector::Create(2, -3, 6);
  EXPECT_EQ(v.SquaredLength(), 49.0f);
  EXPECT_EQ(v.Length(), 7.0f);
  EXPECT_EQ(v.Subtract(v.Multiply(0.5f)).Length(), 3.5f);
}

// Directions in the public frame: +z ahead is yaw 0 and pitch 0, yaw grows toward -x (left),
// pitch grows downward.
TEST(VectorTest, YawAndPitchOfDirections) {
  struct Case {
    TVector dir;
    float yaw, pitch;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0, 0},
      {{-1, 0, 0}, 90, 0},
      {{1, 0, 0}, -90, 0},
      {{1, 0, 1}, -45, 0},
      {{-3, 7, 3}, 45, -58.78030f},  // atan2(sqrt(18), 7) - 90; y plays no part in the yaw
      {{0, 1, 0}, 0, -90},
      {{0, -1, 0}, 0, 90},
      {{0, -1, 1}, 0, 45},
      {{-1, 1, -1}, 135, -35.26439f},  // atan2(sqrt(2), 1) - 90
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.dir.x << "," << c.dir.y << "," << c.dir.z << ")");
    if (c.dir.x != 0 || c.dir.z != 0) {  // straight up or down has no yaw to speak of
      EXPECT_NEAR(TVector::VectorYaw(c.dir.x, c.dir.y, c.dir.z), c.yaw, 1e-4);
    }
    EXPECT_NEAR(TVector::VectorPitch(c.dir.x, c.dir.y, c.dir.z), c.pitch, 1e-4);
  }
}

// Within a ten-thousandth of a degree of level the pitch reads as exactly 0; beyond it, as is.
TEST(VectorTest, NearlyLevelDirectionsHaveExactlyZeroPitch) {
  struct Case {
    TVector dir;
    float pitch;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0},
      {{-3, 0, 4}, 0},
      {{0, 1e-6f, 1}, 0},           // 0.000057 degrees up
      {{0, -1.5e-6f, 1}, 0},        // 0.000086 degrees down
      {{0, 2e-6f, 1}, -1.146e-4f},  // 0.000115 degrees up: kept
      {{0, -2e-6f, 1}, 1.146e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.dir.y);
    const float pitch = TVector::VectorPitch(c.dir.x, c.dir.y, c.dir.z);
    if (c.pitch == 0.0f) {
      EXPECT_EQ(pitch, 0.0f);
    } else {
      EXPECT_NEAR(pitch, c.pitch, 1e-6);
    }
  }
}

TEST(VectorTest, CompareToleratesTinyDifferencesAndOrdersXThenYThenZ) {
  struct Case {
    TVector a, b;
    int expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 0},
      {{1, 2, 3}, {1.00005f, 2, 3}, 0},
      {{1, 2, 3}, {1, 1.99995f, 3.00005f}, 0},
      {{1, 2, 3}, {1, 2, 3.1f}, -1},
      {{1, 2, 3}, {1, 2.1f, 0}, -1},       // y decides before z
      {{1, 9, 9}, {2, 0, 0}, -1},          // x decides before y and z
      {{1, 2, 9}, {1.00005f, 3, 0}, -1},   // x within tolerance, so y decides
      {{0, 0, -0.0002f}, {0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") vs (" << c.b.x << ","
                                    << c.b.y << "," << c.b.z << ")");
    EXPECT_EQ(c.a.Compare(c.b), c.expected);
    EXPECT_EQ(c.b.Compare(c.a), -c.expected);
  }
}

TEST(VectorTest, SortingUsesCompare) {
  std::vector<TVector> v = {{2, 0, 0}, {1, 2, 3.1f}, {1, 2, 3}, {1, -5, 7}, {0, 9, 9}};
  std::sort(v.begin(), v.end(), [](const TVector& a, const TVector& b) { return a.Compare(b) < 0; });
  const std::vector<TVector> expected = {{0, 9, 9}, {1, -5, 7}, {1, 2, 3}, {1, 2, 3.1f}, {2, 0, 0}};
  ASSERT_EQ(v.size(), expected.size());
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].Compare(expected[i]), 0) << "position " << i;
  }
}

}  // namespace
}  // namespace tessel
