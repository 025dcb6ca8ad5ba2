// The ready-made meshes through the commands: their sizes surface by surface, a few vertices
// checked to the value, every triangle facing out of the solid as stored, and the segment ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "mesh_fixture.h"
#include "support/log_capture.h"

namespace tessel::mesh_test {
namespace {

using PrimitivesTest = MeshFixture;

struct SurfaceSize {
  int vertices, triangles;
};

struct SizeCase {
  std::string name;
  std::function<MeshRef()> build;
  std::vector<SurfaceSize> surfaces;
};

std::vector<SizeCase> SizeCases() {
  return {
      {"cube", [] { return CreateCube(); }, {{24, 12}}},
      {"sphere 2", [] { return CreateSphere(2); }, {{16, 8}}},
      {"sphere 3", [] { return CreateSphere(3); }, {{60, 24}}},
      {"sphere 8", [] { return CreateSphere(); }, {{480, 224}}},
      {"sphere 90", [] { return CreateSphere(90); }, {{64440, 32040}}},
      // Above 90 segments the bands continue on a second surface, a slice at a time: the caps
      // (12n vertices) and as many whole slices of band (4(n - 2) vertices each) as fit first.
      {"sphere 91",
       [] { return CreateSphere(91); },
       {{1092 + 181 * 356, 364 + 181 * 178}, {356, 178}}},
      {"sphere 100",
       [] { return CreateSphere(100); },
       {{1200 + 164 * 392, 400 + 164 * 196}, {36 * 392, 36 * 196}}},
      {"cylinder 3 solid", [] { return CreateCylinder(3, 1); }, {{8, 6}, {6, 2}}},
      {"cylinder 8 open", [] { return CreateCylinder(8, 0); }, {{18, 16}}},
      {"cylinder 8 solid", [] { return CreateCylinder(); }, {{18, 16}, {16, 12}}},
      {"cylinder 100 solid", [] { return CreateCylinder(100, 1); }, {{202, 200}, {200, 196}}},
      {"cone 3 open", [] { return CreateCone(3, 0); }, {{7, 3}}},
      {"cone 4 solid", [] { return CreateCone(4, 1); }, {{9, 4}, {5, 3}}},
      {"cone 8 solid", [] { return CreateCone(); }, {{17, 8}, {9, 7}}},
      {"cone 100 solid", [] { return CreateCone(100, 1); }, {{201, 100}, {101, 99}}},
  };
}

TEST_F(PrimitivesTest, SurfaceSizes) {
  for (const SizeCase& c : SizeCases()) {
    SCOPED_TRACE(c.name);
    MeshRef mesh = c.build();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(CountSurfaces(mesh), static_cast<int>(c.surfaces.size()));
    for (size_t i = 0; i < c.surfaces.size(); ++i) {
      SurfaceRef surf = GetSurface(mesh, static_cast<int>(i) + 1);
      EXPECT_EQ(CountVertices(surf), c.surfaces[i].vertices) << "surface " << i + 1;
      EXPECT_EQ(CountTriangles(surf), c.surfaces[i].triangles) << "surface " << i + 1;
    }
  }
}

TEST_F(PrimitivesTest, LargeSpheresKeepTheirFullSizeSpreadOverSurfacesThatFit) {
  for (int n : {91, 95, 100}) {
    SCOPED_TRACE("segments " + std::to_string(n));
    MeshRef mesh = CreateSphere(n);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(CountVertices(mesh), 8 * n * n - 4 * n);
    EXPECT_EQ(CountTriangles(mesh), 4 * n * n - 4 * n);
    for (int i = 1; i <= CountSurfaces(mesh); ++i) {
      const TSurface& s = *GetSurface(mesh, i);
      EXPECT_LE(s.no_verts, TSurface::kMaxVertices);
      for (int t = 0; t < 3 * s.no_tris; ++t) ASSERT_LT(s.tris[t], s.no_verts);
    }
  }
}

TEST_F(PrimitivesTest, CubeVertexThree) {
  SurfaceRef surf = GetSurface(CreateCube(), 1);
  ExpectNear(Position(*surf, 3), {1, -1, -1}, "position");
  ExpectNear(Normal(*surf, 3), {0, 0, -1}, "normal");
  for (int set : {0, 1}) {
    EXPECT_EQ(VertexU(surf, 3, set), 1.0f) << "set " << set;
    EXPECT_EQ(VertexV(surf, 3, set), 1.0f) << "set " << set;
  }
  // The triangles keep the order and corners they were given in.
  EXPECT_EQ(TriangleVertex(surf, 2, 0), 6);
  EXPECT_EQ(TriangleVertex(surf, 2, 1), 5);
  EXPECT_EQ(TriangleVertex(surf, 2, 2), 4);
}

TEST_F(PrimitivesTest, CylinderSideStartsOnTopAtPlusZAndDoublesItsSeam) {
  for (int solid : {0, 1}) {
    SCOPED_TRACE("solid " + std::to_string(solid));
    SurfaceRef side = GetSurface(CreateCylinder(8, solid), 1);
    ExpectNear(Position(*side, 0), {0, 1, 1}, "t_0");
    for (int set : {0, 1}) {
      EXPECT_EQ(VertexU(side, 0, set), 1.0f);
      EXPECT_EQ(VertexV(side, 0, set), 0.0f);
    }
    // t_8 and b_8 sit exactly on t_0 and b_0 with u = 0; the next vertex starts the bottom ring.
    for (auto [first, seam] : {std::pair{0, 8}, std::pair{9, 17}}) {
      EXPECT_EQ(VertexX(side, seam), VertexX(side, first));
      EXPECT_EQ(VertexY(side, seam), VertexY(side, first));
      EXPECT_EQ(VertexZ(side, seam), VertexZ(side, first));
      EXPECT_EQ(VertexU(side, seam), 0.0f);
    }
    ExpectNear(Position(*side, 9), {0, -1, 1}, "b_0");
    EXPECT_EQ(VertexV(side, 9), 1.0f);
  }
}

TEST_F(PrimitivesTest, ConeBaseClosesWithAZeroAreaTriangle) {
  MeshRef cone = CreateCone(4, 1);
  SurfaceRef base = GetSurface(cone, 2);
  ASSERT_EQ(CountTriangles(base), 3);
  // The last triangle is (c_4, c_3, c_0) with c_4 on c_0.
  EXPECT_EQ(TriangleVertex(base, 2, 0), 4);
  EXPECT_EQ(TriangleVertex(base, 2, 1), 3);
  EXPECT_EQ(TriangleVertex(base, 2, 2), 0);
  EXPECT_EQ(TriangleNX(base, 2), 0.0f);
  EXPECT_EQ(TriangleNY(base, 2), 0.0f);
  EXPECT_EQ(TriangleNZ(base, 2), 0.0f);
  // The other two cover the base and face down.
  for (int t : {0, 1}) EXPECT_LT(TriangleNY(base, t), -0.5f) << "triangle " << t;
  // The base's texture coordinates map the disc onto the unit square in both sets.
  for (int set : {0, 1}) {
    EXPECT_NEAR(VertexU(base, 1, set), 1.0f, kTol);  // c_1 at +x
    EXPECT_NEAR(VertexV(base, 1, set), 0.5f, kTol);
  }
}

// Every triangle with area, read from the stored arrays (right-handed positions, corners in
// stored order), turns its front face away from the origin: drawing culls what is stored clockwise.
TEST_F(PrimitivesTest, EveryTriangleFacesOutOfTheSolidAsStored) {
  const std::vector<std::pair<std::string, std::function<MeshRef()>>> builders = {
      {"cube", [] { return CreateCube(); }},
      {"sphere 2", [] { return CreateSphere(2); }},
      {"sphere 3", [] { return CreateSphere(3); }},
      {"sphere 8", [] { return CreateSphere(8); }},
      {"sphere 100", [] { return CreateSphere(100); }},
      {"cylinder 3", [] { return CreateCylinder(3, 1); }},
      {"cylinder 16", [] { return CreateCylinder(16, 1); }},
      {"cone 3", [] { return CreateCone(3, 1); }},
      {"cone 16", [] { return CreateCone(16, 1); }},
  };
  for (const auto& [name, build] : builders) {
    SCOPED_TRACE(name);
    MeshRef mesh = build();
    int checked = 0;
    for (int i = 1; i <= CountSurfaces(mesh); ++i) {
      const TSurface& s = *GetSurface(mesh, i);
      for (int t = 0; t < s.no_tris; ++t) {
        const float* p[3];
        for (int c = 0; c < 3; ++c) p[c] = &s.vert_coords[3 * s.tris[3 * t + c]];
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-9) continue;
        double outward = 0;
        for (int k = 0; k < 3; ++k) outward += n[k] * (p[0][k] + p[1][k] + p[2][k]);
        ASSERT_GT(outward, 0.0) << "surface " << i << " triangle " << t;
        ++checked;
      }
    }
    EXPECT_GE(checked, CountTriangles(mesh) - 1);  // only the cone's closing triangle is flat
  }
}

// Smooth normals of a sphere point along the radius, also where a large sphere's bands are split
// between surfaces.
TEST_F(PrimitivesTest, SphereNormalsFollowTheRadius) {
  for (int n : {2, 8, 100}) {
    SCOPED_TRACE("segments " + std::to_string(n));
    MeshRef mesh = CreateSphere(n);
    for (int i = 1; i <= CountSurfaces(mesh); ++i) {
      const TSurface& s = *GetSurface(mesh, i);
      for (int v = 0; v < s.no_verts; ++v) {
        const P pos = Position(s, v);
        const P nor = Normal(s, v);
        const double along = pos.x * nor.x + pos.y * nor.y + pos.z * nor.z;
        // Two segments make an octahedron: its corner normals lean up to 35 degrees off. Finer
        // spheres lean less the finer they are.
        const double least = n == 2 ? 0.8 : n == 8 ? 0.995 : 0.9995;
        ASSERT_GT(along, least) << "surface " << i << " vertex " << v;
      }
    }
  }
}

TEST_F(PrimitivesTest, SegmentsOutsideTheirRangeCreateNothing) {
  const std::vector<std::pair<std::string, std::function<MeshRef()>>> refused = {
      {"sphere 1", [] { return CreateSphere(1); }},
      {"sphere 101", [] { return CreateSphere(101); }},
      {"sphere -3", [] { return CreateSphere(-3); }},
      {"cylinder 2", [] { return CreateCylinder(2, 1); }},
      {"cylinder 101", [] { return CreateCylinder(101, 0); }},
      {"cone 2", [] { return CreateCone(2, 1); }},
      {"cone 101", [] { return CreateCone(101, 0); }},
  };
  MeshRef parent = CreateMesh();
  for (const auto& [name, build] : refused) {
    SCOPED_TRACE(name);
    const size_t entities = TEntity::entity_list.Count();
    testing::LogCapture log;
    EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(TEntity::entity_list.Count(), entities);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  // The ends of the ranges build, under the parent given.
  for (MeshRef mesh : {CreateSphere(2, parent), CreateSphere(100, parent),
                       CreateCylinder(3, 1, parent), CreateCone(100, 0, parent)}) {
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(GetParent(mesh), parent);
  }
  EXPECT_EQ(CountChildren(parent), 4);
}

}  // namespace
}  // namespace tessel::mesh_test
