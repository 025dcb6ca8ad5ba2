// Shared by the mesh tests: a fixture that starts and ends every case with empty engine lists, a
// builder of surfaces from listed public positions and triangles, and readers of vertices in
// public coordinates.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"

namespace tessel::mesh_test {

// Float results of a few multiplications and one square root: far above their rounding, far below
// any wrong answer.
inline constexpr double kTol = 1e-5;

struct P {
  float x, y, z;
};
using Tri = std::array<int, 3>;

class MeshFixture : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// A new surface of `mesh` holding the given public positions and triangles (corners as given to
// AddTriangle).
inline SurfaceRef AddSurface(TMesh& mesh, std::initializer_list<P> positions,
                             std::initializer_list<Tri> triangles,
                             const BrushRef& paint = nullptr) {
  SurfaceRef surf = mesh.CreateSurface(paint);
  for (const P& p : positions) surf->AddVertex(p.x, p.y, p.z);
  for (const Tri& t : triangles) surf->AddTriangle(t[0], t[1], t[2]);
  return surf;
}

inline P Position(const TSurface& s, int v) { return {s.VertexX(v), s.VertexY(v), s.VertexZ(v)}; }
inline P Normal(const TSurface& s, int v) { return {s.VertexNX(v), s.VertexNY(v), s.VertexNZ(v)}; }

inline void ExpectNear(const P& got, const P& expected, const std::string& what,
                       double tolerance = kTol) {
  EXPECT_NEAR(got.x, expected.x, tolerance) << what << " x";
  EXPECT_NEAR(got.y, expected.y, tolerance) << what << " y";
  EXPECT_NEAR(got.z, expected.z, tolerance) << what << " z";
}

inline bool Finite(const P& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace tessel::mesh_test
