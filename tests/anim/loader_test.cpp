// Loading B3D model files: files written by the project's writer into a temporary folder and
// loaded through the commands, then the entities, surfaces, bones and tracks read back. Hostile
// files (cut short, with counts and indices that do not fit) must load without a fault.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/bone.h"
#include "engine/anim/model.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "platform/files.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

namespace b3d = tessel::b3d;

// Written into hostile files as vertex, normal, colour and weight values, to check that non-finite
// floats load without a fault.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fixture for the loader tests. RestoreStartValues runs before and after every test, and the
// looping tests call it again for each case. Several checks count entities and assume that no
// entity is left over from an earlier load; after one root and one child, for example, the count
// must be 2.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  // Writes the model with the project's writer into the test's folder and returns its path. A
  // failed save is recorded with EXPECT rather than ASSERT, so the path still comes back and the
  // load that follows reports the missing or partial file itself.
  std::string Save(const b3d::Model& model, const std::string& name = "model.b3d") {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(b3d::Save(model, path));
    return path;
  }
  // Writes the bytes exactly as given, for hand-built and cut-short files. Calls that use the
  // default name replace the previous raw file, so the loop over cut lengths loads one file at a
  // time.
  std::string SaveBytes(const std::vector<uint8_t>& bytes, const std::string& name = "raw.b3d") {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(b3d::SaveBytes(bytes, path));
    return path;
  }

  // Temporary folder for every file a test writes; File(name) gives the path of name inside it.
  testing::TempDir dir_;
};

// Vertex with only its position set; normals, colours and coordinates keep the writer's defaults.
b3d::Vertex V(float x, float y, float z) {
  b3d::Vertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// A mesh node of `count` vertices along x (vertex i at (i, i % 2, 0)).
b3d::Node Strip(const std::string& name, int count, int vertex_flags = 0) {
  b3d::Node n;
  n.name = name;
  n.is_mesh = true;
  n.vertex_flags = vertex_flags;
  // Alternate vertices have y 1, so any three consecutive vertices, such as (4,0,0), (5,1,0) and
  // (6,0,0), make a triangle with area.
  for (int i = 0; i < count; ++i) n.vertices.push_back(V(float(i), float(i % 2), 0));
  return n;
}

// Brush with the given name and colour; alpha, shininess, blend, effects and texture slots keep
// the writer's defaults.
b3d::Brush Coloured(const std::string& name, float r, float g, float b) {
  b3d::Brush brush;
  brush.name = name;
  brush.r = r;
  brush.g = g;
  brush.b = b;
  return brush;
}

// Size of the global entity list. Tests compare it with CountAllChildren(root) + 1 to show that
// every entity a load makes hangs below the returned root.
size_t EntityCount() { return TEntity::entity_list.Count(); }

// ---- surfaces ----

TEST_F(LoaderTest, ConsecutiveTrisOfOneBrushShareASurfaceOtherwiseEachGetsItsOwnTrimmedAndPainted) {
  // second_brush is the brush id of the second triangle, and surfaces is the count expected. The
  // same brush as the first triangle merges both triangles into one surface; a different brush
  // starts a second surface.
  struct Case {
    int second_brush;
    int surfaces;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}}) {
    // The fixture resets only once per test, so each case resets here to load into the same empty
    // world.
    RestoreStartValues();
    b3d::Model m;
    m.brushes = {Coloured("red", 1, 0, 0), Coloured("green", 0, 1, 0)};
    m.root = Strip("strip", 10);
    // Both triangles use only vertices 1 to 6, so vertex 0 and vertices 7 to 9 of the strip must
    // be trimmed from whichever surface holds them.
    m.root.tris = {{0, {1, 2, 3}}, {c.second_brush, {4, 6, 5}}};
    MeshRef mesh = LoadAnimMesh(Save(m));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(CountSurfaces(mesh), c.surfaces) << "second brush " << c.second_brush;
    if (c.surfaces == 1) {
      SurfaceRef s = GetSurface(mesh, 1);
      // Vertices 1..6 of the file, renumbered from 0.
      EXPECT_EQ(s->no_verts, 6);
      // Renumbering subtracts vmin. File corners (4, 6, 5) become (3, 5, 4) below, and file vertex
      // 1 lands at index 0 with x 1.
      EXPECT_EQ(s->vmin, 1);
      EXPECT_EQ(s->vmax, 6);
      ASSERT_EQ(s->no_tris, 2);
      EXPECT_EQ(s->TriangleVertex(0, 0), 0);
      EXPECT_EQ(s->TriangleVertex(1, 0), 3);
      EXPECT_EQ(s->TriangleVertex(1, 1), 5);
      EXPECT_EQ(s->TriangleVertex(1, 2), 4);
      EXPECT_FLOAT_EQ(s->VertexX(0), 1.0f);
      EXPECT_FLOAT_EQ(s->VertexX(5), 6.0f);
      EXPECT_FLOAT_EQ(s->brush->red, 1.0f);
      EXPECT_FLOAT_EQ(s->brush->green, 0.0f);
    } else {
      // Each surface keeps only its own triangle's range. b holds file vertices 4 to 6, so its
      // corners (4, 6, 5) become (0, 2, 1) and its first vertex has x 4.
      SurfaceRef a = GetSurface(mesh, 1), b = GetSurface(mesh, 2);
      EXPECT_EQ(a->no_verts, 3);
      EXPECT_EQ(a->vmin, 1);
      EXPECT_EQ(a->vmax, 3);
      EXPECT_EQ(b->no_verts, 3);
      EXPECT_EQ(b->vmin, 4);
      EXPECT_EQ(b->vmax, 6);
      EXPECT_FLOAT_EQ(a->VertexX(0), 1.0f);
      EXPECT_FLOAT_EQ(b->VertexX(0), 4.0f);
      EXPECT_EQ(b->TriangleVertex(0, 1), 2);
      EXPECT_EQ(b->TriangleVertex(0, 2), 1);
      EXPECT_FLOAT_EQ(a->brush->red, 1.0f);
      EXPECT_FLOAT_EQ(b->brush->red, 0.0f);
      EXPECT_FLOAT_EQ(b->brush->green, 1.0f);
    }
    // The trimmed arrays and the recorded capacity agree, so the surface grows correctly.
    for (int i = 1; i <= c.surfaces; ++i) {
      SurfaceRef s = GetSurface(mesh, i);
      // The capacity must exceed the trimmed count and match the coordinate array at three floats
      // per slot. Adding 20 vertices forces growth past the trimmed capacity. Each new index
      // continues from the old count, and vertex 0 keeps its file value: x 1 in the first surface,
      // x 4 in the second.
      const int before = s->no_verts;
      EXPECT_GT(s->vert_array_size, before);
      EXPECT_EQ(s->vert_coords.size(), 3u * size_t(s->vert_array_size));
      for (int k = 0; k < 20; ++k) EXPECT_EQ(s->AddVertex(100.0f + k, 0, 0), before + k);
      EXPECT_FLOAT_EQ(s->VertexX(before + 19), 119.0f);
      EXPECT_FLOAT_EQ(s->VertexX(0), c.surfaces == 1 ? 1.0f : (i == 1 ? 1.0f : 4.0f));
    }
  }
}

TEST_F(LoaderTest, TrimVertsKeepsTheUsedRangeAndACapacityThatGrowsCorrectly) {
  // A hand-built surface: ten vertices at x 0 to 9 and one triangle on vertices 3, 5 and 7, with
  // the used range 3..7 set directly before trimming.
  TSurface s;
  for (int i = 0; i < 10; ++i) s.AddVertex(float(i), 0, 0);
  s.AddTriangle(3, 5, 7);
  s.vmin = 3;
  s.vmax = 7;
  // Keeping vertices 3 to 7 leaves five, with corners (3, 5, 7) renumbered to (0, 2, 4) and vertex
  // 4 holding x 7. The expected capacity is 8 slots, with the normal array sized to match at 3
  // floats each (24). vmin is left as it was.
  TModel::TrimVerts(s);
  EXPECT_EQ(s.no_verts, 5);
  EXPECT_EQ(s.vert_array_size, 8);
  EXPECT_EQ(s.vert_norm.size(), 24u);
  EXPECT_EQ(s.TriangleVertex(0, 0), 0);
  EXPECT_EQ(s.TriangleVertex(0, 1), 2);
  EXPECT_EQ(s.TriangleVertex(0, 2), 4);
  EXPECT_FLOAT_EQ(s.VertexX(4), 7.0f);
  EXPECT_EQ(s.vmin, 3);
  // Ten more vertices grow the surface from 5 to 15 without disturbing the kept data; vertex 14 is
  // the last one added, with x 59.
  for (int k = 0; k < 10; ++k) s.AddVertex(50.0f + k, 0, 0);
  EXPECT_EQ(s.no_verts, 15);
  EXPECT_FLOAT_EQ(s.VertexX(4), 7.0f);
  EXPECT_FLOAT_EQ(s.VertexX(14), 59.0f);
}

TEST_F(LoaderTest, NormalsAreComputedOnlyWhenTheFileHasNone) {
  // Flag 1 tells the loader that the file stores normals. With it, the written (0.6, 0.8, 0) come
  // back unchanged; without it, the loader computes its own.
  for (const int flags : {0, 1}) {
    RestoreStartValues();
    b3d::Model m;
    m.root = Strip("quad", 4, flags);
    // A square in the plane z = 0, made of two triangles that share the diagonal 0-2, with brush
    // -1 for no brush.
    m.root.vertices = {V(-1, 1, 0), V(1, 1, 0), V(1, -1, 0), V(-1, -1, 0)};
    for (b3d::Vertex& v : m.root.vertices) v.nx = 0.6f, v.ny = 0.8f;
    m.root.tris = {{-1, {0, 1, 2, 0, 2, 3}}};
    MeshRef mesh = LoadAnimMesh(Save(m));
    ASSERT_TRUE(mesh);
    SurfaceRef s = GetSurface(mesh, 1);
    for (int v = 0; v < 4; ++v) {
      if (flags == 1) {
        EXPECT_FLOAT_EQ(s->VertexNX(v), 0.6f);
        EXPECT_FLOAT_EQ(s->VertexNY(v), 0.8f);
      } else {
        // The quad lies in z = 0: smooth normals point along z, at unit length.
        EXPECT_NEAR(s->VertexNX(v), 0.0f, 1e-6);
        EXPECT_NEAR(s->VertexNY(v), 0.0f, 1e-6);
        // fabs accepts either sign along z, so the check covers direction and length but not which
        // way the normal faces.
        EXPECT_NEAR(std::fabs(s->VertexNZ(v)), 1.0f, 1e-6);
      }
    }
  }
}

TEST_F(LoaderTest, VertexColoursScaleTo255AndCarryOverToVerticesWithoutColour) {
  b3d::Model m;
  // Flag 2 marks per-vertex colours in the file. Every root vertex gets r 0.5, g 0.25, b 1 and a
  // 0.5.
  m.root = Strip("coloured", 3, 2);
  for (b3d::Vertex& v : m.root.vertices) v.r = 0.5f, v.g = 0.25f, v.b = 1.0f, v.a = 0.5f;
  m.root.tris = {{-1, {0, 1, 2}}};
  b3d::Node plain = Strip("plain", 3, 0);  // no colours: the last ones read carry over
  plain.tris = {{-1, {0, 1, 2}}};
  m.root.children.push_back(plain);
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(CountChildren(mesh), 1);
  auto child = std::static_pointer_cast<TMesh>(GetChild(mesh, 1));
  for (const MeshRef& e : {mesh, child}) {
    SurfaceRef s = GetSurface(e, 1);
    ASSERT_TRUE(s);
    // Colour channels are scaled to 0-255: 0.5 gives 127.5, 0.25 gives 63.75 and 1 gives 255,
    // while alpha stays 0.5. The same four values are expected on the child's surface.
    EXPECT_NEAR(s->VertexRed(1), 127.5f, 1e-3) << e->name;
    EXPECT_NEAR(s->VertexGreen(1), 63.75f, 1e-3) << e->name;
    EXPECT_NEAR(s->VertexBlue(1), 255.0f, 1e-3) << e->name;
    EXPECT_FLOAT_EQ(s->VertexAlpha(1), 0.5f) << e->name;
  }
}

TEST_F(LoaderTest, TextureCoordinateSetsZeroAndOneAreKeptAndFurtherComponentsSkipped) {
  b3d::Model m;
  m.root = Strip("uv", 3);
  // With three sets of four components, the loader must read past sets × components = 12 floats
  // per vertex. Set 2 is skipped whole, along with the extra components of sets 0 and 1.
  m.root.tex_sets = 3;
  m.root.tex_components = 4;  // u, v, w and one more per set: read past, never kept
  for (int i = 0; i < 3; ++i)
    m.root.vertices[size_t(i)].u = 0.25f * i, m.root.vertices[size_t(i)].v = 0.5f;
  m.root.tris = {{-1, {0, 1, 2}}};
  b3d::Node after = Strip("after", 3);  // read in step only if the sets were skipped exactly
  after.tris = {{-1, {0, 1, 2}}};
  m.root.children.push_back(after);
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  SurfaceRef s = GetSurface(mesh, 1);
  // Vertex 2 has u = 0.25 × 2 = 0.5 and v 0.5, expected alike in both kept sets.
  EXPECT_FLOAT_EQ(s->VertexU(2, 0), 0.5f);
  EXPECT_FLOAT_EQ(s->VertexV(2, 0), 0.5f);
  EXPECT_FLOAT_EQ(s->VertexU(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(s->VertexV(2, 1), 0.5f);
  ASSERT_EQ(CountChildren(mesh), 1);
  // If the skip were off by even one float, the child would be misnamed or missing; its vertex 2
  // must still sit at x 2.
  EXPECT_EQ(EntityName(GetChild(mesh, 1)), "after");
  EXPECT_FLOAT_EQ(GetSurface(std::static_pointer_cast<TMesh>(GetChild(mesh, 1)), 1)->VertexX(2),
                  2.0f);
}

// ---- nodes ----

TEST_F(LoaderTest, NodeFollowedByNodeBecomesAnEmptyMeshNamedAfterIt) {
  b3d::Model m;
  // A root node with no mesh chunk, placed at x 10, that holds one mesh node.
  m.root.name = "Outer";
  m.root.px = 10;
  b3d::Node inner = Strip("Inner", 3);
  inner.tris = {{-1, {0, 1, 2}}};
  inner.px = 1;
  inner.py = 2;
  inner.pz = 3;
  m.root.children.push_back(inner);
  MeshRef root = LoadAnimMesh(Save(m));
  ASSERT_TRUE(root);
  EXPECT_EQ(EntityName(root), "Outer");
  EXPECT_EQ(EntityClass(root), "Mesh");
  EXPECT_EQ(CountSurfaces(root), 0);
  ASSERT_EQ(CountChildren(root), 1);
  EntityRef child = GetChild(root, 1);
  EXPECT_EQ(EntityName(child), "Inner");
  EXPECT_EQ(CountSurfaces(std::static_pointer_cast<TMesh>(child)), 1);
  // Positions as the file gives them (z stored negated), the child's matrix the world one.
  EXPECT_FLOAT_EQ(child->pz, -3.0f);
  // The global position adds the parent's x, 10 + 1 = 11, with y 2 and z 3 as written.
  EXPECT_FLOAT_EQ(EntityX(child, 1), 11.0f);
  EXPECT_FLOAT_EQ(EntityY(child, 1), 2.0f);
  EXPECT_FLOAT_EQ(EntityZ(child, 1), 3.0f);
  // Only the two nodes make entities; the loader adds nothing else to the world.
  EXPECT_EQ(EntityCount(), 2u);
}

// The matrix a loaded node gets from its quaternion is the one the engine builds from the node's
// own position, angles and scale, so moving the entity later does not make it jump.
TEST_F(LoaderTest, NodeMatrixAgreesWithTheAnglesItWasGiven) {
  struct Rotation {
    float w, x, y, z;
  };
  // h = √0.5. A quaternion with w = h and one axis at h is a quarter turn about that axis, so the
  // first three cases turn 90° about y, x and z. The last two cases are general rotations and are
  // normalised before writing.
  const float h = std::sqrt(0.5f);
  for (const Rotation r : {Rotation{h, 0, h, 0}, Rotation{h, h, 0, 0}, Rotation{h, 0, 0, h},
                           Rotation{0.8f, 0.2f, 0.4f, 0.4f}, Rotation{0.9f, 0.1f, -0.3f, 0.3f}}) {
    RestoreStartValues();
    b3d::Model m;
    m.root = Strip("node", 3);
    m.root.tris = {{-1, {0, 1, 2}}};
    const float n = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    m.root.qw = r.w / n, m.root.qx = r.x / n, m.root.qy = r.y / n, m.root.qz = r.z / n;
    m.root.px = 1, m.root.py = -2, m.root.pz = 3;
    m.root.sx = 2, m.root.sy = 3, m.root.sz = 4;
    MeshRef mesh = LoadAnimMesh(Save(m));
    ASSERT_TRUE(mesh);
    // The quaternion comes back as written, so the matrix check below compares the loader's
    // construction with the engine's own.
    EXPECT_FLOAT_EQ(mesh->qw, m.root.qw);
    EXPECT_FLOAT_EQ(mesh->qz, m.root.qz);
    // Rebuilds the same pose through the engine's own calls, from the position and angles the mesh
    // reports and the scale written into the file (2, 3, 4).
    auto pivot = CreatePivot();
    PositionEntity(pivot, EntityX(mesh), EntityY(mesh), EntityZ(mesh));
    RotateEntity(pivot, EntityPitch(mesh), EntityYaw(mesh), EntityRoll(mesh));
    ScaleEntity(pivot, 2, 3, 4);
    // Rows 0 to 3 and columns 0 to 2 are compared, within 1e-4 to allow for the float error of
    // going through angles.
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(mesh->mat.grid[i][j], pivot->mat.grid[i][j], 1e-4)
            << "element " << i << "," << j << " of rotation " << r.w << " " << r.x << " " << r.y
            << " " << r.z;
      }
    }
  }
}

TEST_F(LoaderTest, FurtherTopLevelNodesAndDeepNestingStayInsideTheRootsHierarchy) {
  // Two top-level nodes one after the other.
  b3d::ChunkWriter w;
  // A header with version 1, then two NODE chunks at the top level. Each holds a child NODE with
  // an ANIM chunk of flags 0, 0 frames and 30 frames per second.
  w.Begin("BB3D");
  w.Int(1);
  for (const char* name : {"first", "second"}) {
    w.Begin("NODE");
    w.String(name);
    // The ten floats of a node's transform: position 0, 0, 0, scale 1, 1, 1, and the identity
    // rotation 1, 0, 0, 0 with w first.
    for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) w.Float(f);
    w.Begin("NODE");
    w.String(std::string(name) + "-child");
    for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) w.Float(f);
    w.Begin("ANIM");
    w.Int(0);
    w.Int(0);
    w.Float(30);
    w.End();
    w.End();
    w.End();
  }
  w.End();
  MeshRef root = LoadAnimMesh(SaveBytes(w.Bytes()));
  ASSERT_TRUE(root);
  // The first top-level node becomes the returned root, and the second node's child is expected
  // below it.
  EXPECT_EQ(EntityName(root), "first");
  // Every entity made is reachable from the root: freeing it empties the world.
  EXPECT_EQ(size_t(TEntity::CountAllChildren(root)) + 1, EntityCount());
  EXPECT_NE(root->FindChild("second-child"), nullptr);
  FreeEntity(root);
  EXPECT_EQ(EntityCount(), 0u);

  // 150 nested nodes: the levels beyond the node table are flattened, nothing is lost.
  b3d::Model deep;
  // Builds n0 to n149, each the only child of the one before, with a mesh leaf at the bottom: 151
  // levels in the file.
  b3d::Node* at = &deep.root;
  for (int i = 0; i < 150; ++i) {
    at->name = "n" + std::to_string(i);
    at->children.emplace_back();
    at = &at->children.back();
  }
  *at = Strip("leaf", 3);
  at->tris = {{-1, {0, 1, 2}}};
  root = LoadAnimMesh(Save(deep));
  ASSERT_TRUE(root);
  EXPECT_EQ(size_t(TEntity::CountAllChildren(root)) + 1, EntityCount());
  ASSERT_NE(root->FindChild("leaf"), nullptr);
  int depth = 0;
  // The depth counts the leaf and every ancestor up to the root, so 151 would mean no flattening.
  // A depth of 99 or 100 means the extra levels were merged while the leaf and every entity stayed
  // reachable.
  for (EntityRef e = root->FindChild("leaf"); e; e = GetParent(e)) ++depth;
  EXPECT_LE(depth, 100);
  EXPECT_GE(depth, 99);
}

// ---- textures and brushes without a window: the textures are Null, everything else loads ----

TEST_F(LoaderTest, BrushesTakeTheirValuesAndEightTextureSlotsAtMost) {
  b3d::Model m;
  b3d::Brush brush = Coloured("shiny", 0.5f, 0.25f, 0.75f);
  brush.a = 0.5f;
  brush.shininess = 0.3f;
  brush.blend = 3;
  brush.fx = 16;
  brush.textures = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // ten slots named
  m.brushes = {brush};
  m.root = Strip("painted", 3);
  m.root.mesh_brush = 0;
  m.root.tris = {{0, {0, 1, 2}}};
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  const TBrush& b = *GetSurface(mesh, 1)->brush;
  EXPECT_EQ(b.name, "shiny");
  EXPECT_FLOAT_EQ(b.red, 0.5f);  // 0-1 as in the file
  EXPECT_FLOAT_EQ(b.blue, 0.75f);
  EXPECT_FLOAT_EQ(b.alpha, 0.5f);
  EXPECT_FLOAT_EQ(b.shine, 0.3f);
  EXPECT_EQ(b.blend, 3);
  EXPECT_EQ(b.fx, 16);
  // The file names ten texture ids, but the brush records at most eight slots.
  EXPECT_EQ(b.no_texs, 8);
  EXPECT_FLOAT_EQ(mesh->brush->green, 0.25f);  // the mesh brush id paints the entity
}

// ---- bones and keys ----

// A mesh of three vertices with an animation of `frames` frames and the given bone children.
b3d::Model Skinned(int frames, std::vector<b3d::Node> bones) {
  // Mesh of three vertices with an animation of the given number of frames. The bones are added as
  // its child nodes.
  b3d::Model m;
  m.root = Strip("skin", 3);
  m.root.tris = {{-1, {0, 1, 2}}};
  m.root.has_anim = true;
  m.root.frames = frames;
  m.root.children = std::move(bones);
  return m;
}

// Bone node whose weights are (vertex id, weight) pairs; position and rotation keep their
// defaults.
b3d::Node Bone(const std::string& name, std::vector<std::pair<int, float>> weights = {}) {
  b3d::Node n;
  n.name = name;
  n.is_bone = true;
  n.weights = std::move(weights);
  return n;
}

TEST_F(LoaderTest, FourWeightSlotsKeepTheLargestInDescendingOrder) {
  std::vector<b3d::Node> bones;
  int i = 0;
  // Bones b1 to b5 weight vertex 0 with 0.2, 0.5, 0.5, 0.1 and 0.3 in turn.
  for (float w : {0.2f, 0.5f, 0.5f, 0.1f, 0.3f})
    bones.push_back(Bone("b" + std::to_string(++i), {{0, w}}));
  MeshRef mesh = LoadAnimMesh(Save(Skinned(10, bones)));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->anim, 1);
  EXPECT_EQ(mesh->anim_seqs_first[0], 0);
  // One sequence, spanning frames 0 to 10, for a 10-frame animation.
  EXPECT_EQ(mesh->anim_seqs_last[0], 10);
  ASSERT_EQ(mesh->bones.size(), 5u);
  EXPECT_EQ(mesh->no_bones, 5);
  for (size_t b = 0; b < 5; ++b) EXPECT_EQ(mesh->bones[b]->name, "b" + std::to_string(b + 1));
  // The skinned copy of the surface lives in anim_surf_list, with the same three vertices.
  ASSERT_EQ(mesh->anim_surf_list->Count(), 1u);
  const TSurface& a = *mesh->anim_surf_list->First();
  EXPECT_EQ(a.no_verts, 3);
  EXPECT_EQ(a.Skin().size(), 4u);
  // Sorted in descending order, the weights are b2 0.5, b3 0.5, b5 0.3 and b1 0.2; b4's 0.1 comes
  // fifth and is dropped. Bone numbers start at 1, the tie keeps file order, and 0 is left to mean
  // no bone.
  EXPECT_EQ(a.Skin()[0].bone[0], 2);
  EXPECT_EQ(a.Skin()[0].bone[1], 3);
  EXPECT_EQ(a.Skin()[0].bone[2], 5);
  EXPECT_EQ(a.Skin()[0].bone[3], 1);
  EXPECT_FLOAT_EQ(a.Skin()[0].weight[0], 0.5f);
  EXPECT_FLOAT_EQ(a.Skin()[0].weight[1], 0.5f);
  EXPECT_FLOAT_EQ(a.Skin()[0].weight[2], 0.3f);
  EXPECT_FLOAT_EQ(a.Skin()[0].weight[3], 0.2f);
  EXPECT_EQ(a.Skin()[1].bone[0], 0);  // untouched vertices have no bone
  EXPECT_FLOAT_EQ(a.VertexX(2), 2.0f);
}

TEST_F(LoaderTest, KeysOfOneFrameAddUpTheirFlagsAndStoreTheEngineForm) {
  b3d::Node bone = Bone("arm");
  b3d::Key pos;
  pos.frame = 3;
  pos.has_pos = true;
  pos.px = 1, pos.py = 2, pos.pz = 3;
  b3d::Key rot;
  rot.frame = 3;
  rot.has_rot = true;
  rot.qw = 0.5f, rot.qx = 0.1f, rot.qy = 0.2f, rot.qz = 0.3f;
  // Two keys on frame 3, one with a position and one with a rotation, which must combine on the
  // same frame.
  bone.keys = {pos, rot};
  bone.px = 4;
  bone.pz = 5;
  MeshRef mesh = LoadAnimMesh(Save(Skinned(10, {bone})));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->bones.size(), 1u);
  const TBone& b = *mesh->bones[0];
  ASSERT_TRUE(b.keys);
  // The track holds frames + 1 entries, indices 0 to 10. Frame 3 gets flags 1 for position plus 4
  // for rotation, giving 5; frames without keys keep 0.
  EXPECT_EQ(b.keys->frames, 10);
  EXPECT_EQ(b.keys->flags.size(), 11u);
  EXPECT_EQ(b.keys->qz.size(), 11u);
  EXPECT_EQ(b.keys->flags[3], 5);
  EXPECT_EQ(b.keys->flags[2], 0);
  // Values are stored in the engine's form. z is negated (3 becomes -3), and so are the rotation's
  // w and z (0.5 becomes -0.5, 0.3 becomes -0.3), while x is kept.
  EXPECT_FLOAT_EQ(b.keys->px[3], 1.0f);
  EXPECT_FLOAT_EQ(b.keys->pz[3], -3.0f);
  EXPECT_FLOAT_EQ(b.keys->qw[3], -0.5f);
  EXPECT_FLOAT_EQ(b.keys->qx[3], 0.1f);
  EXPECT_FLOAT_EQ(b.keys->qz[3], -0.3f);
  // Rest pose as the node gives it; the bind matrix's inverse undoes the bind matrix.
  EXPECT_FLOAT_EQ(b.n_px, 4.0f);
  EXPECT_FLOAT_EQ(b.n_pz, -5.0f);
  // n_pz is -5 for the node's z of 5, and with no rotation written n_qw is 1.
  EXPECT_FLOAT_EQ(b.n_qw, 1.0f);
  EXPECT_EQ(EntityClass(mesh->bones[0]), "Bone");
  ASSERT_TRUE(b.inv_mat);
  // mat multiplied by inv_mat must give the identity in the compared 4×3 part, within 1e-6.
  TMatrix product = b.mat.Copy();
  product.Multiply(*b.inv_mat);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product.grid[i][j], i == j ? 1.0f : 0.0f, 1e-6);
  }
  EXPECT_EQ(GetParent(mesh->bones[0]), mesh);
}

TEST_F(LoaderTest, BoneMatricesAccumulateThroughBonesOnly) {
  b3d::Node upper = Bone("upper");
  upper.py = 2;
  b3d::Node lower = Bone("lower");
  lower.py = 1;
  // lower (y 1) is a bone child of the skin and holds upper (y 2), so the chain is skin, then
  // lower, then upper.
  lower.children.push_back(upper);
  b3d::Model m = Skinned(5, {lower});
  m.root.px = 100;  // the mesh's own placement is not part of a bone's matrix
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->bones.size(), 2u);
  // Translations sit in row 3 of grid. lower's translation is (0, 1), and upper's adds the two, 1
  // + 2 = 3, with the inverse undoing it as -3. Neither includes the skin's x of 100.
  EXPECT_FLOAT_EQ(mesh->bones[0]->mat.grid[3][0], 0.0f);
  EXPECT_FLOAT_EQ(mesh->bones[0]->mat.grid[3][1], 1.0f);
  EXPECT_FLOAT_EQ(mesh->bones[1]->mat.grid[3][1], 3.0f);
  EXPECT_FLOAT_EQ(mesh->bones[1]->inv_mat->grid[3][1], -3.0f);
  // bones lists lower before upper, in the order they were read.
  EXPECT_EQ(GetParent(mesh->bones[1]), mesh->bones[0]);
}

TEST_F(LoaderTest, SampleModelLoadsWithItsSkeletonAndSequence) {
  ASSERT_TRUE(b3d::SaveSample(dir_.File("sample.b3d")));
  MeshRef mesh = LoadAnimMesh(dir_.File("sample.b3d"));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(EntityName(mesh), "Column");
  // Counts of the sample model as the writer builds it: 45 vertices, 64 triangles, a sequence
  // ending at frame 60 and two bones, the second named Upper.
  EXPECT_EQ(CountVertices(mesh), 45);
  EXPECT_EQ(CountTriangles(mesh), 64);
  EXPECT_EQ(mesh->anim_seqs_last[0], 60);
  ASSERT_EQ(mesh->bones.size(), 2u);
  EXPECT_EQ(mesh->bones[1]->name, "Upper");
  const TSurface& a = *mesh->anim_surf_list->First();
  // The middle ring is shared half and half.
  EXPECT_EQ(a.Skin()[18].bone[0], 1);
  EXPECT_EQ(a.Skin()[18].bone[1], 2);
  EXPECT_FLOAT_EQ(a.Skin()[18].weight[1], 0.5f);
  // Vertex 44 is expected on bone 2 first, and Upper's track has flags 5 at frame 15, position
  // plus rotation.
  EXPECT_EQ(a.Skin()[44].bone[0], 2);
  EXPECT_EQ(mesh->bones[1]->keys->flags[15], 5);
}

// The first node makes no entity (keys follow it, and it has no bone), so its children arrive with
// no node to hang from: they go under the root, the first entity made, and a bone among them stays
// whole in its mesh's bone array.
TEST_F(LoaderTest, NodesWithoutAParentEntityGoUnderTheRootAndKeepTheirBones) {
  b3d::Model m;
  m.root.name = "keys-only";
  b3d::Key key;
  key.has_pos = true;
  m.root.keys = {key};
  b3d::Node skin = Strip("skin", 3);
  skin.tris = {{-1, {0, 1, 2}}};
  skin.has_anim = true;
  skin.frames = 4;
  // The bone fully weights vertex 1 and moves to x 7 at frame 2, inside the skin's four frames.
  b3d::Node bone = Bone("bone", {{1, 1.0f}});
  b3d::Key moved;
  moved.frame = 2;
  moved.has_pos = true;
  moved.px = 7;
  bone.keys = {moved};
  m.root.children = {skin, bone};
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(EntityName(mesh), "skin");
  ASSERT_EQ(mesh->bones.size(), 1u);
  const BoneRef& b = mesh->bones[0];
  EXPECT_FALSE(b->Freed());
  EXPECT_EQ(GetParent(b), mesh);
  ASSERT_TRUE(b->keys);
  // x is not negated in the engine form, so the key's 7 comes back as 7.
  EXPECT_FLOAT_EQ(b->keys->px[2], 7.0f);
  EXPECT_EQ(size_t(TEntity::CountAllChildren(mesh)) + 1, EntityCount());
}

// ---- names, versions and errors ----

TEST_F(LoaderTest, A3dsNameLoadsTheB3dAndAMissingFileGivesACubeWithoutParent) {
  b3d::Model m;
  m.root = Strip("found", 3);
  m.root.tris = {{-1, {0, 1, 2}}};
  Save(m, "thing.b3d");
  auto parent = CreatePivot();
  // The .3ds name is asked for, but only thing.b3d exists; the load finds that file and keeps the
  // given parent.
  MeshRef mesh = LoadAnimMesh(dir_.File("thing.3ds"), parent);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(EntityName(mesh), "found");
  EXPECT_EQ(GetParent(mesh), parent);

  // A missing file gives a cube of 24 vertices. LoadAnimMesh leaves its cube without a parent,
  // while LoadMesh gives its cube the parent.
  MeshRef cube = LoadAnimMesh(dir_.File("missing.b3d"), parent);
  ASSERT_TRUE(cube);
  EXPECT_EQ(CountVertices(cube), 24);
  EXPECT_EQ(GetParent(cube), nullptr);
  MeshRef static_cube = LoadMesh(dir_.File("missing.3ds"), parent);
  ASSERT_TRUE(static_cube);
  EXPECT_EQ(CountVertices(static_cube), 24);
  EXPECT_EQ(GetParent(static_cube), parent);
}

TEST_F(LoaderTest, VersionsUpTo99AreAcceptedAndErrorsCarryTheirExactTextAndRestoreTheFolder) {
  // Versions 1 and 99 load, and so does -3; the version 100 file below is the one expected to
  // fail.
  for (int version : {1, 99, -3}) {
    b3d::Model m;
    m.version = version;
    m.root = Strip("v", 3);
    m.root.tris = {{-1, {0, 1, 2}}};
    EXPECT_TRUE(LoadAnimMesh(Save(m))) << version;
  }
  std::filesystem::create_directory(dir_.path() / "sub");
  b3d::Model too_new;
  too_new.version = 100;
  too_new.root = Strip("v", 3);
  const std::string too_new_path = Save(too_new, "sub/new.b3d");
  std::vector<uint8_t> not_b3d = b3d::Write(too_new);
  // Overwrites the first byte of the BB3D tag, so the header is not recognised.
  not_b3d[0] = 'X';
  const std::string not_b3d_path = SaveBytes(not_b3d, "sub/bad.b3d");
  // A zero-length file must give the same message as a wrong tag.
  const std::string empty_path = SaveBytes({}, "sub/empty.b3d");

  struct Case {
    std::string file;
    const char* message;
    bool missing;  // LoadMesh makes a cube for a missing file rather than raising
  };
  const Case cases[] = {
      {too_new_path, "Invalid b3d file version", false},
      {not_b3d_path, "Invalid b3d file", false},
      {empty_path, "Invalid b3d file", false},
      {dir_.File("sub"), "File not found", false},  // a folder exists but holds no model
      {dir_.File("sub/none.b3d"), "File not found", true},
  };
  // Every failing load must leave the current folder and the entity count as they were.
  const std::string before = platform::CurrentDir();
  const size_t entities = EntityCount();
  for (const Case& c : cases) {
    // Each case goes through LoadMesh and through LoadAnimB3D directly. LoadAnimMesh is not used
    // because, for a missing file, it returns a cube instead of raising.
    for (int through_load_mesh = 0; through_load_mesh < 2; ++through_load_mesh) {
      if (through_load_mesh && c.missing) continue;
      try {
        if (through_load_mesh) {
          LoadMesh(c.file);
        } else {
          TModel::LoadAnimB3D(c.file);
        }
        // Reached only when no ModelError was raised.
        ADD_FAILURE() << c.file << " loaded";
      } catch (const ModelError& e) {
        EXPECT_STREQ(e.what(), c.message) << c.file;
      }
      EXPECT_EQ(platform::CurrentDir(), before) << c.file;
    }
  }
  EXPECT_EQ(EntityCount(), entities);
}

// ---- LoadMesh ----

TEST_F(LoaderTest, LoadMeshCollapsesTheHierarchyIntoOneStaticMeshAndFreesIt) {
  ASSERT_TRUE(b3d::SaveSample(dir_.File("sample.b3d")));
  // The capped model is built from the sample in memory, plus a three-vertex cap child at y 5.
  b3d::Model m = b3d::SampleModel();
  b3d::Node cap = Strip("cap", 3);
  cap.tris = {{0, {0, 1, 2}}};  // painted like the column: joins its surface
  cap.py = 5;
  m.root.children.push_back(cap);
  auto parent = CreatePivot();
  PositionEntity(parent, 0, 10, 0);
  MeshRef mesh = LoadMesh(Save(m, "capped.b3d"), parent);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(EntityClass(mesh), "Mesh");
  EXPECT_EQ(GetParent(mesh), parent);
  // No animation, bones, skinned surfaces or children survive the collapse.
  EXPECT_EQ(mesh->anim, 0);
  EXPECT_TRUE(mesh->bones.empty());
  EXPECT_TRUE(mesh->anim_surf_list->IsEmpty());
  EXPECT_EQ(CountChildren(mesh), 0);
  EXPECT_EQ(CountSurfaces(mesh), 1);
  // 45 sample vertices plus the cap's 3 share one surface. Cap vertex 1 has y 1, lands at index
  // 46, and reads 1 + 5 = 6 once its node's offset is applied.
  EXPECT_EQ(CountVertices(mesh), 48);
  // The cap's vertices in the model's space: moved up by its node.
  SurfaceRef s = GetSurface(mesh, 1);
  EXPECT_FLOAT_EQ(s->VertexY(46), 6.0f);
  // The result itself sits at the parent's y of 10.
  EXPECT_FLOAT_EQ(EntityY(mesh, 1), 10.0f);
  // Only the pivot and the result are left in the world.
  EXPECT_EQ(EntityCount(), 2u);
}

// ---- hostile files ----

// The header and one root mesh node whose contents the case writes.
std::vector<uint8_t> HandMade(const std::function<void(b3d::ChunkWriter&)>& body,
                              const std::function<void(b3d::ChunkWriter&)>& before = nullptr) {
  // A BB3D tag with version 1, then any chunks the case writes before the root, such as a BRUS
  // table. The body goes inside a root NODE with the identity transform, and each Begin is closed
  // by its End.
  b3d::ChunkWriter w;
  w.Begin("BB3D");
  w.Int(1);
  if (before) before(w);
  w.Begin("NODE");
  w.String("root");
  for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) w.Float(f);
  body(w);
  w.End();
  w.End();
  return w.Bytes();
}

void Vrts(b3d::ChunkWriter& w, int count, int flags = 0, int sets = 0, int components = 0) {
  // Writes the header ints as given but only three floats per vertex, with vertex i at (i, i, i).
  // Nonzero flags, sets or components therefore make the chunk claim more data than it holds.
  w.Begin("VRTS");
  w.Int(flags);
  w.Int(sets);
  w.Int(components);
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) w.Float(float(i));
  }
  w.End();
}

void Tris(b3d::ChunkWriter& w, int brush, std::initializer_list<int> corners) {
  // Brush id, then the corners as written, three per triangle, with no check of their range.
  w.Begin("TRIS");
  w.Int(brush);
  for (int c : corners) w.Int(c);
  w.End();
}

TEST_F(LoaderTest, HostileFilesLoadWhatIsValidWithoutFault) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Checks on the result, when the file loads.
    std::function<void(const MeshRef&)> check;
  };
  // Wraps the case's chunks in a MESH chunk with brush id -1, inside the root node.
  const auto mesh_with = [](std::function<void(b3d::ChunkWriter&)> inside) {
    return [inside](b3d::ChunkWriter& w) {
      w.Begin("MESH");
      w.Int(-1);
      inside(w);
      w.End();
    };
  };
  std::vector<Case> cases;
  cases.push_back({"triangle corners outside the vertex chunk",
                   HandMade(mesh_with([](b3d::ChunkWriter& w) {
                     Vrts(w, 3);
                     // Four triangles. (0, 1, 2) is valid, while (0, 1, 3), (-1, 0, 1) and (2, 1,
                     // 1000000) each name a corner outside the three vertices and are dropped,
                     // leaving one.
                     Tris(w, -1, {0, 1, 2, 0, 1, 3, -1, 0, 1, 2, 1, 1000000});
                   })),
                   [](const MeshRef& m) { EXPECT_EQ(CountTriangles(m), 1); }});
  cases.push_back({"brush and texture ids beyond their tables",
                   HandMade(mesh_with([](b3d::ChunkWriter& w) {
                              Vrts(w, 3);
                              // Triangles on brushes 7 and -5, neither of them in the one-entry
                              // table. Both still load, in two separate surfaces.
                              Tris(w, 7, {0, 1, 2});
                              Tris(w, -5, {0, 1, 2});
                            }),
                            [](b3d::ChunkWriter& w) {
                              // A BRUS chunk with two texture slots per brush and one brush, b:
                              // colour 1, 1, 1, alpha 1, shininess 0, blend 1 and fx 0, then
                              // texture ids 5 and -7.
                              w.Begin("BRUS");
                              w.Int(2);
                              w.String("b");
                              for (float f : {1.f, 1.f, 1.f, 1.f, 0.f}) w.Float(f);
                              w.Int(1);
                              w.Int(0);
                              w.Int(5);  // no such texture
                              w.Int(-7);
                              w.End();
                            }),
                   [](const MeshRef& m) { EXPECT_EQ(CountSurfaces(m), 2); }});
  cases.push_back({"brush texture count far beyond the file",
                   HandMade(mesh_with([](b3d::ChunkWriter& w) {
                              Vrts(w, 3);
                              Tris(w, 0, {0, 1, 2});
                            }),
                            [](b3d::ChunkWriter& w) {
                              w.Begin("BRUS");
                              // Claims 0x7fffffff texture slots per brush, far more than the chunk
                              // holds; the brush's one triangle must still load.
                              w.Int(0x7fffffff);
                              w.String("b");
                              w.End();
                            }),
                   [](const MeshRef& m) { EXPECT_EQ(CountTriangles(m), 1); }});
  cases.push_back({"texture-coordinate counts far beyond the file",
                   HandMade(mesh_with([](b3d::ChunkWriter& w) {
                     w.Begin("VRTS");
                     // Flags 3, with set and component counts of 0x7fffffff whose product far
                     // exceeds the 30 floats present. The vertices, and with them the triangle,
                     // are expected to be dropped.
                     w.Int(3);
                     w.Int(0x7fffffff);
                     w.Int(0x7fffffff);
                     for (int i = 0; i < 30; ++i) w.Float(1);
                     w.End();
                     Tris(w, -1, {0, 1, 2});
                   })),
                   [](const MeshRef& m) { EXPECT_EQ(CountTriangles(m), 0); }});
  cases.push_back({"a texture-coordinate set count without components",
                   HandMade(mesh_with([](b3d::ChunkWriter& w) {
                     // A huge set count times zero components is zero extra floats per vertex, so
                     // the three vertices are read and the triangle loads.
                     Vrts(w, 3, 0, 0x7fffffff, 0);
                     Tris(w, -1, {0, 1, 2});
                   })),
                   [](const MeshRef& m) { EXPECT_EQ(CountTriangles(m), 1); }});
  cases.push_back({"chunk lengths that do not fit",
                   [] {
                     b3d::ChunkWriter w;
                     w.Begin("BB3D");
                     w.Int(1);
                     // Each top-level NODE carries a raw length of 0x7fffffff, -1000, 0 or 3, none
                     // of which agrees with the bytes that follow. Each node still holds a name, a
                     // transform and a mesh, and the check only asks that whatever loads hangs
                     // below the root.
                     for (int32_t length : {0x7fffffff, -1000, 0, 3}) {
                       w.Raw("NODE", 4);
                       w.Int(length);
                       w.String("n");
                       for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
                         w.Float(f);
                       w.Begin("MESH");
                       w.Int(-1);
                       Vrts(w, 3);
                       Tris(w, -1, {0, 1, 2});
                       w.End();
                     }
                     w.End();
                     return w.Bytes();
                   }(),
                   [](const MeshRef& m) {
                     EXPECT_EQ(size_t(TEntity::CountAllChildren(m)) + 1, EntityCount());
                   }});
  cases.push_back({"bone vertex ids and key frames outside their ranges, NaN weights",
                   HandMade([](b3d::ChunkWriter& w) {
                     w.Begin("MESH");
                     w.Int(-1);
                     Vrts(w, 3);
                     Tris(w, -1, {0, 1, 2});
                     w.End();
                     // An animation of 10 frames at 30 per second on the root, followed by a bone
                     // child.
                     w.Begin("ANIM");
                     w.Int(0);
                     w.Int(10);
                     w.Float(30);
                     w.End();
                     w.Begin("NODE");
                     w.String("bone");
                     for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) w.Float(f);
                     w.Begin("BONE");
                     // Weights of 0.5 for vertex ids -5, 3, 1000000 and 1, then a NaN weight for
                     // vertex 2. Only vertex 1 is both in range and finitely weighted, so only it
                     // is expected to carry bone 1.
                     for (int id : {-5, 3, 1000000, 1}) {
                       w.Int(id);
                       w.Float(0.5f);
                     }
                     w.Int(2);
                     w.Float(kNaN);
                     w.End();
                     w.Begin("KEYS");
                     // Keys with flags 1, position only, at frames -1, 11, 0x7fffffff and 10, each
                     // moving to (1, 2, 3).
                     w.Int(1);
                     for (int frame : {-1, 11, 0x7fffffff, 10}) {
                       w.Int(frame);
                       w.Float(1);
                       w.Float(2);
                       w.Float(3);
                     }
                     w.End();
                     w.End();
                   }),
                   [](const MeshRef& m) {
                     ASSERT_EQ(m->bones.size(), 1u);
                     const TSurface& a = *m->anim_surf_list->First();
                     EXPECT_EQ(a.Skin()[1].bone[0], 1);
                     EXPECT_EQ(a.Skin()[0].bone[0], 0);
                     EXPECT_EQ(a.Skin()[2].bone[0], 0);
                     // Frame 11 of 10 is kept (the track grows to it); -1 and 2^31 - 1 are not.
                     ASSERT_EQ(m->bones[0]->keys->flags.size(), 12u);
                     EXPECT_EQ(m->bones[0]->keys->flags[10], 1);
                     EXPECT_EQ(m->bones[0]->keys->flags[11], 1);
                   }});
  cases.push_back({"NaN and huge numbers everywhere", HandMade(mesh_with([](b3d::ChunkWriter& w) {
                     // Flags 3 with one set of two components: 3 position, 3 normal, 4 colour and
                     // 2 coordinate floats make 12 values per vertex. Every value is NaN, infinite
                     // or near the float limit, yet the triangle is still expected.
                     w.Begin("VRTS");
                     w.Int(3);
                     w.Int(1);
                     w.Int(2);
                     for (int i = 0; i < 3; ++i) {
                       for (float f : {kNaN, kInf, -3e38f, kNaN, kInf, 1e30f, kNaN, -kInf, 3e38f,
                                       kNaN, kInf, kNaN}) {
                         w.Float(f);
                       }
                     }
                     w.End();
                     Tris(w, -1, {0, 1, 2});
                   })),
                   [](const MeshRef& m) { EXPECT_EQ(CountTriangles(m), 1); }});
  cases.push_back({"a frame count no memory could hold", HandMade([](b3d::ChunkWriter& w) {
                     // 0x7ffffffe frames would mean tracks of 2^31 - 1 entries for the bone below.
                     // The case has no check, so either a load or the invalid-file error passes,
                     // but the run must not fault.
                     w.Begin("ANIM");
                     w.Int(0);
                     w.Int(0x7ffffffe);
                     w.Float(30);
                     w.End();
                     w.Begin("NODE");
                     w.String("bone");
                     for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) w.Float(f);
                     w.Begin("BONE");
                     w.End();
                     w.End();
                   }),
                   nullptr});
  cases.push_back({"keys and weights with no bone or mesh to take them",
                   [] {
                     b3d::ChunkWriter w;
                     w.Begin("BB3D");
                     w.Int(1);
                     // Chunks at the top level with no NODE at all: KEYS with flags 7, a BONE and
                     // a TRIS with nothing to attach to, and an empty ANIM. No entity may be left
                     // behind.
                     w.Begin("KEYS");
                     w.Int(7);
                     w.Int(0);
                     for (int i = 0; i < 10; ++i) w.Float(1);
                     w.End();
                     w.Begin("BONE");
                     w.Int(0);
                     w.Float(1);
                     w.End();
                     w.Begin("TRIS");
                     w.Int(0);
                     w.Int(0);
                     w.Int(1);
                     w.Int(2);
                     w.End();
                     w.Begin("ANIM");
                     w.End();
                     w.End();
                     return w.Bytes();
                   }(),
                   nullptr});

  // The sample model cut short at every length.
  const std::vector<uint8_t> sample = b3d::Write(b3d::SampleModel("none.tga"));
  const std::string before = platform::CurrentDir();
  testing::LogCapture log;  // every skipped entry is reported; the lines are not the point here
  for (size_t cut = 0; cut < sample.size(); ++cut) {
    const std::string path = SaveBytes({sample.begin(), sample.begin() + std::ptrdiff_t(cut)});
    try {
      MeshRef mesh = LoadAnimMesh(path);
      if (mesh) FreeEntity(mesh);
    } catch (const ModelError& e) {
      EXPECT_STREQ(e.what(), "Invalid b3d file") << "cut at " << cut;
      // The header is 12 bytes (tag, length and version), so only cuts inside it may raise; any
      // longer cut loads what it can.
      EXPECT_LT(cut, 12u);
    }
    // A partial load must be freed whole, leaving nothing in the world.
    ASSERT_EQ(EntityCount(), 0u) << "cut at " << cut;
  }

  for (const Case& c : cases) {
    for (int collapse = 0; collapse < 2; ++collapse) {
      SCOPED_TRACE(std::string(c.what) + (collapse ? " (LoadMesh)" : " (LoadAnimMesh)"));
      const std::string path = SaveBytes(c.bytes, "hostile.b3d");
      try {
        MeshRef mesh = collapse ? LoadMesh(path) : LoadAnimMesh(path);
        // Checks run only on the animated load, since LoadMesh collapses the bones and children
        // they inspect. A case with a check must load; a case without one may raise the
        // invalid-file error.
        if (mesh && c.check && !collapse) c.check(mesh);
        if (mesh) FreeEntity(mesh);
      } catch (const ModelError& e) {
        EXPECT_STREQ(e.what(), "Invalid b3d file");
        EXPECT_FALSE(c.check) << "expected to load";
      }
      EXPECT_EQ(platform::CurrentDir(), before);
      EXPECT_EQ(EntityCount(), 0u);
    }
  }
}

// A vertex chunk larger than a surface can address: the triangles go on in a further surface
// instead of wrapping their 16-bit corners, and one that no surface can address is skipped.
TEST_F(LoaderTest, MoreVerticesThanASurfaceAddressesSplitIntoSurfacesNeverWrap) {
  constexpr int kCount = 70000;
  b3d::Model m;
  m.root = Strip("big", kCount);
  // (0, 1, 2) starts the first surface and (69997, 69998, 69999) a second, while (0, 1, 69999) is
  // dropped. (3, 4, 5) opens a third surface at vmin 3 instead of joining an earlier one.
  m.root.tris = {{-1, {0, 1, 2, 69997, 69998, 69999, 0, 1, 69999, 3, 4, 5}}};
  MeshRef mesh = LoadAnimMesh(Save(m));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(CountSurfaces(mesh), 3);
  EXPECT_EQ(CountTriangles(mesh), 3);  // (0, 1, 69999) spans 70,000 vertices
  SurfaceRef first = GetSurface(mesh, 1), second = GetSurface(mesh, 2), third = GetSurface(mesh, 3);
  EXPECT_EQ(first->no_verts, 3);
  EXPECT_EQ(second->vmin, 69997);
  EXPECT_EQ(second->no_verts, 3);
  // The second surface's last corner still reads x 69999 after renumbering from vmin 69997, so no
  // corner wrapped.
  EXPECT_FLOAT_EQ(second->VertexX(second->TriangleVertex(0, 2)), 69999.0f);
  EXPECT_EQ(third->vmin, 3);
  EXPECT_FLOAT_EQ(third->VertexX(third->TriangleVertex(0, 0)), 3.0f);
  // No surface holds more vertices than TSurface::kMaxVertices.
  for (int i = 1; i <= 3; ++i) EXPECT_LE(GetSurface(mesh, i)->no_verts, TSurface::kMaxVertices);
}

}  // namespace
}  // namespace tessel

// ---- textures and drawing, on a real context ----

namespace tessel {
namespace {

// The same temporary-folder helper as LoaderTest, on top of the drawing context GLTest provides.
class LoaderGLTest : public testing::GLTest {
 protected:
  testing::TempDir dir_;
};

// Texture entries keep their blend, coordinate set, position, scale and angle through loading,
// and texture files are found beside the model wherever the program runs from.
TEST_F(LoaderGLTest, TextureEntriesKeepTheirSettingsAndAreFoundBesideTheModel) {
  // The model and its texture go in a models subfolder, which must differ from the current folder,
  // so the texture has to be found beside the model.
  std::filesystem::create_directory(dir_.path() / "models");
  ASSERT_TRUE(b3d::SaveSampleTexture(dir_.File("models/skin.tga")));
  b3d::Model m;
  b3d::Texture tex;
  tex.file = "skin.tga";
  tex.flags = 65545;  // colour + mipmapped, on coordinate set 1
  tex.blend = 3;
  tex.u_pos = 0.25f;
  tex.v_pos = 0.5f;
  tex.u_scale = 2;
  tex.v_scale = 4;
  tex.rotation = 1.5707964f;
  // A second texture whose file is never written.
  b3d::Texture missing;
  missing.file = "absent.tga";
  m.textures = {tex, missing};
  b3d::Brush brush;
  // The brush uses both textures: slot 0 holds the real one and slot 1 the absent one.
  brush.textures = {0, 1};
  m.brushes = {brush};
  m.root = Strip("quad", 3);
  m.root.tris = {{0, {0, 1, 2}}};
  const std::string path = dir_.File("models/textured.b3d");
  ASSERT_TRUE(b3d::Save(m, path));

  const std::string before = platform::CurrentDir();
  ASSERT_NE(before, dir_.File("models"));
  MeshRef mesh = LoadAnimMesh(path);
  EXPECT_EQ(platform::CurrentDir(), before);
  ASSERT_TRUE(mesh);
  const TBrush& b = *GetSurface(mesh, 1)->brush;
  EXPECT_EQ(b.no_texs, 2);
  EXPECT_EQ(b.tex[1], nullptr);  // the missing file leaves its slot empty
  ASSERT_NE(b.tex[0], nullptr);
  const TTexture& t = *b.tex[0];
  // 65545 is 65536 + 9. The texture keeps 9 as its flags, and the 65536 part becomes coordinate
  // set 1.
  EXPECT_EQ(t.flags, 9);
  EXPECT_EQ(t.coords, 1);
  EXPECT_EQ(t.blend, 3);
  EXPECT_FLOAT_EQ(t.u_pos, 0.25f);
  EXPECT_FLOAT_EQ(t.v_pos, 0.5f);
  EXPECT_FLOAT_EQ(t.u_scale, 2.0f);
  EXPECT_FLOAT_EQ(t.v_scale, 4.0f);
  // The written rotation of 1.5707964 is π/2 radians, read back as 90 degrees.
  EXPECT_NEAR(t.angle, 90.0f, 1e-4);
  // 32 is the width of the saved sample texture, and the mipmap flag gives it mip levels.
  EXPECT_EQ(t.TextureWidth(), 32);
  EXPECT_GT(t.CountMipmaps(), 0);
  // Freeing the model leaves its textures loaded.
  FreeEntity(mesh);
  EXPECT_TRUE(TTexture::tex_list.Contains(b.tex[0]));
}

using testing::Near;

// The sample drawn full-bright from in front: its surface shows the chequer of the texture that
// lies beside the model, on the animated original and on a static LoadMesh copy next to it, over
// two frames with the 2D layer in between.
TEST_F(LoaderGLTest, SampleModelIsDrawnWithItsTextureAndSoIsItsStaticCopy) {
  // The sample is saved with column.tga beside it in the same folder.
  ASSERT_TRUE(b3d::SaveSample(dir_.File("column.b3d"), "column.tga"));
  MeshRef animated = LoadAnimMesh(dir_.File("column.b3d"));
  MeshRef still = LoadMesh(dir_.File("column.b3d"));
  ASSERT_TRUE(animated);
  ASSERT_TRUE(still);
  // The static copy stands 2 units to the right of the animated one. Full-bright makes both show
  // their texture colours regardless of lighting.
  PositionEntity(still, 2, 0, 0);
  EntityFX(animated, kFxFullBright);
  EntityFX(still, kFxFullBright);
  CameraRef cam = CreateCamera();
  PositionEntity(cam, 0, 2, -4);
  // A blue clear colour, which is 0x0000FF in the 0xRRGGBB form kClear uses.
  CameraClsColor(cam, 0, 0, 255);

  constexpr uint32_t kLight = 0xF0C828, kDark = 0xA03C1E, kClear = 0x0000FF;
  // A pixel passes when it is within 12 of either chequer colour.
  const auto textured = [&](uint32_t c) { return Near(c, kLight, 12) || Near(c, kDark, 12); };
  // Two frames with the 2D layer drawn between them, so the second render checks that the textures
  // still show after a 2D pass.
  for (int frame = 0; frame < 2; ++frame) {
    RenderWorld();
    // (85, 50) lies on the original's front, (131, 50) on the copy's, (20, 60) on nothing.
    EXPECT_PRED1(textured, Pixel(85, 50)) << "frame " << frame << " " << std::hex << Pixel(85, 50);
    EXPECT_PRED1(textured, Pixel(131, 50))
        << "frame " << frame << " " << std::hex << Pixel(131, 50);
    EXPECT_EQ(Pixel(20, 60), kClear);
    // Up the column the chequer changes colour every eighth of the texture.
    EXPECT_NE(Pixel(85, 50), Pixel(85, 50 + 23)) << "frame " << frame;
    BeginVex2D();
    Text(0, 0, "model");
    EndVex2D();
    platform::Flip(false);
  }
}

}  // namespace
}  // namespace tessel
