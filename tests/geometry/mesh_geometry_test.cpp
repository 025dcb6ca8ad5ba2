// Whole-mesh vertex operations: fitting into a box, scaling, moving, rotating, transforming,
// flipping, and smooth normals. Expected values are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh_fixture.h"

namespace tessel::mesh_test {
namespace {

// ---- fitting ----

struct Box {
  float x, y, z, width, height, depth;
};

struct FitCase {
  const char* what;
  std::vector<P> vertices;  // public positions; every vertex starts with normal (1, 1, 1)
  Box box;
  int uniform;
  std::vector<P> expected;  // positions after fitting, one per vertex
  P normal;                 // vertex 0's normal after fitting
};

void RunFitCases(const std::vector<FitCase>& cases) {
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    for (const P& p : c.vertices) surf->AddVertex(p.x, p.y, p.z);
    for (int v = 0; v < surf->CountVertices(); ++v) surf->VertexNormal(v, 1, 1, 1);
    const Box& b = c.box;
    EXPECT_EQ(mesh->FitMesh(b.x, b.y, b.z, b.width, b.height, b.depth, c.uniform), 0);
    for (size_t v = 0; v < c.expected.size(); ++v) {
      const int vid = static_cast<int>(v);
      EXPECT_TRUE(Finite(Position(*surf, vid)) && Finite(Normal(*surf, vid))) << "vertex " << v;
      ExpectNear(Position(*surf, vid), c.expected[v], "vertex " + std::to_string(v));
    }
    ExpectNear(Normal(*surf, 0), c.normal, "normal");
  }
}

TEST_F(MeshFixture, FitMeshFillsTheBoxOrKeepsProportions) {
  // The mesh spans x 0-10, y 0-5, z 0-1 (sizes W 10, H 5, D 1) unless the case says otherwise.
  const std::vector<P> span = {{0, 0, 0}, {10, 5, 1}, {5, 2.5f, 0.5f}};
  const Box cube2 = {-1, -1, -1, 2, 2, 2};
  // clang-format off
  RunFitCases({
      // Every axis fills -1..1; normal factors W/2, H/2, D/2 = 5, 2.5, 0.5.
      {"non-uniform", span, cube2, 0,
       {{-1, -1, -1}, {1, 1, 1}, {0, 0, 0}}, {5, 2.5f, 0.5f}},
      // Ratios 5, 2.5, 0.5: x decides, k = 0.2; height 1 and depth 0.2 centred in the box
      // (y from -0.5, z from -0.1); normal factors 10/2, 5/1, 1/0.2 = 5 each.
      {"uniform, width decides", span, cube2, 1,
       {{-1, -0.5f, -0.1f}, {1, 0.5f, 0.1f}, {0, 0, 0}}, {5, 5, 5}},
      // x 0-1, y 0-10, z 0-2 into a 4-cube: ratios 0.25, 2.5, 0.5, k = 0.4; width 0.4 from
      // x 1.8, depth 0.8 from z 1.6; normal factors 1/0.4, 10/4, 2/0.8 = 2.5 each.
      {"uniform, height decides", {{0, 0, 0}, {1, 10, 2}}, {0, 0, 0, 4, 4, 4}, 1,
       {{1.8f, 0, 1.6f}, {2.2f, 4, 2.4f}}, {2.5f, 2.5f, 2.5f}},
      // x 0-1, y 0-1, z 0-8 into a 2-cube: ratios 0.5, 0.5, 4, k = 0.25; width and height 0.25
      // from 0.875; normal factors 4 each.
      {"uniform, depth decides", {{0, 0, 0}, {1, 1, 8}}, {0, 0, 0, 2, 2, 2}, 1,
       {{0.875f, 0.875f, 0}, {1.125f, 1.125f, 2}}, {4, 4, 4}},
  });
  // clang-format on
}

TEST_F(MeshFixture, FitMeshWithZeroSizesStoresOnlyFiniteValues) {
  const std::vector<P> span = {{0, 0, 0}, {10, 5, 1}};
  const std::vector<P> flat_z = {{0, 0, 0}, {10, 5, 0}};
  const std::vector<P> point = {{4, 4, 4}, {4, 4, 4}};
  const Box cube2 = {-1, -1, -1, 2, 2, 2};
  // clang-format off
  RunFitCases({
      // z is flat: every vertex goes to the box's lower z face; its normal factor is D/2 = 0.
      {"flat mesh axis", flat_z, cube2, 0,
       {{-1, -1, -1}, {1, 1, -1}}, {5, 2.5f, 0}},
      // A box of width 0 puts every x on x = 3; the x normal factor would divide by 0 and is 1.
      {"box width 0", span, {3, -1, -1, 0, 2, 2}, 0,
       {{3, -1, -1}, {3, 1, 1}}, {1, 2.5f, 0.5f}},
      // Uniform, box width 0: x's ratio is infinite and decides, k = 0, height and depth become 0
      // and are centred at y 0, z 0; every normal factor divides by 0 and is 1.
      {"uniform, box width 0", span, {3, -1, -1, 0, 2, 2}, 1,
       {{3, 0, 0}, {3, 0, 0}}, {1, 1, 1}},
      // Uniform, box width 0 over a mesh with no width: that ratio is 0, y's 2.5 decides
      // (k = 0.4), depth 0.4 from z -0.2; x stays at the lower face; factors 1, 2.5, 2.5.
      {"uniform, box and mesh width 0", {{0, 0, 0}, {0, 5, 1}}, {-1, -1, -1, 0, 2, 2}, 1,
       {{-1, -1, -0.2f}, {-1, 1, 0.2f}}, {1, 2.5f, 2.5f}},
      // Uniform, z flat: k = 0.2 from x; depth 0 centred at z 0; z normal factor 0/0 is 1.
      {"uniform, flat mesh axis", flat_z, cube2, 1,
       {{-1, -0.5f, 0}, {1, 0.5f, 0}}, {5, 5, 1}},
      // Uniform on a mesh of no size: every ratio is 0, so the box is filled as in the
      // non-uniform mapping: all at the lower corner, factors 0/2 = 0.
      {"uniform, mesh of zero size", point, cube2, 1,
       {{-1, -1, -1}, {-1, -1, -1}}, {0, 0, 0}},
      // Nothing has size: positions at the corner, factors 0/0 are 1.
      {"box and mesh of zero size", point, {1, 2, 3, 0, 0, 0}, 0,
       {{1, 2, 3}, {1, 2, 3}}, {1, 1, 1}},
      {"uniform, box and mesh of zero size", point, {1, 2, 3, 0, 0, 0}, 1,
       {{1, 2, 3}, {1, 2, 3}}, {1, 1, 1}},
  });
  // clang-format on
}

TEST_F(MeshFixture, FitMeshMeasuresAllSurfacesTogether) {
  // Two surfaces, x 0-1 and 3-4: fitted into 0..8 as one mesh, not each on its own.
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef a = AddSurface(*mesh, {{0, 0, 0}, {1, 1, 1}}, {});
  SurfaceRef b = AddSurface(*mesh, {{3, 0, 0}, {4, 1, 1}}, {});
  mesh->FitMesh(0, 0, 0, 8, 1, 1);
  ExpectNear(Position(*a, 1), {2, 1, 1}, "a 1");
  ExpectNear(Position(*b, 0), {6, 0, 0}, "b 0");
  ExpectNear(Position(*b, 1), {8, 1, 1}, "b 1");
}

// ---- scaling, moving, rotating, transforming ----

struct VertexOpCase {
  const char* what;
  void (*op)(TMesh&);
  P position, normal;  // before
  P moved, turned;     // after
};

void Transform(TMesh& m) {
  // Stored frame: translation (1, 2, 3), then x scaled by 2.
  TMatrix t;
  t.LoadIdentity();
  t.Translate(1, 2, 3);
  t.Scale(2, 1, 1);
  m.TransformMesh(t);
}

TEST_F(MeshFixture, VertexOperationsInPublicCoordinates) {
  // clang-format off
  const VertexOpCase cases[] = {
      {"ScaleMesh", [](TMesh& m) { m.ScaleMesh(2, 3, 4); },
       {1, 2, 3}, {0, 0, 1}, {2, 6, 12}, {0, 0, 1}},
      {"ScaleMesh mirrors z", [](TMesh& m) { m.ScaleMesh(1, 1, -1); },
       {1, 2, 3}, {0, 0, 1}, {1, 2, -3}, {0, 0, 1}},
      {"PositionMesh", [](TMesh& m) { m.PositionMesh(1, 2, 3); },
       {1, 2, 3}, {0, 0, 1}, {2, 4, 6}, {0, 0, 1}},
      // Yaw 90 turns left: forward (+z) goes to -x, right (+x) to forward.
      {"RotateMesh yaw 90, forward", [](TMesh& m) { m.RotateMesh(0, 90, 0); },
       {0, 0, 1}, {0, 0, 1}, {-1, 0, 0}, {-1, 0, 0}},
      {"RotateMesh yaw 90, right", [](TMesh& m) { m.RotateMesh(0, 90, 0); },
       {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}},
      // Pitch 90 looks down: forward goes to -y.
      {"RotateMesh pitch 90", [](TMesh& m) { m.RotateMesh(90, 0, 0); },
       {0, 0, 2}, {0, 0, 1}, {0, -2, 0}, {0, -1, 0}},
      // Roll 90 leans left: right goes up.
      {"RotateMesh roll 90", [](TMesh& m) { m.RotateMesh(0, 0, 90); },
       {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
      // Public (1, 1, 1) is stored (1, 1, -1) -> (3, 3, 2), public (3, 3, -2); the normal is
      // scaled, not moved, and not renormalised.
      {"TransformMesh", Transform,
       {1, 1, 1}, {1, 0, 0}, {3, 3, -2}, {2, 0, 0}},
  };
  // clang-format on
  for (const VertexOpCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    surf->AddVertex(c.position.x, c.position.y, c.position.z);
    surf->VertexNormal(0, c.normal.x, c.normal.y, c.normal.z);
    SurfaceRef other = AddSurface(*mesh, {{c.position.x, c.position.y, c.position.z}}, {});
    c.op(*mesh);
    ExpectNear(Position(*surf, 0), c.moved, "position");
    ExpectNear(Normal(*surf, 0), c.turned, "normal");
    ExpectNear(Position(*other, 0), c.moved, "second surface");
  }
}

// ---- flipping ----

TEST_F(MeshFixture, FlipMeshReversesWindingAndNormalsAndTwiceRestoresThem) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf =
      AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
  surf->VertexNormal(0, 0, 0, -1);
  surf->VertexNormal(3, 0.5f, -2, 3);
  const std::vector<uint16_t> tris = surf->tris;
  const std::vector<float> norms = surf->vert_norm;

  mesh->FlipMesh();
  EXPECT_EQ(surf->TriangleVertex(0, 0), 2);
  EXPECT_EQ(surf->TriangleVertex(0, 1), 1);
  EXPECT_EQ(surf->TriangleVertex(0, 2), 0);
  EXPECT_EQ(surf->TriangleVertex(1, 0), 3);
  EXPECT_EQ(surf->TriangleVertex(1, 2), 2);
  EXPECT_FLOAT_EQ(surf->TriangleNZ(0), 1.0f);  // was (0, 0, -1)
  ExpectNear(Normal(*surf, 0), {0, 0, 1}, "normal 0");
  ExpectNear(Normal(*surf, 3), {-0.5f, 2, -3}, "normal 3");

  mesh->FlipMesh();
  EXPECT_EQ(surf->tris, tris);
  EXPECT_EQ(surf->vert_norm, norms);
}

// ---- smooth normals ----

struct NormalsCase {
  const char* what;
  std::vector<P> positions;  // every vertex starts with normal (0, 0.5, 0)
  std::vector<Tri> triangles;
  std::vector<P> expected;  // one per vertex
};

TEST_F(MeshFixture, UpdateNormalsSharesOneNormalPerPosition) {
  const float h = 1.0f / std::sqrt(2.0f);
  const float t = 1.0f / std::sqrt(3.0f);
  const P kept = {0, 0.5f, 0};
  const P minus_z = {0, 0, -1};
  const P plus_x = {1, 0, 0};
  // clang-format off
  const NormalsCase cases[] = {
      {"flat quad facing -z",
       {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}, {0, 2, 3}},
       {minus_z, minus_z, minus_z, minus_z}},
      // A large triangle facing -z and a small one facing +x meet at the origin (separate
      // vertices 0 and 3): unit face normals are summed, not weighted by area.
      {"a -z and a +x face share a position",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}},
       {{0, 1, 2}, {3, 4, 5}},
       {{h, 0, -h}, minus_z, minus_z, {h, 0, -h}, plus_x, plus_x}},
      {"positions 0.0000005 apart are one",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5e-7f, 0, 0}, {5e-7f, 0.1f, 0}, {5e-7f, 0, 0.1f}},
       {{0, 1, 2}, {3, 4, 5}},
       {{h, 0, -h}, minus_z, minus_z, {h, 0, -h}, plus_x, plus_x}},
      {"positions 0.00001 apart are two",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1e-5f, 0, 0}, {1e-5f, 0.1f, 0}, {1e-5f, 0, 0.1f}},
       {{0, 1, 2}, {3, 4, 5}},
       {minus_z, minus_z, minus_z, plus_x, plus_x, plus_x}},
      // The corner of a box in the positive octant: faces facing -z, -x and -y, each with its own
      // vertices. The corner gets (-1, -1, -1)/sqrt 3, each edge end the mean of its two faces.
      {"corner of three faces",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},    // -z
        {0, 0, 0}, {0, 0, 1}, {0, 1, 0},    // -x
        {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},   // -y
       {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}},
       {{-t, -t, -t}, {-h, 0, -h}, {0, -h, -h},
        {-t, -t, -t}, {-h, -h, 0}, {-h, 0, -h},
        {-t, -t, -t}, {0, -h, -h}, {-h, -h, 0}}},
      // Vertices 3-5 are collinear: that triangle adds nothing, also where it touches vertex 0's
      // position (triangle 0, 4, 3). Vertex 6 is touched by no triangle and its position by none:
      // it keeps its normal. Vertex 7 is touched by no triangle, but its position is vertex 2's.
      {"zero-area triangles and untouched vertices",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {9, 9, 9}, {1, 0, 0}},
       {{0, 1, 2}, {3, 4, 5}, {0, 4, 3}},
       {minus_z, minus_z, minus_z, kept, kept, kept, kept, minus_z}},
      // The same triangle wound both ways: the unit normals cancel, the sums have no length, and
      // the earlier normals stay.
      {"opposite faces cancel",
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}, {2, 1, 0}},
       {kept, kept, kept}},
  };
  // clang-format on
  for (const NormalsCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    for (const P& p : c.positions) {
      const int v = surf->AddVertex(p.x, p.y, p.z);
      surf->VertexNormal(v, kept.x, kept.y, kept.z);
    }
    for (const Tri& tri : c.triangles) surf->AddTriangle(tri[0], tri[1], tri[2]);
    EXPECT_EQ(mesh->UpdateNormals(), 0);
    for (size_t v = 0; v < c.expected.size(); ++v) {
      const P n = Normal(*surf, static_cast<int>(v));
      EXPECT_TRUE(Finite(n)) << "vertex " << v;
      ExpectNear(n, c.expected[v], "vertex " + std::to_string(v));
    }
  }
}

TEST_F(MeshFixture, UpdateNormalsSmoothsEachSurfaceOnItsOwn) {
  // The same position in two surfaces, one facing -z and one facing +x: no blending across.
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef a = AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
  SurfaceRef b = AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  mesh->UpdateNormals();
  ExpectNear(Normal(*a, 0), {0, 0, -1}, "surface 1");
  ExpectNear(Normal(*b, 0), {1, 0, 0}, "surface 2");
}

}  // namespace
}  // namespace tessel::mesh_test
