// The geometry commands reach their objects, and a Null receiver is refused with one log line.
#include <gtest/gtest.h>

#include <functional>
#include <tessel.h>

#include "support/log_capture.h"

namespace tessel {
namespace {

class GeometryCommands : public ::testing::Test {
 protected:
  // Restoring in both SetUp and TearDown means each case starts with empty engine lists whatever
  // ran before it, and leaves none of its meshes or brushes to the next case.
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// The three vertices span (0,0,0) to (2,4,6), so the mesh measures 2 wide, 4 high and 6 deep;
// vertices are indexed from 0 in the order added.
TEST_F(GeometryCommands, BuildAndMeasureAMeshThroughCommands) {
  const MeshRef mesh = CreateMesh();
  const BrushRef red = CreateBrush(255, 0, 0);
  const SurfaceRef surf = CreateSurface(mesh, red);
  EXPECT_EQ(AddVertex(surf, 0, 0, 0), 0);
  EXPECT_EQ(AddVertex(surf, 2, 4, 6), 1);
  EXPECT_EQ(AddVertex(surf, 2, 0, 0), 2);
  // AddTriangle gives 1 here, while TriangleVertex below names this same triangle 0.
  EXPECT_EQ(AddTriangle(surf, 0, 1, 2), 1);
  EXPECT_EQ(CountSurfaces(mesh), 1);
  // Surfaces are counted from 1, so GetSurface(mesh, 1) is the first and only one.
  EXPECT_EQ(GetSurface(mesh, 1), surf);
  EXPECT_EQ(FindSurface(mesh, red), surf);
  EXPECT_EQ(CountVertices(mesh), 3);
  EXPECT_EQ(CountTriangles(surf), 1);
  EXPECT_FLOAT_EQ(MeshWidth(mesh), 2.0f);
  EXPECT_FLOAT_EQ(MeshHeight(mesh), 4.0f);
  EXPECT_FLOAT_EQ(MeshDepth(mesh), 6.0f);
  EXPECT_FLOAT_EQ(VertexZ(surf, 1), 6.0f);
  EXPECT_EQ(TriangleVertex(surf, 0, 2), 2);
  // Brush components given as 0-255 read back as 0-1: 255 becomes 1.0.
  EXPECT_FLOAT_EQ(GetSurfaceBrush(surf)->red, 1.0f);
  EXPECT_FLOAT_EQ(GetSurfaceBrush(surf)->green, 0.0f);

  // PositionMesh moves the vertices themselves: vertex 0, at x 0, reads x 1 after a move of 1.
  PositionMesh(mesh, 1, 0, 0);
  EXPECT_FLOAT_EQ(VertexX(surf, 0), 1.0f);
  const MeshRef copy = CopyMesh(mesh);
  EXPECT_EQ(CountVertices(copy), 3);
  // The copy has surfaces of its own, not the original's.
  EXPECT_NE(GetSurface(copy, 1), surf);
}

// Each command gets a Null receiver; its lambda checks the refusal value, and the loop checks that
// exactly one log line names the command. PaintSurface and AddMesh get one valid argument, so only
// the Null one is refused.
TEST_F(GeometryCommands, NullReceiversAreRefusedWithOneLogLine) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"BrushColor", [] { EXPECT_EQ(BrushColor(nullptr, 1, 2, 3), 0); }},
      {"BrushTexture", [] { EXPECT_EQ(BrushTexture(nullptr, nullptr), 0); }},
      {"GetEntityBrush", [] { EXPECT_EQ(GetEntityBrush(nullptr), nullptr); }},
      {"GetSurfaceBrush", [] { EXPECT_EQ(GetSurfaceBrush(nullptr), nullptr); }},
      {"TextureWidth", [] { EXPECT_EQ(TextureWidth(nullptr), 0); }},
      {"TextureName", [] { EXPECT_EQ(TextureName(nullptr), ""); }},
      {"FreeTexture", [] { EXPECT_EQ(FreeTexture(nullptr), 0); }},
      {"GetBrushTexture", [] { EXPECT_EQ(GetBrushTexture(nullptr, 0), nullptr); }},
      {"AddVertex", [] { EXPECT_EQ(AddVertex(nullptr, 1, 2, 3), -1); }},
      {"AddTriangle", [] { EXPECT_EQ(AddTriangle(nullptr, 0, 1, 2), 0); }},
      {"VertexX", [] { EXPECT_EQ(VertexX(nullptr, 0), 0.0f); }},
      {"PaintSurface", [] { EXPECT_EQ(PaintSurface(nullptr, CreateBrush()), 0); }},
      {"CreateSurface", [] { EXPECT_EQ(CreateSurface(nullptr), nullptr); }},
      {"GetSurface", [] { EXPECT_EQ(GetSurface(nullptr, 1), nullptr); }},
      {"MeshWidth", [] { EXPECT_EQ(MeshWidth(nullptr), 0.0f); }},
      {"AddMesh", [] { EXPECT_EQ(AddMesh(CreateMesh(), nullptr), 0); }},
      {"CopyMesh", [] { EXPECT_EQ(CopyMesh(nullptr), nullptr); }},
  };
  // A fresh LogCapture for each call keeps the count to that command's lines alone.
  for (const auto& [name, call] : calls) {
    testing::LogCapture log;
    call();
    ASSERT_EQ(log.lines().size(), 1u) << name << ": " << log.Joined();
    EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
  }
}

}  // namespace
}  // namespace tessel
