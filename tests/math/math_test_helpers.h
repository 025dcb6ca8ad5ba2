// Helpers shared by the math tests: matrices written the way they are printed (row by row) and
// element-wise comparisons that name the element that failed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/math/math.h"

namespace tessel::test {

using Rows = std::array<std::array<double, 4>, 4>;

// Builds a matrix from its rows as written on paper; grid is column-major, so element (row r,
// column c) lands in grid[c][r].
inline TMatrix FromRows(const Rows& rows) {
  TMatrix m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m.grid[c][r] = static_cast<float>(rows[r][c]);
    }
  }
  return m;
}

inline TMatrix Identity() {
  TMatrix m;
  m.LoadIdentity();
  return m;
}

// m applied to the column vector (x, y, z, w); w = 1 for points, 0 for directions.
inline TVector Apply(const TMatrix& m, float x, float y, float z, float w) {
  const float(&g)[4][4] = m.grid;
  return {g[0][0] * x + g[1][0] * y + g[2][0] * z + g[3][0] * w,
          g[0][1] * x + g[1][1] * y + g[2][1] * z + g[3][1] * w,
          g[0][2] * x + g[1][2] * y + g[2][2] * z + g[3][2] * w};
}

inline void ExpectMatrixNear(const TMatrix& actual, const TMatrix& expected, double tolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(actual.grid[i][j], expected.grid[i][j], tolerance) << "grid[" << i << "][" << j << "]";
    }
  }
}

inline double MaxDifference(const TMatrix& a, const TMatrix& b) {
  double worst = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      worst = std::fmax(worst, std::fabs(static_cast<double>(a.grid[i][j]) - b.grid[i][j]));
    }
  }
  return worst;
}

inline void ExpectVectorNear(const TVector& actual, const TVector& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

}  // namespace tessel::test
