// TVector: a three-component float vector, passed and returned by value.
//
// The operations that produce a vector return a new value and leave this one alone; Normalize and
// SetLength change this vector in place. Conventions (frames, units) are in engine/math/math.h.
#pragma once

#include <cmath>

namespace tessel {

class TVector {
 public:
  static constexpr float EPSILON = 0.0001f;  // per-component tolerance of Compare

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static TVector Create(float x, float y, float z) { return {x, y, z}; }  // vector with these components

  TVector Copy() const { return *this; }                                   // copy of this vector
  TVector Add(const TVector& v) const { return {x + v.x, y + v.y, z + v.z}; }       // this + v
  TVector Subtract(const TVector& v) const { return {x - v.x, y - v.y, z - v.z}; }  // this - v
  TVector Multiply(float f) const { return {x * f, y * f, z * f}; }        // each component * f
  TVector Divide(float f) const { return {x / f, y / f, z / f}; }          // each component / f; f = 0 is not guarded
  float Dot(const TVector& v) const { return x * v.x + y * v.y + z * v.z; }  // this . v
  TVector Cross(const TVector& v) const {                                  // this x v
    return {y * v.z - v.y * z, z * v.x - v.z * x, x * v.y - v.x * y};
  }
  int Normalize();                                                        // in place to unit length; returns 0
  float Length() const {                                                  // Euclidean length
    return static_cast<float>(std::sqrt(static_cast<double>(SquaredLength())));
  }
  float SquaredLength() const { return x * x + y * y + z * z; }           // x^2 + y^2 + z^2
  float SetLength(float f);                                               // in place: Normalize, then * f; returns 0

  static float VectorYaw(float x, float y, float z);    // yaw in degrees of a public-frame direction; y is ignored
  static float VectorPitch(float x, float y, float z);  // pitch in degrees of a public-frame direction (down is +)

  // Ordering hook for sorting and ordered containers: 1 if this is after other, -1 if before, 0 if
  // every component is within EPSILON. x decides first, then y, then z. Because of the tolerance
  // "equal" is not transitive: sort with it only vectors that lie further apart than EPSILON.
  int Compare(const TVector& other) const;
};


inline int TVector::Normalize() {
  // The reciprocal is taken once so the three components scale by exactly the same factor.
  const float inv = static_cast<float>(1.0 / std::sqrt(static_cast<double>(SquaredLength())));
  x *= inv;
  y *= inv;
  z *= inv;
  return 0;
}

inline float TVector::SetLength(float f) {
  Normalize();
  x *= f;
  y *= f;
  z *= f;
  return 0.0f;
}

}  // namespace tessel
