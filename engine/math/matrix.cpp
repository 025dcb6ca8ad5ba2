#include "engine/math/matrix.h"

#include <cmath>

#include "engine/math/math.h"

namespace tessel {

namespace {

// Cosine and sine of an angle in degrees: evaluated in double, used as float by the callers.
struct CosSin {
  float c;
  float s;
};

CosSin DegreesCosSin(float degrees) {
  // The angle of most turns in a scene (children placed but not turned): the values the library
  // gives for it, without its cost. sin keeps the sign of a zero.
  if (degrees == 0.0f) return {1.0f, std::copysign(0.0f, degrees)};
  const double radians = static_cast<double>(degrees) * kDegToRad;
  return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

}  // namespace

TMatrix TMatrix::Inverse() const {
  const float(&g)[4][4] = grid;
  TMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.grid[i][j] = g[j][i];
    }
  }
  r.grid[3][3] = 1.0f;
  // Inverse translation: the old origin carried back through the transposed rotation.
  const float t0 = g[3][0];
  const float t1 = g[3][1];
  const float t2 = g[3][2];
  for (int k = 0; k < 3; ++k) {
    r.grid[3][k] = -(g[k][0] * t0 + g[k][1] * t1 + g[k][2] * t2);
  }
  return r;
}

int TMatrix::RotatePitch(float a) {
  const auto [c, s] = DegreesCosSin(a);
  for (int j = 0; j < 3; ++j) {
    const float y_axis = grid[1][j];
    const float z_axis = grid[2][j];
    grid[1][j] = c * y_axis + s * z_axis;
    grid[2][j] = -s * y_axis + c * z_axis;
  }
  return 0;
}

int TMatrix::RotateYaw(float a) {
  const auto [c, s] = DegreesCosSin(a);
  for (int j = 0; j < 3; ++j) {
    const float x_axis = grid[0][j];
    const float z_axis = grid[2][j];
    grid[0][j] = c * x_axis - s * z_axis;
    grid[2][j] = s * x_axis + c * z_axis;
  }
  return 0;
}

int TMatrix::RotateRoll(float a) {
  const auto [c, s] = DegreesCosSin(a);
  for (int j = 0; j < 3; ++j) {
    const float x_axis = grid[0][j];
    const float y_axis = grid[1][j];
    grid[0][j] = c * x_axis + s * y_axis;
    grid[1][j] = -s * x_axis + c * y_axis;
  }
  return 0;
}

}  // namespace tessel
