// Meshes as entities and containers: creation, surface numbering and brush copies, merging and
// copying, the bounding box and cull radius, which operations mark what, collapsing a hierarchy,
// and how a camera culls a mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/brush.h"
#include "engine/render/camera.h"
#include "engine/scene/pivot.h"
#include "mesh_fixture.h"
#include "support/log_capture.h"

namespace tessel::mesh_test {
namespace {

using testing::LogCapture;

bool InEntityList(const EntityRef& e) { return TEntity::entity_list.Contains(e); }

BrushRef RedBrush() {
  BrushRef b = TBrush::CreateBrush(255, 0, 0);
  b->shine = 0.5f;
  b->fx = kFxFullBright;
  return b;
}

bool SameSettings(const TBrush& a, const TBrush& b) { return TBrush::CompareBrushes(&a, &b) == 1; }

// ---- creation ----

TEST_F(MeshFixture, CreateMeshRegistersARootOrAChildAtTheParentsPlace) {
  MeshRef root = TMesh::CreateMesh();
  EXPECT_EQ(root->class_name, "Mesh");
  EXPECT_TRUE(InEntityList(root));
  EXPECT_EQ(root->GetParent(), nullptr);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(root->mat.grid[i][j], i == j ? 1.0f : 0.0f);
  }
  EXPECT_EQ(root->CountSurfaces(), 0);
  EXPECT_EQ(root->reset_bounds, 1);

  auto parent = TPivot::CreatePivot();
  parent->PositionEntity(1, 2, 3);
  MeshRef child = TMesh::CreateMesh(parent);
  EXPECT_EQ(child->GetParent(), parent);
  EXPECT_TRUE(parent->child_list.Contains(child));
  EXPECT_FLOAT_EQ(child->EntityX(1), 1);
  EXPECT_FLOAT_EQ(child->EntityY(1), 2);
  EXPECT_FLOAT_EQ(child->EntityZ(1), 3);
  EXPECT_FLOAT_EQ(child->mat.grid[3][2], -3);  // stored frame
}

TEST_F(MeshFixture, ABareMeshIsOutsideTheListsWithAZeroMatrix) {
  MeshRef bare = TMesh::NewBare();
  EXPECT_FALSE(InEntityList(bare));
  EXPECT_EQ(bare->class_name, "");
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(bare->mat.grid[i][j], 0.0f);
  }
}

// ---- surfaces ----

TEST_F(MeshFixture, SurfacesAreNumberedFromOneAndFoundByTheFirstMatchingBrush) {
  MeshRef mesh = TMesh::CreateMesh();
  BrushRef red = RedBrush();
  SurfaceRef first = mesh->CreateSurface(red);
  SurfaceRef second = mesh->CreateSurface(red);
  SurfaceRef plain = mesh->CreateSurface();
  EXPECT_EQ(mesh->CountSurfaces(), 3);
  EXPECT_NE(first, second);

  LogCapture log;  // missing surfaces are ordinary answers, not misuse
  const struct {
    int n;
    SurfaceRef expected;
  } numbers[] = {{-1, nullptr}, {0, nullptr}, {1, first}, {2, second}, {3, plain}, {4, nullptr}};
  for (const auto& c : numbers)
    EXPECT_EQ(mesh->GetSurface(c.n), c.expected) << "GetSurface(" << c.n << ")";

  EXPECT_EQ(mesh->FindSurface(red), first);
  EXPECT_EQ(mesh->FindSurface(std::make_shared<TBrush>()), plain);
  EXPECT_EQ(mesh->FindSurface(TBrush::CreateBrush(0, 0, 255)), nullptr);
  EXPECT_EQ(mesh->FindSurface(nullptr), nullptr);  // every surface has a brush
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

TEST_F(MeshFixture, CreateSurfaceGivesTheSurfaceAndTheMeshSeparateCopiesOfTheBrush) {
  MeshRef mesh = TMesh::CreateMesh();
  BrushRef red = RedBrush();
  SurfaceRef surf = mesh->CreateSurface(red);
  ASSERT_TRUE(surf->brush && mesh->brush);
  EXPECT_NE(surf->brush, red);
  EXPECT_NE(mesh->brush, red);
  EXPECT_NE(mesh->brush, surf->brush);
  EXPECT_TRUE(SameSettings(*surf->brush, *red));
  EXPECT_TRUE(SameSettings(*mesh->brush, *red));

  red->BrushColor(0, 255, 0);  // the caller's brush stays the caller's
  EXPECT_FLOAT_EQ(surf->brush->red, 1.0f);
  EXPECT_FLOAT_EQ(mesh->brush->red, 1.0f);

  // Without a brush, the mesh keeps its brush and the surface has a default one.
  const BrushRef before = mesh->brush;
  SurfaceRef plain = mesh->CreateSurface();
  EXPECT_EQ(mesh->brush, before);
  ASSERT_TRUE(plain->brush);
  TBrush fresh;
  EXPECT_TRUE(SameSettings(*plain->brush, fresh));
}

TEST_F(MeshFixture, VertexAndTriangleCountsAreSummedOverSurfaces) {
  MeshRef mesh = TMesh::CreateMesh();
  EXPECT_EQ(mesh->CountVertices(), 0);
  EXPECT_EQ(mesh->CountTriangles(), 0);
  AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
  AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
  EXPECT_EQ(mesh->CountVertices(), 7);
  EXPECT_EQ(mesh->CountTriangles(), 3);
}

// ---- merging and copying ----

TEST_F(MeshFixture, AddMeshAppendsToTheMatchingSurfaceWithOffsetCorners) {
  MeshRef a = TMesh::CreateMesh();
  SurfaceRef src = AddSurface(*a, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 2, 1}});
  src->VertexColor(1, 255, 51, 0, 0.5f);
  src->VertexNormal(1, 0, 0, 1);
  src->VertexTexCoords(1, 0.25f, 0.75f, 0, 0);
  src->VertexTexCoords(1, 0.5f, 0.125f, 0, 1);
  a->CreateSurface();  // empty: skipped, it adds no surface to the target

  MeshRef b = TMesh::CreateMesh();
  AddSurface(*b, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});

  EXPECT_EQ(a->AddMesh(*b), 0);
  ASSERT_EQ(b->CountSurfaces(), 1);
  const TSurface& d = *b->GetSurface(1);
  ASSERT_EQ(d.CountVertices(), 7);
  ASSERT_EQ(d.CountTriangles(), 2);
  ExpectNear(Position(d, 3), {1, 0, 0}, "b's own last vertex");
  ExpectNear(Position(d, 4), {1, 2, 3}, "a's vertex 0");
  ExpectNear(Position(d, 6), {7, 8, 9}, "a's vertex 2");
  const int corners[3] = {d.TriangleVertex(1, 0), d.TriangleVertex(1, 1), d.TriangleVertex(1, 2)};
  EXPECT_EQ(corners[0], 4);
  EXPECT_EQ(corners[1], 6);
  EXPECT_EQ(corners[2], 5);
  // Every vertex attribute travels (colours through 0-255 and back, within float rounding).
  EXPECT_NEAR(d.VertexRed(5), 255, 1e-3);
  EXPECT_NEAR(d.VertexGreen(5), 51, 1e-3);
  EXPECT_NEAR(d.VertexBlue(5), 0, 1e-3);
  EXPECT_FLOAT_EQ(d.VertexAlpha(5), 0.5f);
  ExpectNear(Normal(d, 5), {0, 0, 1}, "normal");
  EXPECT_FLOAT_EQ(d.VertexU(5, 0), 0.25f);
  EXPECT_FLOAT_EQ(d.VertexV(5, 0), 0.75f);
  EXPECT_FLOAT_EQ(d.VertexU(5, 1), 0.5f);
  EXPECT_FLOAT_EQ(d.VertexV(5, 1), 0.125f);

  // The source is left as it was.
  EXPECT_EQ(a->CountVertices(), 3);
  ExpectNear(Position(*a->GetSurface(1), 0), {1, 2, 3}, "source vertex 0");
}

TEST_F(MeshFixture, AddMeshGivesUnmatchedGeometryANewSurfaceWithACopyOfItsBrush) {
  MeshRef a = TMesh::CreateMesh();
  SurfaceRef src = AddSurface(*a, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}, RedBrush());
  MeshRef b = TMesh::CreateMesh();
  AddSurface(*b, {{5, 5, 5}}, {});
  const BrushRef dest_brush = b->brush;

  a->AddMesh(*b);
  ASSERT_EQ(b->CountSurfaces(), 2);
  EXPECT_EQ(b->GetSurface(1)->CountVertices(), 1);
  const TSurface& added = *b->GetSurface(2);
  EXPECT_EQ(added.CountVertices(), 3);
  EXPECT_EQ(added.TriangleVertex(0, 0), 0);  // a fresh surface: no offset
  ASSERT_TRUE(added.brush);
  EXPECT_NE(added.brush, src->brush);
  EXPECT_TRUE(SameSettings(*added.brush, *src->brush));
  EXPECT_EQ(b->brush, dest_brush);  // the mesh-level brush of the target is not touched
}

TEST_F(MeshFixture, AddMeshStartsANewSurfaceRatherThanPassTheVertexLimit) {
  // b's matching surface holds 65,000 vertices; a's 600 more would not fit 16-bit corners.
  MeshRef b = TMesh::CreateMesh();
  SurfaceRef full = b->CreateSurface();
  for (int i = 0; i < 65000; ++i) full->AddVertex(static_cast<float>(i), 0, 0);
  MeshRef a = TMesh::CreateMesh();
  SurfaceRef src = a->CreateSurface();
  for (int i = 0; i < 600; ++i) src->AddVertex(0, static_cast<float>(i), 0);
  src->AddTriangle(597, 598, 599);

  LogCapture log;
  a->AddMesh(*b);
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
  ASSERT_EQ(b->CountSurfaces(), 2);
  EXPECT_EQ(full->CountVertices(), 65000);
  const TSurface& spill = *b->GetSurface(2);
  EXPECT_EQ(spill.CountVertices(), 600);
  EXPECT_EQ(spill.TriangleVertex(0, 2), 599);
}

TEST_F(MeshFixture, CopyMeshMergesEqualBrushesAndSitsAtTheParent) {
  MeshRef source = TMesh::CreateMesh();
  source->PositionEntity(50, 0, 0);  // the source's own placement is not copied
  AddSurface(*source, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}, RedBrush());
  AddSurface(*source, {{2, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {{0, 1, 2}}, RedBrush());
  auto parent = TPivot::CreatePivot();
  parent->PositionEntity(5, 0, 0);

  MeshRef copy = source->CopyMesh(parent);
  EXPECT_EQ(copy->class_name, "Mesh");
  EXPECT_TRUE(InEntityList(copy));
  EXPECT_EQ(copy->GetParent(), parent);
  EXPECT_FLOAT_EQ(copy->EntityX(0), 0);
  EXPECT_FLOAT_EQ(copy->EntityX(1), 5);
  ASSERT_EQ(copy->CountSurfaces(), 1);
  const TSurface& merged = *copy->GetSurface(1);
  EXPECT_EQ(merged.CountVertices(), 6);
  EXPECT_EQ(merged.CountTriangles(), 2);
  EXPECT_EQ(merged.TriangleVertex(1, 0), 3);
  ExpectNear(Position(merged, 5), {3, 0, 0}, "last vertex");
  EXPECT_NE(merged.brush, source->GetSurface(1)->brush);
  EXPECT_TRUE(SameSettings(*merged.brush, *RedBrush()));
  EXPECT_EQ(source->CountSurfaces(), 2);
}

TEST_F(MeshFixture, PaintMeshPaintsEverySurfaceButNotTheMesh) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef s1 = mesh->CreateSurface();
  SurfaceRef s2 = mesh->CreateSurface(TBrush::CreateBrush(0, 0, 255));
  const BrushRef mesh_brush = mesh->brush;
  const TBrush before = *mesh_brush;
  BrushRef red = RedBrush();
  EXPECT_EQ(mesh->PaintMesh(*red), 0);
  EXPECT_TRUE(SameSettings(*s1->brush, *red));
  EXPECT_TRUE(SameSettings(*s2->brush, *red));
  EXPECT_NE(s1->brush, red);
  EXPECT_EQ(mesh->brush, mesh_brush);
  EXPECT_TRUE(SameSettings(*mesh->brush, before));
}

// ---- bounds ----

struct BoundsCase {
  const char* what;
  std::vector<P> vertices;
  P min, max;
  float cull_radius;
};

TEST_F(MeshFixture, BoundsWidthsAndCullRadius) {
  const float huge = 1.7320508e9f;
  const BoundsCase cases[] = {
      {"two corners", {{0, 0, 0}, {2, 4, 6}}, {0, 0, 0}, {2, 4, 6}, std::sqrt(27.0f)},
      // z is measured in the public frame: the stored values are -1 and -3.
      {"positive z only", {{0, 0, 1}, {0, 0, 3}, {0, 0, 2}}, {0, 0, 1}, {0, 0, 3}, std::sqrt(3.0f)},
      {"negative and mixed",
       {{-1, -1, -1}, {1, 3, 0.5f}, {0, 0, 0}},
       {-1, -1, -1},
       {1, 3, 0.5f},
       std::sqrt(12.0f)},
      {"one point", {{7, -8, 9}}, {7, -8, 9}, {7, -8, 9}, 0},
      {"empty", {}, {1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}, huge},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    for (const P& p : c.vertices) surf->AddVertex(p.x, p.y, p.z);
    EXPECT_FLOAT_EQ(mesh->MeshWidth(), c.max.x - c.min.x);
    EXPECT_FLOAT_EQ(mesh->MeshHeight(), c.max.y - c.min.y);
    EXPECT_FLOAT_EQ(mesh->MeshDepth(), c.max.z - c.min.z);
    EXPECT_EQ(mesh->reset_bounds, 0);
    ExpectNear({mesh->min_x, mesh->min_y, mesh->min_z}, c.min, "min");
    ExpectNear({mesh->max_x, mesh->max_y, mesh->max_z}, c.max, "max");
    EXPECT_NEAR(mesh->cull_radius, c.cull_radius, c.cull_radius * 1e-6 + 1e-6);
  }
}

TEST_F(MeshFixture, AUserCullRadiusIsKeptWhileTheBoxIsRecomputed) {
  MeshRef mesh = TMesh::CreateMesh();
  AddSurface(*mesh, {{0, 0, 0}, {2, 4, 6}}, {});
  mesh->cull_radius = -10;  // what MeshCullRadius(10) stores
  EXPECT_EQ(mesh->GetBounds(), 0);
  EXPECT_EQ(mesh->cull_radius, -10.0f);
  EXPECT_FLOAT_EQ(mesh->max_z, 6);
}

TEST_F(MeshFixture, DirectVertexEditsAreMeasuredOnlyAfterSomethingMarksTheBox) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf = AddSurface(*mesh, {{0, 0, 0}, {2, 4, 6}}, {});
  ASSERT_FLOAT_EQ(mesh->MeshWidth(), 2);
  surf->VertexCoords(1, 10, 4, 6);
  EXPECT_FLOAT_EQ(mesh->MeshWidth(), 2);  // the cached box
  EXPECT_NEAR(mesh->cull_radius, std::sqrt(27.0f), 1e-5);
  mesh->PositionMesh(0, 0, 0);  // moves nothing, marks the box
  EXPECT_FLOAT_EQ(mesh->MeshWidth(), 10);
  EXPECT_NEAR(mesh->cull_radius, std::sqrt(75.0f), 1e-5);
}

// ---- invalidation ----

struct MarkCase {
  const char* what;
  std::function<void(TMesh&)> op;
  int surface_bits;  // -1 all
  int reset_bounds;
  int reset_col_tree;
};

TEST_F(MeshFixture, WhichOperationsMarkTheBoxTheCollisionTreeAndTheBuffers) {
  BrushRef paint = RedBrush();
  const MarkCase cases[] = {
      {"FitMesh", [](TMesh& m) { m.FitMesh(-1, -1, -1, 2, 2, 2); }, 1 | 4, 1, 1},
      {"FitMesh uniform", [](TMesh& m) { m.FitMesh(-1, -1, -1, 2, 2, 2, 1); }, 1 | 4, 1, 1},
      {"ScaleMesh", [](TMesh& m) { m.ScaleMesh(2, 2, 2); }, 1, 1, 1},
      {"PositionMesh", [](TMesh& m) { m.PositionMesh(1, 0, 0); }, 1, 1, 1},
      {"RotateMesh", [](TMesh& m) { m.RotateMesh(10, 20, 30); }, 1 | 4, 1, 1},
      {"FlipMesh", [](TMesh& m) { m.FlipMesh(); }, 4 | 16, 0, 1},
      {"UpdateNormals", [](TMesh& m) { m.UpdateNormals(); }, 4, 0, 0},
      {"PaintMesh", [&](TMesh& m) { m.PaintMesh(*paint); }, 0, 0, 0},
      {"TransformMesh",
       [](TMesh& m) {
         TMatrix t;
         t.LoadIdentity();
         t.Translate(1, 2, 3);
         m.TransformMesh(t);
       },
       0, 0, 0},
      {"GetBounds", [](TMesh& m) { m.GetBounds(); }, 0, 0, 0},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef s1 = AddSurface(*mesh, {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}}, {{0, 1, 2}});
    SurfaceRef s2 = AddSurface(*mesh, {{3, 0, 0}, {3, 1, 0}, {4, 0, 0}}, {{0, 1, 2}});
    mesh->GetBounds();
    mesh->col_tree->reset_col_tree = 0;
    s1->reset_vbo = 0;
    s2->reset_vbo = 0;
    c.op(*mesh);
    EXPECT_EQ(s1->reset_vbo, c.surface_bits);
    EXPECT_EQ(s2->reset_vbo, c.surface_bits);
    EXPECT_EQ(mesh->reset_bounds, c.reset_bounds);
    EXPECT_EQ(mesh->col_tree->reset_col_tree, c.reset_col_tree);
  }
}

TEST_F(MeshFixture, CreateSurfaceAndAddMeshMarkTheTargetAndOnlyTheSurfacesWritten) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef old = AddSurface(*mesh, {{0, 0, 0}}, {});
  mesh->GetBounds();
  mesh->col_tree->reset_col_tree = 0;
  old->reset_vbo = 0;
  SurfaceRef created = mesh->CreateSurface(RedBrush());
  EXPECT_EQ(created->reset_vbo, -1);
  EXPECT_EQ(old->reset_vbo, 0);
  EXPECT_EQ(mesh->reset_bounds, 1);
  EXPECT_EQ(mesh->col_tree->reset_col_tree, 1);

  // AddMesh: the red surface of the target receives geometry, the default one does not.
  created->AddVertex(9, 9, 9);
  mesh->GetBounds();
  mesh->col_tree->reset_col_tree = 0;
  old->reset_vbo = 0;
  created->reset_vbo = 0;
  MeshRef source = TMesh::CreateMesh();
  SurfaceRef src = AddSurface(*source, {{1, 1, 1}}, {}, RedBrush());
  src->reset_vbo = 0;
  source->GetBounds();
  source->col_tree->reset_col_tree = 0;
  source->AddMesh(*mesh);
  EXPECT_EQ(created->reset_vbo, -1);
  EXPECT_EQ(old->reset_vbo, 0);
  EXPECT_EQ(mesh->reset_bounds, 1);
  EXPECT_EQ(mesh->col_tree->reset_col_tree, 1);
  EXPECT_EQ(src->reset_vbo, 0);  // the source is only read
  EXPECT_EQ(source->reset_bounds, 0);
  EXPECT_EQ(source->col_tree->reset_col_tree, 0);
}

// ---- copies sharing one surface list ----

// An original, its copy and a copy of that copy: the three draw from one surface list.
struct CopyFamily {
  MeshRef original, copy, grandcopy;
  std::vector<MeshRef> All() const { return {original, copy, grandcopy}; }
};

CopyFamily MakeCopyFamily() {
  CopyFamily f;
  f.original = TMesh::CreateMesh();
  AddSurface(*f.original, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
  f.copy = std::dynamic_pointer_cast<TMesh>(f.original->CopyEntity());
  f.grandcopy = std::dynamic_pointer_cast<TMesh>(f.copy->CopyEntity());
  return f;
}

TEST_F(MeshFixture, ASurfaceCreatedThroughOneMeshIsCountedFoundAndMergedThroughEveryCopy) {
  for (int through : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "surface created through mesh " << through);
    CopyFamily f = MakeCopyFamily();
    ASSERT_TRUE(f.copy && f.grandcopy);
    SurfaceRef added = AddSurface(*f.All()[static_cast<size_t>(through)],
                                  {{5, 5, 5}, {5, 6, 5}, {6, 5, 5}, {6, 6, 5}},
                                  {{0, 1, 2}, {1, 3, 2}}, RedBrush());
    for (const MeshRef& mesh : f.All()) {
      EXPECT_EQ(mesh->CountSurfaces(), 2);
      EXPECT_EQ(mesh->GetSurface(2), added);
      EXPECT_EQ(mesh->GetSurface(3), nullptr);
      EXPECT_EQ(mesh->CountVertices(), 7);

      // Merging any of them carries both surfaces' geometry.
      MeshRef dest = TMesh::CreateMesh();
      mesh->AddMesh(*dest);
      EXPECT_EQ(dest->CountSurfaces(), 2);
      EXPECT_EQ(dest->CountVertices(), 7);
      EXPECT_EQ(dest->CountTriangles(), 3);
      MeshRef copied = mesh->CopyMesh();
      EXPECT_EQ(copied->CountVertices(), 7);
    }
  }
}

struct SharedChange {
  const char* what;
  std::function<void(TMesh&)> op;
  P min, max;  // the box every mesh of the family measures afterwards
};

TEST_F(MeshFixture, AGeometryChangeThroughOneMeshRefreshesTheBoxOfEveryCopy) {
  // The family's geometry starts as the triangle (0, 0, 0), (0, 1, 0), (1, 0, 0).
  const SharedChange changes[] = {
      {"PositionMesh", [](TMesh& m) { m.PositionMesh(10, 0, 0); }, {10, 0, 0}, {11, 1, 0}},
      {"ScaleMesh", [](TMesh& m) { m.ScaleMesh(4, 2, 1); }, {0, 0, 0}, {4, 2, 0}},
      {"FitMesh", [](TMesh& m) { m.FitMesh(-3, -3, 0, 6, 6, 0); }, {-3, -3, 0}, {3, 3, 0}},
      {"RotateMesh", [](TMesh& m) { m.RotateMesh(0, 0, 180); }, {-1, -1, 0}, {0, 0, 0}},
      {"CreateSurface",
       [](TMesh& m) { AddSurface(m, {{0, 0, 20}, {-5, 0, 0}}, {}); }, {-5, 0, 0}, {1, 1, 20}},
      {"AddMesh into it",
       [](TMesh& m) {
         MeshRef other = TMesh::CreateMesh();
         AddSurface(*other, {{0, 30, 0}}, {});
         other->AddMesh(m);
       },
       {0, 0, 0}, {1, 30, 0}},
  };
  for (const SharedChange& c : changes) {
    for (int through : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << c.what << " through mesh " << through);
      CopyFamily f = MakeCopyFamily();
      ASSERT_TRUE(f.copy && f.grandcopy);
      for (const MeshRef& mesh : f.All()) {
        ASSERT_NEAR(mesh->MeshWidth(), 1, kTol);  // every box measured before the change
      }
      c.op(*f.All()[static_cast<size_t>(through)]);
      for (const MeshRef& mesh : f.All()) {
        mesh->GetBounds();
        ExpectNear({mesh->min_x, mesh->min_y, mesh->min_z}, c.min, "min");
        ExpectNear({mesh->max_x, mesh->max_y, mesh->max_z}, c.max, "max");
        const P size{c.max.x - c.min.x, c.max.y - c.min.y, c.max.z - c.min.z};
        const float half = std::max({size.x, size.y, size.z}) * 0.5f;
        EXPECT_NEAR(mesh->cull_radius, std::sqrt(3.0f) * half, 1e-4);
      }
    }
  }
}

TEST_F(MeshFixture, ACopysOwnCullRadiusSurvivesAChangeMadeThroughTheOriginal) {
  CopyFamily f = MakeCopyFamily();
  ASSERT_TRUE(f.copy);
  f.copy->MeshCullRadius(50);  // stored negated: chosen by the user
  f.original->ScaleMesh(10, 10, 10);
  EXPECT_NEAR(f.copy->MeshWidth(), 10, kTol);
  EXPECT_EQ(f.copy->cull_radius, -50.0f);
  f.original->GetBounds();
  EXPECT_NEAR(f.original->cull_radius, std::sqrt(75.0f), 1e-4);
}

// ---- collapsing ----

// A root mesh at (10, 0, 0) scaled 2, a pivot below it at local (0, 0, 5), and below the pivot a
// mesh at local (1, 0, 0) turned yaw 90. In world terms the pivot is at (10, 0, 10) and the
// grandchild at (12, 0, 10). Yaw 90 takes +z to -x and +x to +z, so the grandchild maps a local
// point (x, y, z) to (12 - 2z, 2y, 10 + 2x) and a normal n to twice n turned the same way.
struct Hierarchy {
  MeshRef root, grandchild;
  std::shared_ptr<TPivot> pivot;

  Hierarchy() {
    root = TMesh::CreateMesh();
    root->PositionEntity(10, 0, 0);
    root->ScaleEntity(2, 2, 2);
    SurfaceRef r = AddSurface(*root, {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}}, {{0, 1, 2}});
    r->VertexNormal(0, 0, 0, 1);
    pivot = TPivot::CreatePivot(root);
    pivot->PositionEntity(0, 0, 5);
    grandchild = TMesh::CreateMesh(pivot);
    grandchild->PositionEntity(1, 0, 0);
    grandchild->RotateEntity(0, 90, 0);
    SurfaceRef g = AddSurface(*grandchild, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, {{2, 1, 0}});
    g->VertexNormal(0, 0, 0, 1);
  }
};

void ExpectCollapsed(const TSurface& s, int base) {
  // Root vertices: (10, 0, 0) + 2 * local.
  ExpectNear(Position(s, base + 0), {10, 0, 0}, "root vertex 0");
  ExpectNear(Position(s, base + 1), {12, 2, 2}, "root vertex 1");
  ExpectNear(Position(s, base + 2), {12, 0, 0}, "root vertex 2");
  ExpectNear(Normal(s, base + 0), {0, 0, 2}, "root normal (scaled, not renormalised)");
  // Grandchild vertices: (12 - 2z, 2y, 10 + 2x).
  ExpectNear(Position(s, base + 3), {10, 0, 10}, "grandchild vertex 0");
  ExpectNear(Position(s, base + 4), {12, 2, 10}, "grandchild vertex 1");
  ExpectNear(Position(s, base + 5), {12, 0, 12}, "grandchild vertex 2");
  ExpectNear(Normal(s, base + 3), {-2, 0, 0}, "grandchild normal");
  EXPECT_EQ(s.TriangleVertex(0, 0), base + 0);
  EXPECT_EQ(s.TriangleVertex(1, 0), base + 5);
  EXPECT_EQ(s.TriangleVertex(1, 2), base + 3);
}

TEST_F(MeshFixture, CollapseAnimMeshMergesAHierarchyIntoANewBareMeshInWorldCoordinates) {
  Hierarchy h;
  MeshRef out = h.root->CollapseAnimMesh(nullptr);
  ASSERT_TRUE(out);
  EXPECT_FALSE(InEntityList(out));
  EXPECT_EQ(out->class_name, "");
  ASSERT_EQ(out->CountSurfaces(), 1);  // equal (default) brushes merge
  const TSurface& s = *out->GetSurface(1);
  ASSERT_EQ(s.CountVertices(), 6);
  ASSERT_EQ(s.CountTriangles(), 2);
  ExpectCollapsed(s, 0);
  // The sources were transformed in place.
  ExpectNear(Position(*h.grandchild->GetSurface(1), 0), {10, 0, 10}, "grandchild source");
  ExpectNear(Position(*h.root->GetSurface(1), 1), {12, 2, 2}, "root source");
}

TEST_F(MeshFixture, CollapseAnimMeshAppendsToAGivenMesh) {
  Hierarchy h;
  MeshRef target = TMesh::CreateMesh();
  AddSurface(*target, {{-1, -1, -1}}, {});
  MeshRef out = h.root->CollapseAnimMesh(target);
  EXPECT_EQ(out, target);
  ASSERT_EQ(target->CountSurfaces(), 1);
  ASSERT_EQ(target->GetSurface(1)->CountVertices(), 7);
  ExpectCollapsed(*target->GetSurface(1), 1);
}

TEST_F(MeshFixture, CollapseChildrenSkipsTheEntityItselfAndNeedsATarget) {
  Hierarchy h;
  MeshRef target = TMesh::NewBare();
  EXPECT_EQ(TMesh::CollapseChildren(*h.root, target), target);
  ASSERT_EQ(target->CountVertices(), 3);  // the grandchild only
  ExpectNear(Position(*target->GetSurface(1), 0), {10, 0, 10}, "grandchild vertex 0");

  LogCapture log;
  EXPECT_EQ(TMesh::CollapseChildren(*h.root, nullptr), nullptr);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(target->CountVertices(), 3);
}

// ---- camera culling ----
//
// The camera's planes are written by hand (no OpenGL needed). Rows 0-4 are (0, 0, 0, 1000): every
// sphere passes them. Row 5, the one whose distance the camera adds to the radius, is chosen per
// case, so the answer r + distance reads back the sphere the camera tested.

class MeshCullingTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    cam = TCamera::CreateCamera();
    for (int row = 0; row < 5; ++row) SetRow(row, 0, 0, 0, 1000);
  }
  void SetRow(int row, float a, float b, float c, float d) {
    cam->frustum[row][0] = a;
    cam->frustum[row][1] = b;
    cam->frustum[row][2] = c;
    cam->frustum[row][3] = d;
  }
  // A mesh whose box runs (0, 0, 0)-(2, 4, 6): centre (1, 2, 3), cull radius sqrt 27 once measured.
  static MeshRef BoxMesh() {
    MeshRef mesh = TMesh::CreateMesh();
    AddSurface(*mesh, {{0, 0, 0}, {2, 4, 6}}, {});
    return mesh;
  }

  std::shared_ptr<TCamera> cam;
};

struct CullCase {
  const char* what;
  P position;
  P scale;
  P centre;      // world centre of the box
  float radius;  // multiple of sqrt 27
};

TEST_F(MeshCullingTest, TheBoxCentreInWorldSpaceAndTheRadiusScaledByTheLargestSignedScale) {
  const CullCase cases[] = {
      {"unscaled, moved", {10, 0, 0}, {1, 1, 1}, {11, 2, 3}, 1},
      {"uniform 2", {0, 0, 0}, {2, 2, 2}, {2, 4, 6}, 2},
      {"largest is y", {0, 0, -5}, {1, 3, 2}, {1, 6, 1}, 3},
      {"largest is z", {0, 0, 0}, {1, 1, 4}, {1, 2, 12}, 4},
      // Signed comparison: -4 x r is the smallest, so y's factor 1 decides.
      {"x mirrored and large", {0, 0, 0}, {-4, 1, 1}, {-4, 2, 3}, 1},
      {"all negative", {0, 0, 0}, {-1, -2, -3}, {-1, -4, -9}, 1},
  };
  const float root27 = std::sqrt(27.0f);
  for (const CullCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = BoxMesh();
    mesh->PositionEntity(c.position.x, c.position.y, c.position.z);
    mesh->ScaleEntity(c.scale.x, c.scale.y, c.scale.z);
    const float r = c.radius * root27;
    // Row 5 as the public-frame distances 100 + x, 100 + y and 100 + z in turn (c is negated
    // into OpenGL space); the 100 keeps every sphere on the inner side.
    SetRow(5, 1, 0, 0, 100);
    EXPECT_NEAR(cam->EntityInView(*mesh), r + 100 + c.centre.x, 1e-4) << "x";
    SetRow(5, 0, 1, 0, 100);
    EXPECT_NEAR(cam->EntityInFrustum(*mesh), r + 100 + c.centre.y, 1e-4) << "y";
    SetRow(5, 0, 0, -1, 100);
    EXPECT_NEAR(cam->EntityInFrustum(*mesh), r + 100 + c.centre.z, 1e-4) << "z";
  }
}

TEST_F(MeshCullingTest, ASphereOutsideAPlaneIsCulledByItsBoxCentreNotItsPosition) {
  // Row 0 keeps x > 90 (distance x - 90). The mesh stands at the origin but its geometry lies at
  // x 100-102: centre x 101, radius sqrt 3 (a 2-unit cube).
  SetRow(0, 1, 0, 0, -90);
  SetRow(5, 0, 0, 0, 7);
  MeshRef mesh = TMesh::CreateMesh();
  AddSurface(*mesh, {{100, 0, 0}, {102, 2, 2}}, {});
  EXPECT_NEAR(cam->EntityInView(*mesh), std::sqrt(3.0f) + 7, 1e-4);

  auto pivot = TPivot::CreatePivot();  // the same sphere at the mesh's position is outside
  pivot->cull_radius = mesh->cull_radius;
  EXPECT_EQ(cam->EntityInFrustum(*pivot), 0.0f);

  mesh->PositionEntity(-9, 0, 0);  // centre 92, radius 1.73: inside
  EXPECT_GT(cam->EntityInFrustum(*mesh), 0.0f);
  mesh->PositionEntity(-12, 0, 0);  // centre 89: 1 unit beyond the plane, still within the radius
  EXPECT_GT(cam->EntityInFrustum(*mesh), 0.0f);
  mesh->PositionEntity(-13, 0, 0);  // centre 88: 2 units beyond, more than the radius
  EXPECT_EQ(cam->EntityInFrustum(*mesh), 0.0f);
}

TEST_F(MeshCullingTest, TheFrustumTestReadsTheCachedBoxAndTheViewTestRefreshesIt) {
  SetRow(5, 1, 0, 0, 0);
  MeshRef mesh = BoxMesh();
  const float root27 = std::sqrt(27.0f);
  EXPECT_NEAR(cam->EntityInView(*mesh), root27 + 1, 1e-4);
  mesh->PositionMesh(20, 0, 0);  // marks the box
  EXPECT_NEAR(cam->EntityInFrustum(*mesh), root27 + 1, 1e-4);
  EXPECT_EQ(mesh->reset_bounds, 1);
  EXPECT_NEAR(cam->EntityInView(*mesh), root27 + 21, 1e-4);
  EXPECT_EQ(mesh->reset_bounds, 0);
}

TEST_F(MeshCullingTest, AUserRadiusCountsByItsSizeAndTheTransformRegistersAreLeftAlone) {
  SetRow(5, 1, 0, 0, 0);
  MeshRef mesh = BoxMesh();
  mesh->cull_radius = -10;
  mesh->ScaleEntity(1, 1.5f, 1);
  TEntity::tformed_x = 7;
  TEntity::tformed_y = 8;
  TEntity::tformed_z = 9;
  EXPECT_NEAR(cam->EntityInView(*mesh), 15 + 1, 1e-4);
  EXPECT_EQ(mesh->cull_radius, -10.0f);
  EXPECT_EQ(TEntity::tformed_x, 7.0f);
  EXPECT_EQ(TEntity::tformed_y, 8.0f);
  EXPECT_EQ(TEntity::tformed_z, 9.0f);
}

TEST_F(MeshCullingTest, AnEmptyMeshIsNeverCulled) {
  SetRow(0, 1, 0, 0, -1e6f);  // keeps only x > 1e6
  SetRow(5, 0, 0, 0, 0);
  MeshRef mesh = TMesh::CreateMesh();
  EXPECT_NEAR(cam->EntityInView(*mesh), 1.7320508e9f, 1e3);
}

}  // namespace
}  // namespace tessel::mesh_test
