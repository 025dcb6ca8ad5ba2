#include "engine/math/vector.h"

#include <cmath>

#include "engine/math/math.h"

namespace tessel {

float TVector::VectorYaw(float x, float /*y*/, float z) {
  // Public frame: +z is yaw 0 and positive yaw turns toward -x, hence the negated x.
  return static_cast<float>(std::atan2(-static_cast<double>(x), static_cast<double>(z)) * kRadToDeg);
}

float TVector::VectorPitch(float x, float y, float z) {
  const double horizontal = std::sqrt(static_cast<double>(x * x + z * z));
  const float pitch = static_cast<float>(std::atan2(horizontal, static_cast<double>(y)) * kRadToDeg - 90.0);
  // Within a ten-thousandth of a degree of level the direction is reported as exactly level, so
  // float noise in the inputs does not surface as a tiny non-zero pitch.
  if (pitch >= -0.0001 && pitch <= 0.0001) {
    return 0.0f;
  }
  return pitch;
}

int TVector::Compare(const TVector& other) const {
  if (x - other.x > EPSILON) return 1;
  if (other.x - x > EPSILON) return -1;
  if (y - other.y > EPSILON) return 1;
  if (other.y - y > EPSILON) return -1;
  if (z - other.z > EPSILON) return 1;
  if (other.z - z > EPSILON) return -1;
  return 0;
}

}  // namespace tessel
