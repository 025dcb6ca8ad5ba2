// Tessel math: vectors, 4x4 transform matrices, quaternion helpers and one easing function.
//
// What it is for: every entity's world transform, the camera's view matrix, mesh vertex and
// normal transforms, and the rotation keys of animated models are built with these types.
//
// What it does not do: no general 4x4 inversion (Inverse assumes a rotation plus a translation),
// no projection matrices (OpenGL builds those), no SIMD, no guards against dividing by zero or
// normalising a zero vector in the vector and matrix operations (ReciprocalOrZero below is the one
// guarded division, for undoing scales). Nothing here allocates: vectors and matrices are plain
// values.
//
// Conventions (shared by the whole engine):
//   * Storage: TMatrix::grid[i][j] is row j of column i, for column vectors, so &grid[0][0] is
//     the 16 floats in the order glLoadMatrixf / glMultMatrixf expect. A point p maps to p' with
//     p'[j] = sum over i of grid[i][j] * p[i]. The translation is grid[3][0..2]; the frame's axes
//     are grid[0][0..2] (x), grid[1][0..2] (y) and grid[2][0..2] (z).
//   * Affine: row 3 is (0, 0, 0, 1) in every matrix the engine builds. Multiply, Translate, Scale
//     and the rotations compute rows 0-2 only and never write row 3.
//   * Post-multiplication: every in-place operation is this := this * X, so the operation applied
//     last acts first on a point (Translate after Scale moves by scaled distances).
//   * Rotation order: a combined rotation is yaw (about y), then pitch (about x), then roll
//     (about z), each post-multiplied: M := M * Ry(yaw) * Rx(pitch) * Rz(roll).
//   * Handedness: the public interface of the engine is left-handed (x right, y up, +z forward);
//     everything stored (positions, vertices, matrices, animation keys) is right-handed as OpenGL
//     wants it (z toward the viewer), with z and pitch negated. Cross the boundary only through
//     ToStored / ToPublic and PitchToStored / PitchToPublic below. VectorYaw and VectorPitch
//     already take public-frame directions.
//   * Units: angles are degrees at every interface. Storage is float; sines, cosines, arc
//     functions and square roots are evaluated in double and narrowed to float afterwards.
#pragma once

#include <cmath>

#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/utility.h"
#include "engine/math/vector.h"

namespace tessel {

inline constexpr double kDegToRad = 0.017453292519943295;  // degrees -> radians, always in double
inline constexpr double kRadToDeg = 57.29577951308232;     // radians -> degrees, always in double
inline constexpr float kInv255 = 0.003921569f;             // colour 0-255 -> 0-1, in single precision

inline TVector ToStored(float x, float y, float z) { return {x, y, -z}; }  // public frame -> stored frame
inline TVector ToPublic(float x, float y, float z) { return {x, y, -z}; }  // stored frame -> public frame
inline TVector ToStored(const TVector& v) { return {v.x, v.y, -v.z}; }     // public frame -> stored frame
inline TVector ToPublic(const TVector& v) { return {v.x, v.y, -v.z}; }     // stored frame -> public frame

inline float PitchToStored(float pitch) { return -pitch; }  // public pitch (positive looks down) -> stored rx
inline float PitchToPublic(float rx) { return -rx; }        // stored rx -> public pitch

// 1 / s, or 0 where s has no finite reciprocal (0, or so close to 0 that 1 / s overflows). Undoing
// a scale of 0 cannot bring back the axis it flattened; sending that axis to 0 keeps the inverse
// finite and exact on every other axis.
inline float ReciprocalOrZero(float s) {
  if (s == 0.0f) return 0.0f;
  const float r = 1.0f / s;
  return std::isfinite(r) ? r : 0.0f;
}

}  // namespace tessel
