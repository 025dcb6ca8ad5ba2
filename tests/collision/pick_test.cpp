// Picking through the commands: how each pick mode is hit, what the registers hold after hits and
// misses, the pick list through copies and frees, the collision tree's life, a brute-force
// comparison with every triangle tested directly, and CameraPick on a real window.
//
// Most scenes are squares facing a viewer who looks along +z: corners (-1, 1), (1, 1), (1, -1),
// (-1, -1) added clockwise as that viewer sees them, so rays along +z hit their front.
#include "engine/collision/pick.h"

#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/collision_geometry.h"
#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

constexpr float kTol = 1e-5f;

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// A surface of `mesh` holding the square from (x0, y0) to (x1, y1) at depth z: triangle 0 is the
// half above the diagonal from the top-left to the bottom-right corner, triangle 1 the half below.
SurfaceRef AddSquare(const MeshRef& mesh, float x0, float y0, float x1, float y1, float z) {
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, x0, y1, z);
  AddVertex(surf, x1, y1, z);
  AddVertex(surf, x1, y0, z);
  AddVertex(surf, x0, y0, z);
  AddTriangle(surf, 0, 1, 2);
  AddTriangle(surf, 0, 2, 3);
  return surf;
}

// A pickable (polygon mode) mesh with the unit square at depth z.
MeshRef Square(float z, const EntityRef& parent = nullptr) {
  MeshRef mesh = CreateMesh(parent);
  AddSquare(mesh, -1, -1, 1, 1, z);
  EntityPickMode(mesh, 2);
  return mesh;
}

// A thin ray along +z through (x, y), from z = -10 to z = 10.
EntityRef RayAlongZ(float x, float y) { return LinePick(x, y, -10, 0, 0, 20); }

struct Registers {
  float x, y, z, nx, ny, nz, time;
  EntityRef ent;
  SurfaceRef surf;
  int triangle;
};

Registers Read() {
  return {PickedX(),  PickedY(),    PickedZ(),      PickedNX(),      PickedNY(),
          PickedNZ(), PickedTime(), PickedEntity(), PickedSurface(), PickedTriangle()};
}

void ExpectSame(const Registers& got, const Registers& want, const std::string& what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.z, want.z) << what;
  EXPECT_EQ(got.nx, want.nx) << what;
  EXPECT_EQ(got.ny, want.ny) << what;
  EXPECT_EQ(got.nz, want.nz) << what;
  EXPECT_EQ(got.time, want.time) << what;
  EXPECT_EQ(got.ent, want.ent) << what;
  EXPECT_EQ(got.surf, want.surf) << what;
  EXPECT_EQ(got.triangle, want.triangle) << what;
}

// ---- registers ----

TEST_F(PickTest, AHitFillsEveryRegisterAndAMissResetsOnlyTimeAndEntity) {
  MeshRef square = Square(5);
  struct Case {
    float x, y;
    int triangle;
  };
  for (const Case c : {Case{0.25f, 0.5f, 0}, Case{-0.5f, -0.25f, 1}}) {
    ASSERT_EQ(RayAlongZ(c.x, c.y), square);
    EXPECT_NEAR(PickedX(), c.x, kTol);
    EXPECT_NEAR(PickedY(), c.y, kTol);
    EXPECT_NEAR(PickedZ(), 5, kTol);
    EXPECT_NEAR(PickedNX(), 0, kTol);
    EXPECT_NEAR(PickedNY(), 0, kTol);
    EXPECT_NEAR(PickedNZ(), -1, kTol);
    EXPECT_NEAR(PickedTime(), 0.75f, kTol);  // 15 of the 20 units
    EXPECT_EQ(PickedEntity(), square);
    EXPECT_EQ(PickedSurface(), GetSurface(square, 1));
    EXPECT_EQ(PickedTriangle(), c.triangle);
  }

  const Registers hit = Read();
  EXPECT_EQ(RayAlongZ(3, 0), nullptr);
  Registers after_miss = hit;
  after_miss.time = 1.0f;
  after_miss.ent = nullptr;
  ExpectSame(Read(), after_miss, "after a miss");
}

TEST_F(PickTest, ARadiusMeetsTheFaceEarlierAndReportsThePointOnIt) {
  MeshRef square = Square(5);
  ASSERT_EQ(LinePick(0, 0, -5, 0, 0, 20, 0.5f), square);
  EXPECT_NEAR(PickedTime(), 9.5f / 20, kTol);  // the sphere's front touches at z = 5
  EXPECT_NEAR(PickedZ(), 5, kTol);             // the contact on the face, not the sphere's centre
  // Beside the square, only the edge is touched: the normal points from the edge to the centre.
  ASSERT_EQ(LinePick(1.3f, 0, -5, 0, 0, 20, 0.5f), square);
  EXPECT_NEAR(PickedX(), 1, kTol);
  EXPECT_NEAR(PickedZ(), 5, kTol);
  EXPECT_NEAR(PickedNX(), 0.6f, 1e-4);
  EXPECT_NEAR(PickedNZ(), -0.8f, 1e-4);
  EXPECT_EQ(LinePick(1.6f, 0, -5, 0, 0, 20, 0.5f), nullptr);
}

TEST_F(PickTest, ASphereOrBoxHitHasNoSurfaceEvenAfterATriangleWasHitFirstInTheSamePick) {
  // Meshes themselves, so they do have surfaces a stale number could name.
  MeshRef far_square = Square(5);  // earlier in the pick list, so it is tested first
  MeshRef ball = CreateCube();
  PositionEntity(ball, 0, 0, 2);
  EntityPickMode(ball, 1);
  MeshRef box = CreateCube();
  PositionEntity(box, 0, 0, 2);

  ASSERT_EQ(RayAlongZ(-0.5f, -0.25f), ball);
  EXPECT_NEAR(PickedZ(), 2 - std::sqrt(1 - 0.3125f), kTol);
  EXPECT_EQ(PickedSurface(), nullptr);
  EXPECT_EQ(PickedTriangle(), 0);

  EntityPickMode(ball, 0);
  EntityPickMode(box, 3);
  ASSERT_EQ(RayAlongZ(-0.5f, -0.25f), box);
  EXPECT_NEAR(PickedZ(), 1, kTol);
  EXPECT_EQ(PickedSurface(), nullptr);
  EXPECT_EQ(PickedTriangle(), 0);

  EntityPickMode(box, 0);
  ASSERT_EQ(RayAlongZ(-0.5f, -0.25f), far_square);
  EXPECT_EQ(PickedSurface(), GetSurface(far_square, 1));
  EXPECT_EQ(PickedTriangle(), 1);
}

// ---- what is hit ----

TEST_F(PickTest, AThinRayExactlyOnAnEdgeHitsAndJustOutsideMisses) {
  MeshRef square = Square(5);
  struct Case {
    float x, y;
    bool hit;
  };
  const Case cases[] = {
      {0, 0, true},             // on the diagonal both triangles share
      {0.5f, -0.5f, true},      // the same diagonal, elsewhere
      {1, 0.25f, true},         // on the right outer edge
      {0.25f, -1, true},        // on the bottom outer edge
      {1, 1, true},             // on a corner
      {1.001f, 0.25f, false},   // just outside the right edge
      {0.25f, -1.001f, false},  // just below the bottom edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RayAlongZ(c.x, c.y) == square, c.hit) << c.x << ", " << c.y;
  }
}

TEST_F(PickTest, FacesAreHitOnlyFromTheFront) {
  MeshRef square = Square(5);
  EXPECT_EQ(LinePick(0.2f, 0.1f, 10, 0, 0, -20), nullptr) << "from behind";
  EXPECT_EQ(LinePick(0.2f, 0.1f, -10, 0, 0, 20), square);
  FlipMesh(square);
  EXPECT_EQ(LinePick(0.2f, 0.1f, 10, 0, 0, -20), square);
  EXPECT_NEAR(PickedNZ(), 1, kTol);
  EXPECT_EQ(LinePick(0.2f, 0.1f, -10, 0, 0, 20), nullptr);
}

TEST_F(PickTest, ASegmentStartingInsideASphereOrBoxDoesNotReportIt) {
  struct Case {
    int mode;
    float start_z;
    bool hit;
  };
  const Case cases[] = {{1, 0, false}, {1, -0.5f, false}, {1, -5, true},
                        {3, 0, false}, {3, 0.9f, false},  {3, -5, true}};
  for (const Case& c : cases) {
    RestoreStartValues();
    auto target = CreatePivot();
    EntityPickMode(target, c.mode);
    const EntityRef got = LinePick(0.25f, 0.25f, c.start_z, 0, 0, 10);
    EXPECT_EQ(got == target, c.hit) << "mode " << c.mode << " from z " << c.start_z;
    if (c.hit && c.mode == 3) {
      EXPECT_NEAR(PickedZ(), -1, kTol);
    }
  }
}

TEST_F(PickTest, OfTwoEntitiesHitAtTheSameTimeTheLaterInThePickListWins) {
  MeshRef first = Square(5);
  EntityRef copy = CopyEntity(first);  // joins the pick list after its source
  EXPECT_EQ(RayAlongZ(0.3f, 0.3f), copy);

  EntityPickMode(first, 0);
  EntityPickMode(first, 2);  // back into the list, now behind the copy
  EXPECT_EQ(RayAlongZ(0.3f, 0.3f), first);

  EntityPickMode(copy, 3);  // a change between non-zero modes keeps its place
  EntityPickMode(copy, 2);
  EXPECT_EQ(RayAlongZ(0.3f, 0.3f), first);
  EXPECT_EQ(TPick::ent_list.Count(), 2u);
}

TEST_F(PickTest, HiddenEntitiesAndThoseThatCannotBeHitArePassedOver) {
  using Setup = void (*)(const EntityRef& front, const EntityRef& holder);
  struct Case {
    const char* what;
    Setup setup;
    bool front_hit;
  };
  const Case cases[] = {
      {"as made", [](const EntityRef&, const EntityRef&) {}, true},
      {"hidden", [](const EntityRef& f, const EntityRef&) { HideEntity(f); }, false},
      {"parent hidden", [](const EntityRef&, const EntityRef& h) { HideEntity(h); }, false},
      {"mode 0", [](const EntityRef& f, const EntityRef&) { EntityPickMode(f, 0); }, false},
      {"mode 7", [](const EntityRef& f, const EntityRef&) { EntityPickMode(f, 7); }, false},
      {"shown again",
       [](const EntityRef& f, const EntityRef&) {
         HideEntity(f);
         ShowEntity(f);
       },
       true},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    MeshRef back = Square(5);
    auto holder = CreatePivot();
    MeshRef front = Square(2, holder);
    c.setup(front, holder);
    EXPECT_EQ(RayAlongZ(0.1f, 0.2f), c.front_hit ? EntityRef(front) : EntityRef(back)) << c.what;
  }

  // Polygon mode needs triangles: a pivot in mode 2 is never hit, the same pivot as a sphere is.
  RestoreStartValues();
  MeshRef back = Square(5);
  auto pivot = CreatePivot();
  PositionEntity(pivot, 0, 0, 2);
  EntityPickMode(pivot, 2);
  EXPECT_EQ(RayAlongZ(0.1f, 0.2f), back);
  EntityPickMode(pivot, 1);
  EXPECT_EQ(RayAlongZ(0.1f, 0.2f), pivot);
}

TEST_F(PickTest, AScaledEntityIsHitAtItsUnscaledBoxAndSphereButAtItsScaledTriangles) {
  MeshRef cube = CreateCube();  // -1 .. 1, pick box and radius at their defaults too
  PositionEntity(cube, 0, 0, 10);
  ScaleEntity(cube, 2, 2, 2);
  struct Case {
    int mode;
    float x;
    bool hit;
    float z;  // where the hit is, public frame
  };
  const Case cases[] = {
      {1, 1.5f, false, 0}, {1, 0.6f, true, 10 - 0.8f},  // radius_x 1, not 2
      {2, 1.5f, true, 8},  {2, 2.1f, false, 0},         // the cube reaches 2 units out
      {3, 1.5f, false, 0}, {3, 0.5f, true, 9},          // the box stays -1 .. 1
  };
  for (const Case& c : cases) {
    EntityPickMode(cube, c.mode);
    const EntityRef got = LinePick(c.x, 0, 0, 0, 0, 20);
    EXPECT_EQ(got == cube, c.hit) << "mode " << c.mode << " x " << c.x;
    if (c.hit) {
      EXPECT_NEAR(PickedZ(), c.z, 1e-4) << "mode " << c.mode;
    }
  }
}

TEST_F(PickTest, TheBoxAndSphereComeFromTheEntitysPickFields) {
  auto pivot = CreatePivot();
  PositionEntity(pivot, 0, 0, 10);
  RotateEntity(pivot, 0, -90, 0);  // turned right: the box's local +x now points along -z
  pivot->box_x = 0;
  pivot->box_y = -1;
  pivot->box_z = -1;
  pivot->box_w = 4;  // local x 0 .. 4
  pivot->box_h = 2;
  pivot->box_d = 2;
  pivot->radius_x = 3;
  EntityPickMode(pivot, 3);
  ASSERT_EQ(LinePick(0.5f, 0, 0, 0, 0, 20), pivot);
  EXPECT_NEAR(PickedZ(), 6, 1e-4);  // 10 - 4 along the turned x axis
  EXPECT_NEAR(PickedNZ(), -1, 1e-4);
  EntityPickMode(pivot, 1);
  ASSERT_EQ(LinePick(0, 0, 0, 0, 0, 20), pivot);
  EXPECT_NEAR(PickedZ(), 7, 1e-4);
}

// ---- EntityPick ----

TEST_F(PickTest, EntityPickLooksAlongTheEntitysOwnZAxisTimesItsScale) {
  auto target = CreatePivot();  // sphere of radius 1
  EntityPickMode(target, 1);
  struct Case {
    float scale, yaw;
    float tx, tz;  // where the target stands
    float range;
    bool hit;
    float time;
  };
  const Case cases[] = {
      {1, 0, 0, 15, 10, false, 0},
      {2, 0, 0, 15, 10, true, 14.0f / 20},
      {1, 0, 0, 15, 20, true, 14.0f / 20},
      {1, 90, -15, 0, 20, true, 14.0f / 20},  // yaw 90 turns +z to -x
      {1, 90, 0, 15, 20, false, 0},
      {1, 0, 0, -15, -20, true, 14.0f / 20},  // a negative range looks backwards
  };
  for (const Case& c : cases) {
    auto eye = CreatePivot();
    ScaleEntity(eye, c.scale, c.scale, c.scale);
    RotateEntity(eye, 0, c.yaw, 0);
    PositionEntity(target, c.tx, 0, c.tz);
    const EntityRef got = EntityPick(eye, c.range);
    EXPECT_EQ(got == target, c.hit) << "scale " << c.scale << " yaw " << c.yaw;
    if (c.hit) {
      EXPECT_NEAR(PickedTime(), c.time, 1e-5);
    }
    FreeEntity(eye);
  }

  // Without an entity: from the origin to (0, 0, range).
  PositionEntity(target, 0, 0, 15);
  EXPECT_EQ(EntityPick(nullptr, 20), target);
  EXPECT_NEAR(PickedTime(), 0.7f, 1e-5);
  EXPECT_EQ(EntityPick(nullptr, 10), nullptr);

  // The entity method forwards the same pick from a moved eye.
  auto eye = CreatePivot();
  PositionEntity(eye, 0, 0, 5);
  EXPECT_EQ(eye->EntityPick(10), target);
  EXPECT_NEAR(PickedTime(), 0.9f, 1e-5);
}

// ---- EntityVisible ----

TEST_F(PickTest, EntityVisibleAnswersTheLineOfSightAndKeepsEveryRegister) {
  auto src = CreatePivot();
  PositionEntity(src, 0.2f, 0.1f, -10);
  EntityPickMode(src, 1);  // the line starts inside it: it never blocks its own view
  auto dest = CreatePivot();
  PositionEntity(dest, 0.2f, 0.1f, 10);
  MeshRef wall = Square(0);
  MeshRef other = Square(20);

  // Registers left by a triangle hit, then by a miss: both survive every EntityVisible.
  for (const bool after_miss : {false, true}) {
    ASSERT_EQ(LinePick(-0.3f, -0.6f, 15, 0, 0, 10), other);
    if (after_miss) {
      ASSERT_EQ(LinePick(50, 0, 0, 1, 0, 0), nullptr);
    }
    const Registers before = Read();

    struct Case {
      const char* what;
      void (*setup)(const EntityRef& wall, const EntityRef& dest);
      int visible;
    };
    const Case cases[] = {
        {"wall between", [](const EntityRef&, const EntityRef&) {}, 0},
        {"wall hidden", [](const EntityRef& w, const EntityRef&) { HideEntity(w); }, 1},
        {"dest pickable, wall hidden",
         [](const EntityRef& w, const EntityRef& d) {
           HideEntity(w);
           EntityPickMode(d, 1);
         },
         1},
        {"dest pickable behind the wall",
         [](const EntityRef&, const EntityRef& d) { EntityPickMode(d, 1); }, 0},
        {"wall not pickable", [](const EntityRef& w, const EntityRef&) { EntityPickMode(w, 0); },
         1},
    };
    for (const Case& c : cases) {
      ShowEntity(wall);
      EntityPickMode(wall, 2);
      EntityPickMode(dest, 0);
      c.setup(wall, dest);
      EXPECT_EQ(EntityVisible(src, dest), c.visible) << c.what;
      EXPECT_EQ(src->EntityVisible(src.get(), dest.get()), c.visible) << c.what;
      ExpectSame(Read(), before, c.what);
    }
  }
}

// ---- the pick list through copies and frees ----

TEST_F(PickTest, CopiesArePickableAndFreedEntitiesLeaveThePickList) {
  auto holder = CreatePivot();
  MeshRef source = Square(5, holder);
  EntityRef copy_holder = CopyEntity(holder);
  PositionEntity(copy_holder, 10, 0, 0);
  ASSERT_EQ(TPick::ent_list.Count(), 2u);
  EntityRef copy = GetChild(copy_holder, 1);
  EXPECT_EQ(LinePick(10.2f, 0.3f, 0, 0, 0, 10), copy);
  EXPECT_EQ(PickedSurface(), GetSurface(source, 1)) << "copies share their surfaces";

  FreeEntity(holder);  // frees the pickable child with it
  EXPECT_EQ(TPick::ent_list.Count(), 1u);
  EXPECT_EQ(LinePick(0.2f, 0.3f, 0, 0, 0, 10), nullptr);
  EXPECT_EQ(LinePick(10.2f, 0.3f, 0, 0, 0, 10), copy) << "the copy keeps the shared tree";

  {
    testing::LogCapture log;
    EXPECT_EQ(EntityPickMode(source, 2), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
  EXPECT_EQ(TPick::ent_list.Count(), 1u) << "a freed entity never joins the list again";

  // The registers do not keep a freed entity alive.
  FreeEntity(copy);
  std::weak_ptr<TEntity> watch = copy;
  copy.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(PickedEntity(), nullptr);
}

// ---- the collision tree ----

TEST_F(PickTest, ATreeKeepsItsGeometryUntilAMeshOperationChangesIt) {
  MeshRef square = Square(5);
  ASSERT_EQ(RayAlongZ(0.2f, 0.2f), square);
  EXPECT_NEAR(PickedZ(), 5, kTol);

  SurfaceRef surf = GetSurface(square, 1);
  for (int v = 0; v < 4; ++v) {
    VertexCoords(surf, v, VertexX(surf, v) + 3, VertexY(surf, v), 8);
  }
  ASSERT_EQ(RayAlongZ(0.2f, 0.2f), square) << "still the old geometry";
  EXPECT_NEAR(PickedZ(), 5, kTol);
  EXPECT_EQ(RayAlongZ(3.2f, 0.2f), nullptr);

  PositionMesh(square, 0, 0, 1);  // the edited vertices, moved on to z = 9
  EXPECT_EQ(RayAlongZ(0.2f, 0.2f), nullptr);
  ASSERT_EQ(RayAlongZ(3.2f, 0.2f), square);
  EXPECT_NEAR(PickedZ(), 9, kTol);
}

TEST_F(PickTest, EveryGeometryChangingMeshOperationRebuildsTheTree) {
  struct Case {
    const char* what;
    void (*change)(const MeshRef& mesh);
    float x, z;  // a ray along +z through (x, 0.1) hits at z
  };
  const Case cases[] = {
      {"PositionMesh", [](const MeshRef& m) { PositionMesh(m, 3, 0, 0); }, 3.2f, 5},
      {"ScaleMesh", [](const MeshRef& m) { ScaleMesh(m, 4, 1, 1); }, 3.2f, 5},
      {"RotateMesh", [](const MeshRef& m) { RotateMesh(m, 0, 0, 45); }, 1.25f, 5},
      {"FitMesh", [](const MeshRef& m) { FitMesh(m, 2, -1, 7, 2, 2, 0); }, 3.2f, 7},
      {"AddMesh",
       [](const MeshRef& m) {
         MeshRef extra = CreateMesh();
         AddSquare(extra, 2, -1, 4, 1, 6);
         AddMesh(extra, m);
         FreeEntity(extra);
       },
       3.2f, 6},
      {"CreateSurface",
       [](const MeshRef& m) {
         // Added through the surface after creating it, so only CreateSurface marks the change.
         SurfaceRef s = CreateSurface(m);
         AddVertex(s, 2, 1, 6);
         AddVertex(s, 4, 1, 6);
         AddVertex(s, 4, -1, 6);
         AddTriangle(s, 0, 1, 2);
       },
       3.2f, 6},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    MeshRef square = Square(5);
    ASSERT_EQ(RayAlongZ(0.2f, 0.1f), square) << c.what;  // the tree is built now
    ASSERT_EQ(RayAlongZ(c.x, 0.1f), nullptr) << c.what;
    c.change(square);
    ASSERT_EQ(RayAlongZ(c.x, 0.1f), square) << c.what;
    EXPECT_NEAR(PickedZ(), c.z, 1e-4) << c.what;
  }
}

TEST_F(PickTest, SurfacesAreNumberedFromOneAndEmptyOnesAddNoVertices) {
  MeshRef mesh = CreateMesh();
  AddSquare(mesh, -3, -1, -1, 1, 5);
  SurfaceRef second = AddSquare(mesh, 1, -1, 3, 1, 5);
  CreateSurface(mesh);                      // no vertices
  AddVertex(CreateSurface(mesh), 0, 0, 0);  // vertices without triangles
  SurfaceRef fifth = AddSquare(mesh, 5, -1, 7, 1, 5);
  EntityPickMode(mesh, 2);

  ASSERT_EQ(RayAlongZ(2.5f, -0.8f), mesh);
  EXPECT_EQ(PickedSurface(), second);
  EXPECT_EQ(PickedTriangle(), 1);
  ASSERT_EQ(RayAlongZ(5.5f, 0.8f), mesh);
  EXPECT_EQ(PickedSurface(), fifth);
  EXPECT_EQ(PickedTriangle(), 0);

  // The tree itself: the second square's corners are vertices 4..7, the fifth's 8..11.
  const CollisionMesh& tree = *mesh->col_tree->c_col_tree;
  ASSERT_EQ(tree.verts.size(), 12u);
  ASSERT_EQ(tree.tris.size(), 6u);
  const uint32_t surface_of[] = {1, 1, 2, 2, 5, 5};
  for (size_t t = 0; t < tree.tris.size(); ++t) {
    const TreeTriangle& tri = tree.tris[t];
    EXPECT_EQ(tri.surface, surface_of[t]) << t;
    EXPECT_EQ(tri.index, static_cast<int32_t>(t % 2)) << t;
    const int32_t base = 4 * static_cast<int32_t>(t / 2);
    for (const int32_t corner : {tri.i0, tri.i1, tri.i2}) {
      EXPECT_GE(corner, base) << t;
      EXPECT_LT(corner, base + 4) << t;
    }
  }
  // Corners in the order they were added, z in the public frame.
  EXPECT_EQ(tree.tris[2].i0, 4);
  EXPECT_EQ(tree.tris[2].i1, 5);
  EXPECT_EQ(tree.tris[2].i2, 6);
  EXPECT_NEAR(tree.verts[4].z, 5, kTol);
}

TEST_F(PickTest, AMeshPastSixtyFiveThousandVerticesIsPickedInItsLaterSurfaces) {
  // Two surfaces of 40,000 vertices: the second's corners lie past 65,536 in the combined list.
  constexpr int kVerts = 40000;
  MeshRef mesh = CreateMesh();
  SurfaceRef first = CreateSurface(mesh);
  for (int v = 0; v < kVerts; ++v) AddVertex(first, static_cast<float>(v % 200), 100, 5);
  AddTriangle(first, 0, 1, 2);
  SurfaceRef second = CreateSurface(mesh);
  for (int v = 0; v < kVerts - 4; ++v) AddVertex(second, static_cast<float>(v % 200), -100, 5);
  for (int t = 0; t < 5; ++t) AddTriangle(second, t, t + 1, t + 2);
  const int base = kVerts - 4;
  AddVertex(second, -1, 1, 5);
  AddVertex(second, 1, 1, 5);
  AddVertex(second, 1, -1, 5);
  AddVertex(second, -1, -1, 5);
  AddTriangle(second, base, base + 1, base + 2);
  AddTriangle(second, base, base + 2, base + 3);
  EntityPickMode(mesh, 2);

  ASSERT_EQ(RayAlongZ(-0.5f, -0.25f), mesh);
  EXPECT_EQ(PickedSurface(), second);
  EXPECT_EQ(PickedTriangle(), 6);
  EXPECT_NEAR(PickedZ(), 5, kTol);
  ASSERT_EQ(RayAlongZ(0.25f, 0.5f), mesh);
  EXPECT_EQ(PickedTriangle(), 5);
}

// ---- against every triangle tested directly ----

struct Expected {
  bool hit = false;
  float time = 1;
  int surface = 0, triangle = 0;
};

// Every triangle of `mesh` in world space (through TFormPoint), swept one by one into one record.
// Returns the earliest hit and, in `near_ties`, how many other triangles were hit within
// `tolerance` of it.
Expected BruteForce(const MeshRef& mesh, const Line3& line, float radius, float tolerance,
                    int& near_ties) {
  struct Hit {
    float time;
    int surface, triangle;
  };
  std::vector<Hit> hits;
  for (int s = 1; s <= CountSurfaces(mesh); ++s) {
    SurfaceRef surf = GetSurface(mesh, s);
    for (int t = 0; t < CountTriangles(surf); ++t) {
      Vec3 p[3];
      for (int k = 0; k < 3; ++k) {
        const int v = TriangleVertex(surf, t, k);
        const TVector w =
            TFormPoint(VertexX(surf, v), VertexY(surf, v), VertexZ(surf, v), mesh, nullptr);
        p[k] = {w.x, w.y, w.z};
      }
      CollisionRecord own;  // each triangle alone, so every hit is seen
      if (SweepTriangle(own, line, radius, p[0], p[1], p[2])) hits.push_back({own.time, s, t});
    }
  }
  Expected best;
  for (const Hit& h : hits) {
    if (!best.hit || h.time < best.time) best = {true, h.time, h.surface, h.triangle};
  }
  near_ties = 0;
  for (const Hit& h : hits) {
    if (std::fabs(h.time - best.time) <= tolerance &&
        (h.surface != best.surface || h.triangle != best.triangle)) {
      ++near_ties;
    }
  }
  return best;
}

TEST_F(PickTest, PolygonPicksAgreeWithTestingEveryTriangleDirectly) {
  std::mt19937 random(20240611u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  MeshRef mesh = CreateMesh();
  for (int s = 0; s < 3; ++s) {
    SurfaceRef surf = CreateSurface(mesh);
    for (int t = 0; t < 1000; ++t) {
      const float cx = 10 * unit(random), cy = 10 * unit(random), cz = 10 * unit(random);
      for (int k = 0; k < 3; ++k) {
        AddVertex(surf, cx + 1.5f * unit(random), cy + 1.5f * unit(random),
                  cz + 1.5f * unit(random));
      }
      AddTriangle(surf, 3 * t, 3 * t + 1, 3 * t + 2);
    }
  }
  PositionEntity(mesh, 1, -2, 3);
  RotateEntity(mesh, 20, 35, -10);
  ScaleEntity(mesh, 1.5f, 0.75f, 1.2f);
  EntityPickMode(mesh, 2);

  constexpr float kTimeTolerance = 1e-4f;
  for (const float radius : {0.0f, 0.4f}) {
    int hits = 0, misses = 0;
    for (int r = 0; r < 300; ++r) {
      const Vec3 from{25 * unit(random), 25 * unit(random), 25 * unit(random)};
      const Vec3 to{25 * unit(random), 25 * unit(random), 25 * unit(random)};
      const Line3 line{from, to - from};
      int ties = 0;
      const Expected want = BruteForce(mesh, line, radius, kTimeTolerance, ties);
      const EntityRef got = LinePick(from.x, from.y, from.z, line.d.x, line.d.y, line.d.z, radius);
      const std::string what = "radius " + std::to_string(radius) + " ray " + std::to_string(r);
      ASSERT_EQ(got == mesh, want.hit) << what;
      if (!want.hit) {
        ++misses;
        continue;
      }
      ++hits;
      EXPECT_NEAR(PickedTime(), want.time, kTimeTolerance) << what;
      if (ties == 0) {
        EXPECT_EQ(PickedSurface(), GetSurface(mesh, want.surface)) << what;
        EXPECT_EQ(PickedTriangle(), want.triangle) << what;
      }
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(hits, 20) << "radius " << radius;
    EXPECT_GT(misses, 20) << "radius " << radius;
  }
}

// ---- Null and freed arguments ----

TEST_F(PickTest, NullAndFreedArgumentsPickNothingAndKeepTheRegisters) {
  MeshRef square = Square(5);
  ASSERT_EQ(RayAlongZ(0.2f, 0.2f), square);
  const Registers before = Read();
  auto freed = CreatePivot();
  FreeEntity(freed);
  CameraRef freed_cam = CreateCamera();
  FreeEntity(freed_cam);

  struct Case {
    const char* what;
    int (*call)(const EntityRef& freed, const CameraRef& freed_cam);
  };
  const Case cases[] = {
      {"CameraPick Null",
       [](const EntityRef&, const CameraRef&) {
         return CameraPick(nullptr, 10, 10) == nullptr ? 0 : 1;
       }},
      {"CameraPick freed",
       [](const EntityRef&, const CameraRef& c) {
         return CameraPick(c, 10, 10) == nullptr ? 0 : 1;
       }},
      {"EntityVisible Null source",
       [](const EntityRef&, const CameraRef&) { return EntityVisible(nullptr, CreatePivot()); }},
      {"EntityVisible Null destination",
       [](const EntityRef&, const CameraRef&) { return EntityVisible(CreatePivot(), nullptr); }},
      {"EntityVisible freed",
       [](const EntityRef& f, const CameraRef&) { return EntityVisible(f, CreatePivot()); }},
      {"EntityPick freed",
       [](const EntityRef& f, const CameraRef&) { return EntityPick(f, 100) == nullptr ? 0 : 1; }},
      {"EntityPickMode Null",
       [](const EntityRef&, const CameraRef&) { return EntityPickMode(nullptr, 2); }},
  };
  for (const Case& c : cases) {
    testing::LogCapture log;
    EXPECT_EQ(c.call(freed, freed_cam), 0) << c.what;
    EXPECT_EQ(log.lines().size(), 1u) << c.what << ": " << log.Joined();
    ExpectSame(Read(), before, c.what);
  }
  EXPECT_EQ(TPick::ent_list.Count(), 1u);
}

// ---- CameraPick on a real window ----

constexpr uint32_t kClear = 0x0000FF;
constexpr uint32_t kCubeColour = 0xFF0000;

class CameraPickTest : public testing::GLTest {
 protected:
  struct Spot {
    bool found = false;
    int x = 0, y = 0;
  };

  // The middle of the cube-coloured pixels' bounding box inside the columns x0 .. x1 - 1.
  static Spot FindCube(int x0, int x1) {
    int min_x = x1, max_x = -1, min_y = kHeight, max_y = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (Pixel(x, y) != kCubeColour) continue;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
    if (max_x < 0) return {};
    return {true, (min_x + max_x) / 2, (min_y + max_y) / 2};
  }
};

TEST_F(CameraPickTest, PicksWhatEachCameraDrewAtAPixelAndNothingOnTheBackground) {
  // Two cameras side by side, the second a little to the right, so each draws the cube elsewhere.
  CameraRef left = CreateCamera();
  CameraViewport(left, 0, 0, kWidth / 2, kHeight);
  CameraRef right = CreateCamera();
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  PositionEntity(right, 1.5f, 0.5f, 0);
  for (const CameraRef& cam : {left, right}) CameraClsColor(cam, 0, 0, 255);

  MeshRef cube = CreateCube();
  EntityColor(cube, 255, 0, 0);
  EntityFX(cube, 1);  // full-bright: the pixels show the colour exactly
  EntityPickMode(cube, 2);

  for (int frame = 0; frame < 3; ++frame) {
    PositionEntity(cube, -0.6f + 0.5f * frame, 0.4f - 0.3f * frame, 6 + frame);
    RenderWorld();
    struct View {
      CameraRef cam;
      int x0, x1;
    };
    for (const View& v : {View{left, 0, kWidth / 2}, View{right, kWidth / 2, kWidth}}) {
      const std::string what =
          "frame " + std::to_string(frame) + (v.cam == left ? " left" : " right");
      const Spot spot = FindCube(v.x0, v.x1);
      ASSERT_TRUE(spot.found) << what;
      const float px = spot.x + 0.5f, py = spot.y + 0.5f;
      ASSERT_EQ(CameraPick(v.cam, px, py), cube) << what;
      // The point picked is on the cube and is seen at the pixel picked.
      const float ex = PickedX() - EntityX(cube), ey = PickedY() - EntityY(cube),
                  ez = PickedZ() - EntityZ(cube);
      EXPECT_NEAR(std::max({std::fabs(ex), std::fabs(ey), std::fabs(ez)}), 1, 1e-3) << what;
      CameraProject(v.cam, PickedX(), PickedY(), PickedZ());
      EXPECT_NEAR(ProjectedX() + v.x0, px, 0.01) << what;
      EXPECT_NEAR(ProjectedY(), py, 0.01) << what;
      EXPECT_EQ(v.cam->CameraPick(px, py), cube) << what;

      // A background corner of the same view.
      ASSERT_EQ(Pixel(v.x0 + 2, 2), kClear) << what;
      EXPECT_EQ(CameraPick(v.cam, v.x0 + 2.5f, 2.5f), nullptr) << what;
      EXPECT_EQ(PickedTime(), 1.0f) << what;
    }
    BeginVex2D();
    Text(4, 4, "frame");
    EndVex2D();
    platform::Flip(false);
  }
}

TEST_F(CameraPickTest, ACameraNeverRenderedPicksNothing) {
  CameraRef cam = CreateCamera();
  MeshRef cube = CreateCube();
  PositionEntity(cube, 0, 0, 5);
  EntityPickMode(cube, 2);
  EXPECT_EQ(CameraPick(cam, kWidth / 2.0f, kHeight / 2.0f), nullptr);
  RenderWorld();
  EXPECT_EQ(CameraPick(cam, kWidth / 2.0f, kHeight / 2.0f), cube);
  EXPECT_NEAR(PickedZ(), 4, 1e-3);
}

}  // namespace
}  // namespace tessel
