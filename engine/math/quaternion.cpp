#include "engine/math/quaternion.h"

#include <cmath>

#include "engine/math/math.h"

namespace tessel {

int TQuaternion::QuatToMat(float w, float x, float y, float z, TMatrix& mat) {
  float(&g)[4][4] = mat.grid;
  g[0][0] = 1.0f - 2.0f * (y * y + z * z);
  g[0][1] = 2.0f * (x * y - z * w);
  g[0][2] = 2.0f * (x * z + y * w);
  g[1][0] = 2.0f * (x * y + z * w);
  g[1][1] = 1.0f - 2.0f * (x * x + z * z);
  g[1][2] = 2.0f * (y * z - x * w);
  g[2][0] = 2.0f * (x * z - y * w);
  g[2][1] = 2.0f * (y * z + x * w);
  g[2][2] = 1.0f - 2.0f * (x * x + y * y);
  g[3][3] = 1.0f;
  // Keys stored in files carry rounding noise; snapping it away gives exact axis-aligned matrices
  // (and clean Euler angles from QuatToEuler) for the common 0/90/180-degree keys.
  for (auto& column : g) {
    for (float& v : column) {
      if (v > -0.0001 && v < 0.0001) {
        v = 0.0f;
      }
    }
  }
  return 0;
}

int TQuaternion::QuatToEuler(float w, float x, float y, float z, float& pitch, float& yaw, float& roll) {
  TMatrix m;
  QuatToMat(w, x, y, z, m);
  return MatToEuler(m, pitch, yaw, roll);
}

int TQuaternion::MatToEuler(const TMatrix& mat, float& pitch, float& yaw, float& roll) {
  const float(&g)[4][4] = mat.grid;
  const double horizontal = std::sqrt(static_cast<double>(g[2][0] * g[2][0] + g[2][2] * g[2][2]));
  pitch = static_cast<float>(std::atan2(static_cast<double>(g[2][1]), horizontal) * kRadToDeg);
  yaw = static_cast<float>(std::atan2(static_cast<double>(g[2][0]), static_cast<double>(g[2][2])) * kRadToDeg);
  roll = static_cast<float>(std::atan2(static_cast<double>(g[0][1]), static_cast<double>(g[1][1])) * kRadToDeg);
  return 0;
}

int TQuaternion::Slerp(float Ax, float Ay, float Az, float Aw, float Bx, float By, float Bz, float Bw,
                       float& Cx, float& Cy, float& Cz, float& Cw, float t) {
  if (std::fabs(Ax - Bx) < 0.001 && std::fabs(Ay - By) < 0.001 && std::fabs(Az - Bz) < 0.001 &&
      std::fabs(Aw - Bw) < 0.001) {
    Cx = Ax;
    Cy = Ay;
    Cz = Az;
    Cw = Aw;
    return 1;
  }

  float d = Ax * Bx + Ay * By + Az * Bz + Aw * Bw;
  if (d <= 0.0f) {
    // q and -q are the same rotation; flipping B keeps the path on the shorter arc.
    d = -d;
    Bx = -Bx;
    By = -By;
    Bz = -Bz;
    Bw = -Bw;
  }

  float k0;
  float k1;
  if (d < 0.9999) {
    const float omega = static_cast<float>(std::acos(static_cast<double>(d)) * kRadToDeg);
    const float sin_omega = static_cast<float>(std::sin(static_cast<double>(omega) * kDegToRad));
    k0 = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * omega) * kDegToRad)) / sin_omega;
    k1 = static_cast<float>(std::sin(static_cast<double>(t * omega) * kDegToRad)) / sin_omega;
  } else {
    // Nearly parallel: sin(omega) is too small to divide by, and a straight blend is as good.
    k0 = 1.0f - t;
    k1 = t;
  }

  Cx = k0 * Ax + k1 * Bx;
  Cy = k0 * Ay + k1 * By;
  Cz = k0 * Az + k1 * Bz;
  Cw = k0 * Aw + k1 * Bw;
  return 0;
}

}  // namespace tessel
