// TMatrix: a 4x4 affine transform in OpenGL storage order, passed and returned by value.
//
// A new matrix is all zeros, not the identity: call LoadIdentity before using it as a transform.
// The in-place operations post-multiply (this := this * X), touch rows 0-2 only and return 0; they
// build every new element from the old ones first, so m.Multiply(m) squares m. None of them
// allocates. Conventions (storage, rotation order, frames) are in engine/math/math.h.
#pragma once

namespace tessel {

class TMatrix {
 public:
  float grid[4][4] = {};  // grid[i][j]: row j of column i; &grid[0][0] goes to OpenGL unchanged

  int LoadIdentity();                     // grid := identity
  TMatrix Copy() const { return *this; }  // copy of all 16 elements
  int Overwrite(const TMatrix& m);        // copy all 16 elements of m into this matrix
  TMatrix Inverse() const;         // inverse of a rotation + translation (not of scale or shear)
  int Multiply(const TMatrix& m);  // this := this * m
  int Translate(float x, float y, float z);  // this := this * T(x, y, z)
  int Scale(float x, float y, float z);      // this := this * S(x, y, z)
  int Rotate(float rx, float ry,
             float rz);      // RotateYaw(ry), then RotatePitch(rx), then RotateRoll(rz)
  int RotatePitch(float a);  // this := this * Rx(a), a in degrees
  int RotateYaw(float a);    // this := this * Ry(a), a in degrees
  int RotateRoll(float a);   // this := this * Rz(a), a in degrees
};

inline int TMatrix::LoadIdentity() {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      grid[i][j] = (i == j) ? 1.0f : 0.0f;
    }
  }
  return 0;
}

inline int TMatrix::Overwrite(const TMatrix& m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      grid[i][j] = m.grid[i][j];
    }
  }
  return 0;
}

inline int TMatrix::Multiply(const TMatrix& m) {
  // The products go to a scratch block first: m may be this matrix, and every new element needs
  // the old row of this one.
  const float(&g)[4][4] = grid;
  const float(&o)[4][4] = m.grid;
  float r[4][3];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = g[0][j] * o[i][0] + g[1][j] * o[i][1] + g[2][j] * o[i][2] + g[3][j] * o[i][3];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      grid[i][j] = r[i][j];
    }
  }
  return 0;
}

inline int TMatrix::Translate(float x, float y, float z) {
  for (int j = 0; j < 3; ++j) {
    grid[3][j] = grid[0][j] * x + grid[1][j] * y + grid[2][j] * z + grid[3][j];
  }
  return 0;
}

inline int TMatrix::Scale(float x, float y, float z) {
  if (x == 1.0f && y == 1.0f && z == 1.0f) return 0;  // every product would equal its factor
  for (int j = 0; j < 3; ++j) {
    grid[0][j] *= x;
    grid[1][j] *= y;
    grid[2][j] *= z;
  }
  return 0;
}

inline int TMatrix::Rotate(float rx, float ry, float rz) {
  RotateYaw(ry);
  RotatePitch(rx);
  RotateRoll(rz);
  return 0;
}

}  // namespace tessel
