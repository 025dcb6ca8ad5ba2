// TQuaternion: rotation helpers for animation keys and model loading.
//
// The engine never keeps quaternion objects; it calls the three class functions, which take the
// components as separate floats and write their results through references. Nothing normalises
// its input: callers pass unit quaternions when they want pure rotations.
#pragma once

namespace tessel {

class TMatrix;

class TQuaternion {
 public:
  float w = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // Writes the rotation of (w, x, y, z) into the 3x3 part of mat and 1 into grid[3][3]; the other
  // six elements (the translation and grid[0..2][3]) keep their values. The 3x3 part is the
  // transpose of the usual column-vector matrix, i.e. the rotation by the inverse quaternion.
  // Afterwards every element of mat strictly within 0.0001 of zero is set to exactly 0. Returns 0.
  static int QuatToMat(float w, float x, float y, float z, TMatrix& mat);

  // Pitch, yaw and roll in degrees of the matrix QuatToMat builds, such that the matrix equals
  // Ry(yaw) * Rx(-pitch) * Rz(roll) for pitch strictly inside +-90 (what TMatrix::Rotate builds
  // from (-pitch, yaw, roll)). At +-90 of pitch yaw and roll are whatever the matrix gives. Returns 0.
  static int QuatToEuler(float w, float x, float y, float z, float& pitch, float& yaw, float& roll);
  // The same angles read from a matrix QuatToMat has built (only its 3x3 part is read), for a
  // caller that has the matrix already. Returns 0.
  static int MatToEuler(const TMatrix& mat, float& pitch, float& yaw, float& roll);

  // Spherical interpolation from A (t = 0) to B (t = 1), components in the order x, y, z, w,
  // along the shorter arc. When A and B differ by less than 0.001 in every component, C is A and
  // the result is 1; otherwise the result is 0. C is not renormalised.
  static int Slerp(float Ax, float Ay, float Az, float Aw, float Bx, float By, float Bz, float Bw,
                   float& Cx, float& Cy, float& Cz, float& Cw, float t);
};

}  // namespace tessel
