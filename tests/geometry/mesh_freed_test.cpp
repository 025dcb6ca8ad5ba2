// A freed mesh whose copy lives on: both hold the same surface list, so the freed one must neither
// answer from that list nor change it. Driven through the commands, as a program would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "support/log_capture.h"

namespace tessel::mesh_test {
namespace {

using testing::LogCapture;

// Everything a program can read back of a mesh's geometry, in one comparable list.
std::vector<float> Geometry(const MeshRef& mesh) {
  std::vector<float> out = {static_cast<float>(CountSurfaces(mesh)), MeshWidth(mesh),
                            MeshHeight(mesh), MeshDepth(mesh)};
  for (int n = 1; n <= CountSurfaces(mesh); ++n) {
    SurfaceRef s = GetSurface(mesh, n);
    BrushRef paint = GetSurfaceBrush(s);
    out.insert(out.end(),
               {static_cast<float>(CountVertices(s)), static_cast<float>(CountTriangles(s)),
                paint ? paint->red : -1.0f, paint ? static_cast<float>(paint->blend) : -1.0f});
    for (int v = 0; v < CountVertices(s); ++v) {
      out.insert(out.end(), {VertexX(s, v), VertexY(s, v), VertexZ(s, v), VertexNX(s, v),
                             VertexNY(s, v), VertexNZ(s, v), VertexRed(s, v), VertexU(s, v)});
    }
    for (int t = 0; t < CountTriangles(s); ++t) {
      for (int c = 0; c < 3; ++c) out.push_back(static_cast<float>(TriangleVertex(s, t, c)));
    }
  }
  return out;
}

class FreedMeshTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    paint = CreateBrush(0, 255, 0);
    original = CreateMesh();
    SurfaceRef plain = CreateSurface(original);
    AddVertex(plain, 0, 0, 0, 0.5f);
    AddVertex(plain, 2, 0, 0);
    AddVertex(plain, 0, 3, 1);
    AddTriangle(plain, 0, 1, 2);
    SurfaceRef green = CreateSurface(original, paint);
    AddVertex(green, -1, -1, -4);
    AddVertex(green, 1, -1, -4);
    AddVertex(green, 0, 1, 4);
    VertexColor(green, 1, 10, 20, 30);
    AddTriangle(green, 0, 1, 2);
    copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(original));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->surf_list, original->surf_list);  // the geometry is shared, not duplicated
    other = CreateMesh();
    SurfaceRef own = CreateSurface(other);
    AddVertex(own, 5, 5, 5);
    AddVertex(own, 6, 5, 5);
    AddVertex(own, 5, 6, 5);
    AddTriangle(own, 0, 1, 2);
    FreeEntity(original);
  }

  BrushRef paint;
  MeshRef original;  // freed
  MeshRef copy;      // alive, drawing from the surfaces the freed one still holds
  MeshRef other;     // alive, with geometry of its own
};

TEST_F(FreedMeshTest, ItsQueriesAnswerZeroOrNullWithOneLogLine) {
  struct Case {
    const char* what;
    std::function<float()> get;
  };
  const Case cases[] = {
      {"CountSurfaces", [&] { return static_cast<float>(CountSurfaces(original)); }},
      {"CountVertices", [&] { return static_cast<float>(CountVertices(original)); }},
      {"CountTriangles", [&] { return static_cast<float>(CountTriangles(original)); }},
      {"MeshWidth", [&] { return MeshWidth(original); }},
      {"MeshHeight", [&] { return MeshHeight(original); }},
      {"MeshDepth", [&] { return MeshDepth(original); }},
      {"GetSurface 1", [&] { return GetSurface(original, 1) ? 1.0f : 0.0f; }},
      {"GetSurface 2", [&] { return GetSurface(original, 2) ? 1.0f : 0.0f; }},
      {"FindSurface", [&] { return FindSurface(original, paint) ? 1.0f : 0.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_EQ(c.get(), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  // The copy answers from the same surfaces as before, silently.
  LogCapture log;
  EXPECT_EQ(CountSurfaces(copy), 2);
  EXPECT_EQ(CountVertices(copy), 6);
  EXPECT_EQ(CountTriangles(copy), 2);
  EXPECT_FLOAT_EQ(MeshDepth(copy), 8.0f);
  EXPECT_EQ(FindSurface(copy, paint), GetSurface(copy, 2));
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

TEST_F(FreedMeshTest, NothingDoneThroughItChangesTheGeometryItsCopyShares) {
  const std::vector<float> before = Geometry(copy);
  const std::vector<float> other_before = Geometry(other);
  TMatrix shift;
  shift.LoadIdentity();
  shift.grid[3][0] = 5;

  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the call answered as refused (Null or 0)
  };
  const Case cases[] = {
      {"CreateSurface", [&] { return !CreateSurface(original); }},
      {"CreateSurface painted", [&] { return !CreateSurface(original, paint); }},
      {"AddMesh from it", [&] { return AddMesh(original, copy) == 0; }},
      {"AddMesh into it", [&] { return AddMesh(other, original) == 0; }},
      {"AddMesh into itself", [&] { return AddMesh(original, original) == 0; }},
      {"CopyMesh", [&] { return !CopyMesh(original); }},
      {"PaintMesh", [&] { return PaintMesh(original, CreateBrush(9, 9, 9)) == 0; }},
      {"EntityBlend", [&] { return EntityBlend(original, 3) == 0; }},
      {"FlipMesh", [&] { return FlipMesh(original) == 0; }},
      {"FitMesh", [&] { return FitMesh(original, 0, 0, 0, 1, 1, 1) == 0; }},
      {"FitMesh uniform", [&] { return FitMesh(original, 0, 0, 0, 1, 1, 1, 1) == 0; }},
      {"ScaleMesh", [&] { return ScaleMesh(original, 2, 3, 4) == 0; }},
      {"RotateMesh", [&] { return RotateMesh(original, 10, 20, 30) == 0; }},
      {"PositionMesh", [&] { return PositionMesh(original, 1, 2, 3) == 0; }},
      {"TransformMesh", [&] { return TransformMesh(original, shift) == 0; }},
      {"UpdateNormals", [&] { return UpdateNormals(original) == 0; }},
      {"CollapseAnimMesh of it", [&] { return !CollapseAnimMesh(original); }},
      {"CollapseAnimMesh into it", [&] { return !CollapseAnimMesh(other, original); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool refused = false;
    {
      LogCapture log;
      refused = c.call();
      EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(Geometry(copy), before);
    EXPECT_EQ(Geometry(other), other_before);
  }
  EXPECT_EQ(TEntity::entity_list.Count(), 2u);  // the copy and the other mesh; no new ones

  // The copy still owns the geometry: changed through it, the change shows.
  ScaleMesh(copy, 2, 2, 2);
  EXPECT_NE(Geometry(copy), before);
  EXPECT_FLOAT_EQ(MeshWidth(copy), 6.0f);
}

}  // namespace
}  // namespace tessel::mesh_test
