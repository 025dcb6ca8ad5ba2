#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/math.h"
#include "math_test_helpers.h"

namespace tessel {
namespace {

using test::ExpectMatrixNear;
using test::Identity;

struct Quat {
  float w, x, y, z;
};

// The unit quaternion of a rotation matrix (column vectors), read off its trace. The test angles
// keep the rotation well under 180 degrees, so w stays far from zero.
Quat FromRotation(const TMatrix& m) {
  auto r = [&](int row, int col) { return static_cast<double>(m.grid[col][row]); };
  const double w = std::sqrt(1.0 + r(0, 0) + r(1, 1) + r(2, 2)) / 2.0;
  return {static_cast<float>(w), static_cast<float>((r(2, 1) - r(1, 2)) / (4.0 * w)),
          static_cast<float>((r(0, 2) - r(2, 0)) / (4.0 * w)), static_cast<float>((r(1, 0) - r(0, 1)) / (4.0 * w))};
}

TEST(QuaternionTest, IdentityKeepsTheTranslationAndTheAffineColumn) {
  TMatrix m;
  for (auto& column : m.grid) {
    for (float& v : column) v = 9.0f;
  }
  m.grid[3][0] = 5.0f;
  m.grid[3][1] = -6.0f;
  m.grid[3][2] = 7.5f;
  m.grid[0][3] = 0.5f;
  m.grid[1][3] = 0.25f;
  m.grid[2][3] = -0.5f;
  m.grid[3][3] = 0.0f;

  EXPECT_EQ(TQuaternion::QuatToMat(1, 0, 0, 0, m), 0);

  TMatrix expected = Identity();
  expected.grid[3][0] = 5.0f;
  expected.grid[3][1] = -6.0f;
  expected.grid[3][2] = 7.5f;
  expected.grid[0][3] = 0.5f;
  expected.grid[1][3] = 0.25f;
  expected.grid[2][3] = -0.5f;
  ExpectMatrixNear(m, expected, 0.0);
}

TEST(QuaternionTest, ElementsCloseToZeroBecomeExactZeros) {
  TMatrix m = Identity();
  m.grid[3][0] = 0.00005f;   // translation noise is cleaned as well
  m.grid[3][1] = -0.00005f;
  m.grid[3][2] = 0.0002f;    // outside the band: kept
  // Not normalised on purpose: x = 0.00002 gives off-diagonal elements of +-0.00004.
  TQuaternion::QuatToMat(1.0f, 0.00002f, 0.0f, 0.0f, m);
  EXPECT_EQ(m.grid[1][2], 0.0f);
  EXPECT_EQ(m.grid[2][1], 0.0f);
  EXPECT_EQ(m.grid[3][0], 0.0f);
  EXPECT_EQ(m.grid[3][1], 0.0f);
  EXPECT_EQ(m.grid[3][2], 0.0002f);
  EXPECT_EQ(m.grid[1][1], 1.0f);

  // A quarter turn computed in float leaves rounding noise on the diagonal; the snap removes it.
  const float h = static_cast<float>(std::sqrt(0.5));
  TQuaternion::QuatToMat(h, 0.0f, h, 0.0f, m);
  EXPECT_EQ(m.grid[0][0], 0.0f);
  EXPECT_EQ(m.grid[2][2], 0.0f);
}

// QuatToMat writes the transpose of the textbook matrix, so the quaternion of a matrix built by
// Rotate must be conjugated to come back as the same matrix. QuatToEuler then returns the public
// angles that built it: Rotate takes the pitch negated.
TEST(QuaternionTest, RoundTripThroughRotate) {
  struct Angles {
    float pitch, yaw, roll;
  };
  const Angles cases[] = {
      {25.0f, 40.0f, -35.0f}, {-60.0f, -70.0f, 20.0f}, {10.0f, 100.0f, 5.0f}, {80.0f, -15.0f, 45.0f}, {-5.0f, 0.0f, 0.0f},
  };
  for (const Angles& a : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << a.pitch << " yaw " << a.yaw << " roll " << a.roll);
    TMatrix rotated = Identity();
    rotated.Rotate(PitchToStored(a.pitch), a.yaw, a.roll);
    const Quat q = FromRotation(rotated);

    TMatrix from_quat = Identity();
    TQuaternion::QuatToMat(q.w, -q.x, -q.y, -q.z, from_quat);
    ExpectMatrixNear(from_quat, rotated, 1e-5);

    float pitch = 0, yaw = 0, roll = 0;
    EXPECT_EQ(TQuaternion::QuatToEuler(q.w, -q.x, -q.y, -q.z, pitch, yaw, roll), 0);
    EXPECT_NEAR(pitch, a.pitch, 1e-3);
    EXPECT_NEAR(yaw, a.yaw, 1e-3);
    EXPECT_NEAR(roll, a.roll, 1e-3);
  }
}

TEST(QuaternionTest, EulerOfIdentityAndQuarterTurnsIsExact) {
  const float h = static_cast<float>(std::sqrt(0.5));
  struct Case {
    Quat q;
    float pitch, yaw, roll;
  };
  // Quaternions for QuatToEuler are the conjugates of the textbook ones (see the round trip).
  const Case cases[] = {
      {{1, 0, 0, 0}, 0, 0, 0},
      {{h, 0, -h, 0}, 0, 90, 0},  // yaw 90
      {{h, h, 0, 0}, 90, 0, 0},   // pitch 90 (stored as -90); yaw and roll come out of exact zeros
      {{h, 0, 0, -h}, 0, 0, 90},  // roll 90
  };
  for (const Case& c : cases) {
    float pitch = -1, yaw = -1, roll = -1;
    TQuaternion::QuatToEuler(c.q.w, c.q.x, c.q.y, c.q.z, pitch, yaw, roll);
    EXPECT_FLOAT_EQ(pitch, c.pitch);
    EXPECT_FLOAT_EQ(yaw, c.yaw);
    EXPECT_FLOAT_EQ(roll, c.roll);
  }
}

// Just outside the shortcut the two unit-ish quaternions are still nearly parallel, so the result
// is the straight blend three quarters of the way to B.
TEST(QuaternionTest, SlerpShortcutReturnsAExactly) {
  const float a[4] = {0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f};  // (1, 2, 3, 4) / sqrt(30)
  struct Case {
    float d[4];
    int shortcut;
  };
  const Case cases[] = {
      {{0.0009f, -0.0009f, 0.0009f, -0.0009f}, 1},
      {{0.0f, 0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 0.0f, 0.0011f}, 0},
      {{-0.0011f, 0.0005f, 0.0f, 0.0f}, 0},
  };
  const float t = 0.75f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "deltas " << c.d[0] << " " << c.d[1] << " " << c.d[2] << " " << c.d[3]);
    const float b[4] = {a[0] + c.d[0], a[1] + c.d[1], a[2] + c.d[2], a[3] + c.d[3]};
    float r[4] = {0, 0, 0, 0};
    EXPECT_EQ(TQuaternion::Slerp(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], r[0], r[1], r[2], r[3], t),
              c.shortcut);
    for (int k = 0; k < 4; ++k) {
      if (c.shortcut) {
        EXPECT_EQ(r[k], a[k]) << "component " << k;
      } else {
        EXPECT_NEAR(r[k], (1 - t) * a[k] + t * b[k], 1e-7) << "component " << k;
      }
    }
  }
}

TEST(QuaternionTest, SlerpBetweenQAndMinusQStaysOnQ) {
  const float q[4] = {0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f};  // (1, 2, 3, 4) / sqrt(30)
  for (const float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "t " << t);
    float cx = 0, cy = 0, cz = 0, cw = 0;
    EXPECT_EQ(TQuaternion::Slerp(q[0], q[1], q[2], q[3], -q[0], -q[1], -q[2], -q[3], cx, cy, cz, cw, t), 0);
    EXPECT_FLOAT_EQ(cx, q[0]);
    EXPECT_FLOAT_EQ(cy, q[1]);
    EXPECT_FLOAT_EQ(cz, q[2]);
    EXPECT_FLOAT_EQ(cw, q[3]);
  }
}

// From no rotation to a quarter turn about z, in the order x, y, z, w. Slerp at t is the rotation
// by 90t degrees, (0, 0, sin 45t, cos 45t); at t = 0.5 that is (0, 0, 0.38268343, 0.92387953).
// B given as its negative describes the same turn and must give the same path.
TEST(QuaternionTest, SlerpFollowsTheArcOfAQuarterTurn) {
  const float h = static_cast<float>(std::sqrt(0.5));
  for (const float sign : {1.0f, -1.0f}) {
    for (const float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "sign " << sign << " t " << t);
      float cx = 0, cy = 0, cz = 0, cw = 0;
      EXPECT_EQ(TQuaternion::Slerp(0, 0, 0, 1, 0, 0, sign * h, sign * h, cx, cy, cz, cw, t), 0);
      const double half = 45.0 * t * kDegToRad;
      EXPECT_NEAR(cx, 0.0, 1e-7);
      EXPECT_NEAR(cy, 0.0, 1e-7);
      EXPECT_NEAR(cz, std::sin(half), 1e-6);
      EXPECT_NEAR(cw, std::cos(half), 1e-6);
    }
  }
  float cx = 0, cy = 0, cz = 0, cw = 0;
  TQuaternion::Slerp(0, 0, 0, 1, 0, 0, h, h, cx, cy, cz, cw, 0.5f);
  EXPECT_NEAR(cz, 0.38268343, 1e-6);
  EXPECT_NEAR(cw, 0.92387953, 1e-6);
}

// One degree apart the quaternions are nearly parallel: the result is a straight blend of A and
// B, left a little shorter than unit length rather than renormalised.
TEST(QuaternionTest, SlerpOfNearlyParallelQuaternionsBlendsLinearly) {
  const float bz = static_cast<float>(std::sin(0.5 * kDegToRad));
  const float bw = static_cast<float>(std::cos(0.5 * kDegToRad));
  float cx = 0, cy = 0, cz = 0, cw = 0;
  EXPECT_EQ(TQuaternion::Slerp(0, 0, 0, 1, 0, 0, bz, bw, cx, cy, cz, cw, 0.5f), 0);
  EXPECT_FLOAT_EQ(cz, 0.5f * bz);
  EXPECT_FLOAT_EQ(cw, 0.5f + 0.5f * bw);
  EXPECT_LT(cz * cz + cw * cw, 1.0f - 1e-5f);
}

}  // namespace
}  // namespace tessel
