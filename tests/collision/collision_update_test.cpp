// The collision pass of UpdateWorld through the commands: rules, collision types and the per-type
// lists, the sweep's responses (stop, slide, slide limited horizontally), ellipsoids, the give-up
// fallback, impacts and their readers, hidden, copied and freed entities, and the animation pass
// that follows the collisions.
//
// Floors are meshes in the x-z plane facing up (corners clockwise as seen from above); movers are
// pivots of type 1 colliding with type 2.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/collision_pair.h"
#include "engine/geometry/mesh.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

constexpr float kTol = 1e-4f;
constexpr int kMover = 1;
constexpr int kScenery = 2;

class CollisionUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// One big upward-facing triangle at height y, around the origin, of collision type kScenery.
MeshRef FloorTriangle(float y = 0) {
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, -50, y, -50);
  AddVertex(surf, 0, y, 50);
  AddVertex(surf, 50, y, -50);
  AddTriangle(surf, 0, 1, 2);
  EntityType(mesh, kScenery);
  return mesh;
}

// One big triangle facing down at height y (a ceiling), of collision type kScenery.
MeshRef CeilingTriangle(float y) {
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, -50, y, -50);
  AddVertex(surf, 50, y, -50);
  AddVertex(surf, 0, y, 50);
  AddTriangle(surf, 0, 1, 2);
  EntityType(mesh, kScenery);
  return mesh;
}

// A wall at depth z facing -z from (x0, y0) to (x1, y1): triangle 0 is the half above the diagonal
// from the top-left to the bottom-right corner, triangle 1 the half below.
MeshRef Wall(float x0, float y0, float x1, float y1, float z) {
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, x0, y1, z);
  AddVertex(surf, x1, y1, z);
  AddVertex(surf, x1, y0, z);
  AddVertex(surf, x0, y0, z);
  AddTriangle(surf, 0, 1, 2);
  AddTriangle(surf, 0, 2, 3);
  EntityType(mesh, kScenery);
  return mesh;
}

// A mover of type kMover at `from` (its old position), then placed at `to` for the next update.
EntityRef Mover(float fx, float fy, float fz, float tx, float ty, float tz, float rx = 1,
                float ry = 0) {
  EntityRef ent = CreatePivot();
  EntityRadius(ent, rx, ry);
  PositionEntity(ent, fx, fy, fz);
  EntityType(ent, kMover);
  PositionEntity(ent, tx, ty, tz);
  return ent;
}

// ---- falling onto a floor ----

TEST_F(CollisionUpdateTest, ASphereFallingOntoAFloorRestsOnItWithOneImpact) {
  for (int response : {2, 1}) {
    SCOPED_TRACE("response " + std::to_string(response));
    RestoreStartValues();
    MeshRef floor = FloorTriangle();
    Collisions(kMover, kScenery, 2, response);
    EntityRef ball = Mover(0, 5, 0, 0, -5, 0);
    UpdateWorld();

    EXPECT_NEAR(EntityX(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(EntityY(ball, 1), 1.001f, kTol);
    EXPECT_NEAR(EntityZ(ball, 1), 0.0f, kTol);
    ASSERT_EQ(CountCollisions(ball), 1);
    EXPECT_NEAR(CollisionX(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(CollisionY(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(CollisionZ(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(CollisionNX(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(CollisionNY(ball, 1), 1.0f, kTol);
    EXPECT_NEAR(CollisionNZ(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(CollisionTime(ball, 1), 0.4f, kTol);
    EXPECT_EQ(CollisionEntity(ball, 1), floor);
    EXPECT_EQ(CollisionSurface(ball, 1), GetSurface(floor, 1));
    EXPECT_EQ(CollisionTriangle(ball, 1), 0);

    // Resting there, the next update finds nothing: the ball did not move.
    UpdateWorld();
    EXPECT_EQ(CountCollisions(ball), 0);
    EXPECT_NEAR(EntityY(ball, 1), 1.001f, kTol);
  }
}

// ---- the responses ----

// A diagonal fall from (0, 5, 0) to (10, -5, 0) meets the floor halfway to x = 4: a stop stays
// there, a slide carries on along the floor to x = 10.
TEST_F(CollisionUpdateTest, ADiagonalFallStopsOrSlidesByTheResponse) {
  struct Case {
    int response;
    float end_x;
  };
  for (const Case c : {Case{1, 3.999f}, Case{2, 10.0f}}) {
    SCOPED_TRACE("response " + std::to_string(c.response));
    RestoreStartValues();
    FloorTriangle();
    Collisions(kMover, kScenery, 2, c.response);
    EntityRef ball = Mover(0, 5, 0, 10, -5, 0);
    UpdateWorld();
    EXPECT_NEAR(EntityX(ball, 1), c.end_x, kTol);
    EXPECT_NEAR(EntityY(ball, 1), 1.001f, kTol);
    EXPECT_NEAR(EntityZ(ball, 1), 0.0f, kTol);
    ASSERT_EQ(CountCollisions(ball), 1);
    EXPECT_NEAR(CollisionX(ball, 1), 4.0f, kTol);
    EXPECT_NEAR(CollisionY(ball, 1), 0.0f, kTol);
  }
}

// The plane x + y = 0, rising toward -x, facing up and to the right.
MeshRef Slope() {
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  AddVertex(surf, -50, 50, -50);
  AddVertex(surf, -50, 50, 50);
  AddVertex(surf, 50, -50, 0);
  AddTriangle(surf, 0, 1, 2);
  EntityType(mesh, kScenery);
  return mesh;
}

// Falling straight down onto the slope: response 3 has no horizontal travel to spend and stays
// where it touched; response 2 slides down by the rest of its fall dropped onto the slope.
TEST_F(CollisionUpdateTest, AVerticalFallOntoASlopeSlidesOnlyWithResponse2) {
  const float s = std::sqrt(0.5f);
  const float touch_y = 1.001f / s;              // centre 1.001 from the plane, above the origin
  const float slide = (1.001f + 10.0f * s) * s;  // (0, -10, 0) dropped onto the moved plane
  struct Case {
    int response;
    float x, y;
  };
  for (const Case c : {Case{3, 0.0f, touch_y}, Case{2, slide, -10.0f + slide}}) {
    SCOPED_TRACE("response " + std::to_string(c.response));
    RestoreStartValues();
    Slope();
    Collisions(kMover, kScenery, 2, c.response);
    EntityRef ball = Mover(0, 10, 0, 0, -10, 0);
    UpdateWorld();
    EXPECT_NEAR(EntityX(ball, 1), c.x, 1e-3f);
    EXPECT_NEAR(EntityY(ball, 1), c.y, 1e-3f);
    EXPECT_NEAR(EntityZ(ball, 1), 0.0f, kTol);
    ASSERT_EQ(CountCollisions(ball), 1);
    EXPECT_NEAR(CollisionNX(ball, 1), s, kTol);
    EXPECT_NEAR(CollisionNY(ball, 1), s, kTol);
  }
}

// ---- ellipsoids ----

// An ellipsoid twice as tall as wide lands with its centre its vertical radius above the floor,
// and reports the contact on the floor with the floor's own normal; on a slope too, where the
// normal found in the squashed space would lean toward the vertical.
TEST_F(CollisionUpdateTest, AnEllipsoidRestsOnItsVerticalRadiusAndReportsTheRealNormal) {
  FloorTriangle();
  Collisions(kMover, kScenery, 2, 2);
  EntityRef tall = Mover(0, 10, 0, 0, -10, 0, 1, 2);
  UpdateWorld();
  EXPECT_NEAR(EntityY(tall, 1), 2.002f, kTol);
  ASSERT_EQ(CountCollisions(tall), 1);
  EXPECT_NEAR(CollisionY(tall, 1), 0.0f, kTol);
  EXPECT_NEAR(CollisionNY(tall, 1), 1.0f, kTol);

  RestoreStartValues();
  Slope();
  Collisions(kMover, kScenery, 2, 3);
  tall = Mover(3, 10, 0, 3, -10, 0, 1, 2);
  UpdateWorld();
  ASSERT_EQ(CountCollisions(tall), 1);
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(CollisionNX(tall, 1), s, kTol);
  EXPECT_NEAR(CollisionNY(tall, 1), s, kTol);
  EXPECT_NEAR(CollisionNZ(tall, 1), 0.0f, kTol);
  // The contact lies on the slope, and the ellipsoid's surface touches it there: the point is
  // on the ellipse x² + (y/2)² = 1 around the centre (which stays a hair in front of it).
  const float px = CollisionX(tall, 1), py = CollisionY(tall, 1);
  EXPECT_NEAR(px + py, 0.0f, kTol);
  const float ex = px - EntityX(tall, 1), ey = (py - EntityY(tall, 1)) / 2.0f;
  EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 5e-3f);
}

// An ellipsoid meets a cube where it is, whether by its triangles or as a box, also a box turned
// about the vertical axis, and from below as well as from above: a mover twice as tall as wide
// rests with its centre 2 above the top at 1, and stops under the underside at -1 with its
// centre 2 below it (the 0.001 it keeps in front of a contact is doubled with its height).
TEST_F(CollisionUpdateTest, AnEllipsoidMeetsTrianglesAndBoxesWhereTheyAre) {
  struct Case {
    const char* what;
    int method;
    float yaw;
    float from_y, to_y, rest_y;
  };
  const Case cases[] = {
      {"triangles, from above", 2, 0, 10, -10, 3.002f},
      {"box, from above", 3, 0, 10, -10, 3.002f},
      {"box turned 30 degrees, from above", 3, 30, 10, -10, 3.002f},
      {"box, from below", 3, 0, -10, 10, -3.002f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    MeshRef cube = CreateCube();
    if (c.method == 2 && c.from_y < 0) FlipMesh(cube);
    RotateEntity(cube, 0, c.yaw, 0);
    EntityType(cube, kScenery);
    Collisions(kMover, kScenery, c.method, 2);
    EntityRef tall = Mover(0, c.from_y, 0, 0, c.to_y, 0, 1, 2);
    UpdateWorld();
    EXPECT_NEAR(EntityY(tall, 1), c.rest_y, kTol);
    ASSERT_EQ(CountCollisions(tall), 1);
    EXPECT_NEAR(CollisionNY(tall, 1), c.from_y > 0 ? 1.0f : -1.0f, kTol);
    EXPECT_NEAR(CollisionY(tall, 1), c.from_y > 0 ? 1.0f : -1.0f, kTol);
  }
}

// An ellipsoid falling straight down onto the top of a box (method 3, response 1) stops with its
// surface on the box's top face however the box is turned: its centre lies the ellipsoid's support
// distance h(n) = √(rx²·nx² + ry²·ny² + rx²·nz²) above the face along the face's normal n, plus the
// 0.001 it keeps in front of a contact (measured in the sweep's space, where it is a sphere of
// radius rx). The box is 4 × 1 × 4, so the contact lies well inside its top face; a box turned
// about the vertical only, a tilted one, and a mirrored one (negative scale, which the box ignores)
// alike.
TEST_F(CollisionUpdateTest, AnEllipsoidRestsOnATurnedBoxAtItsSupportDistance) {
  struct Case {
    const char* what;
    float rx, ry;
    float pitch, yaw, roll;
    bool mirrored;
  };
  const Case cases[] = {
      {"tall on a box rolled 25", 0.5f, 1, 0, 0, 25, false},
      {"flat on a box rolled 25", 1, 0.5f, 0, 0, 25, false},
      {"tall on a box pitched 20 and turned 30", 0.5f, 1, 20, 30, 0, false},
      {"flat on a box pitched -15, turned 60, rolled 10", 1, 0.5f, -15, 60, 10, false},
      {"tall on a mirrored box rolled 25", 0.5f, 1, 0, 0, 25, true},
      {"tall on a box turned 30 about the vertical", 0.5f, 1, 0, 30, 0, false},
      {"flat on a box turned 30 about the vertical", 1, 0.5f, 0, 30, 0, false},
      {"sphere on a box rolled 25", 0.7f, 0.7f, 0, 0, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    EntityRef box = CreatePivot();
    PositionEntity(box, 0.3f, -1, 0.2f);
    RotateEntity(box, c.pitch, c.yaw, c.roll);
    if (c.mirrored) ScaleEntity(box, -1, 1, 1);
    EntityBox(box, -2, -0.5f, -2, 4, 1, 4);
    EntityType(box, kScenery);
    Collisions(kMover, kScenery, 3, 1);
    EntityRef mover = Mover(0, 10, 0, 0, -10, 0, c.rx, c.ry);
    UpdateWorld();

    // The top face: its world normal and a point on it.
    TFormNormal(0, 1, 0, box, nullptr);
    const float nx = TFormedX(), ny = TFormedY(), nz = TFormedZ();
    TFormPoint(0, 0.5f, 0, box, nullptr);
    const float fx = TFormedX(), fy = TFormedY(), fz = TFormedZ();
    const float face_y = fy + (nx * fx + nz * fz) / ny;  // the face's height over the origin
    const float h = std::sqrt(c.rx * c.rx * (nx * nx + nz * nz) + c.ry * c.ry * ny * ny);
    const float k = c.rx / c.ry;
    const float skin = 0.001f * std::sqrt(nx * nx + ny * ny / (k * k) + nz * nz);
    EXPECT_NEAR(EntityX(mover, 1), 0.0f, kTol);
    EXPECT_NEAR(EntityZ(mover, 1), 0.0f, kTol);
    EXPECT_NEAR(EntityY(mover, 1), face_y + (h + skin) / ny, 2e-4f);

    ASSERT_EQ(CountCollisions(mover), 1);
    EXPECT_EQ(CollisionEntity(mover, 1), box);
    EXPECT_NEAR(CollisionNX(mover, 1), nx, kTol);
    EXPECT_NEAR(CollisionNY(mover, 1), ny, kTol);
    EXPECT_NEAR(CollisionNZ(mover, 1), nz, kTol);
    // The contact lies on the face, where the ellipsoid's lowest point along -n is.
    const float px = CollisionX(mover, 1), py = CollisionY(mover, 1), pz = CollisionZ(mover, 1);
    EXPECT_NEAR(nx * (px - fx) + ny * (py - fy) + nz * (pz - fz), 0.0f, 2e-4f);
    EXPECT_NEAR(px, -c.rx * c.rx * nx / h, 2e-3f);
    EXPECT_NEAR(pz, -c.rx * c.rx * nz / h, 2e-3f);
  }
}

// The height at which an ellipsoid (radii rx, ry) whose centre is dx to the side of a sphere's
// centre (radius r) rests on that sphere with the two surfaces touching, over the sphere's centre;
// and the unit normal at the contact (from the sphere's centre toward it). Found along the
// ellipse's outline: at angle φ its point is (dx + rx·cos φ, y + ry·sin φ) with outward normal
// along (cos φ / rx, sin φ / ry); the surfaces touch where that point is the sphere's point r along
// the opposite direction.
struct Touch {
  float y, nx, ny;
};
Touch EllipsoidOnSphere(double rx, double ry, double r, double dx) {
  const double pi = std::acos(-1.0);
  const auto normal = [&](double phi, double& ux, double& uy) {
    const double ex = std::cos(phi) / rx, ey = std::sin(phi) / ry;
    const double len = std::hypot(ex, ey);
    ux = -ex / len;  // the sphere's outward normal at the contact
    uy = -ey / len;
  };
  // g(φ) = the outline point's x − the sphere point's x: ≥ 0 at -π/2, < 0 at -π.
  double lo = -pi, hi = -pi / 2;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    double ux, uy;
    normal(mid, ux, uy);
    const double g = dx + rx * std::cos(mid) - r * ux;
    (g < 0 ? lo : hi) = mid;
  }
  double ux, uy;
  normal(hi, ux, uy);
  return {float(r * uy - ry * std::sin(hi)), float(ux), float(uy)};
}

// An ellipsoid falling straight down onto a sphere (method 1, response 1) stops with its surface on
// the sphere's, on top of it and off to the side, tall and flat: the contact point lies on the
// sphere, the normal points from the sphere's centre to it, and the centre is where the two
// surfaces touch (plus the 0.001 kept in front of a contact, measured in the sweep's space).
TEST_F(CollisionUpdateTest, AnEllipsoidRestsOnASphereWithTheSurfacesTouching) {
  struct Case {
    float rx, ry, r, dx;
  };
  const Case cases[] = {{0.5f, 1, 1.5f, 0}, {0.5f, 1, 1.5f, 0.6f}, {0.5f, 1, 1.5f, 1.2f},
                        {1, 0.5f, 1.5f, 0}, {1, 0.5f, 1.5f, 1.0f}, {0.5f, 1, 0.4f, 0.3f},
                        {1, 1, 1.5f, 1.0f}};
  const float cx = 2, cy = -1, cz = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE("radii " + std::to_string(c.rx) + " x " + std::to_string(c.ry) + " on " +
                 std::to_string(c.r) + ", " + std::to_string(c.dx) + " to the side");
    RestoreStartValues();
    EntityRef ball = CreatePivot();
    PositionEntity(ball, cx, cy, cz);
    EntityRadius(ball, c.r);
    EntityType(ball, kScenery);
    Collisions(kMover, kScenery, 1, 1);
    EntityRef mover = Mover(cx + c.dx, cy + 10, cz, cx + c.dx, cy - 10, cz, c.rx, c.ry);
    UpdateWorld();

    const Touch touch = EllipsoidOnSphere(c.rx, c.ry, c.r, c.dx);
    const float k = c.rx / c.ry;
    const float skin =
        0.001f * std::sqrt(touch.nx * touch.nx + touch.ny * touch.ny / (k * k)) / touch.ny;
    EXPECT_NEAR(EntityX(mover, 1), cx + c.dx, kTol);
    EXPECT_NEAR(EntityZ(mover, 1), cz, kTol);
    EXPECT_NEAR(EntityY(mover, 1), cy + touch.y + skin, 2e-4f);

    ASSERT_EQ(CountCollisions(mover), 1);
    EXPECT_EQ(CollisionEntity(mover, 1), ball);
    EXPECT_NEAR(CollisionNX(mover, 1), touch.nx, 1e-3f);
    EXPECT_NEAR(CollisionNY(mover, 1), touch.ny, 1e-3f);
    EXPECT_NEAR(CollisionNZ(mover, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(CollisionX(mover, 1), cx + c.r * touch.nx, 1e-3f);
    EXPECT_NEAR(CollisionY(mover, 1), cy + c.r * touch.ny, 1e-3f);
    EXPECT_NEAR(CollisionZ(mover, 1), cz, 1e-3f);
  }
}

// A radius or a box size below 0 is taken by its size, with one log line per call: a mover of
// radius -1 rests on a floor mesh like one of radius 1 (the sweep's search box no longer shrinks
// below the mover), an ellipsoid of radii (0.5, -2) like one of (0.5, 2) (its 0.001 in front of a
// contact stretched four times with its height), a sphere destination of radius -2 like one of
// radius 2, and a box of negative sizes, measured from the other corner, is met on its top face
// from above.
TEST_F(CollisionUpdateTest, NegativeRadiiAndBoxSizesAreTakenByTheirSize) {
  enum Dest { kFloor, kSphere, kBox };
  struct Case {
    const char* what;
    float rx, ry;  // the mover's radii
    Dest dest;
    float size[6];  // the sphere's radii or the box
    float rest_y;
    size_t log_lines;
  };
  const Case cases[] = {
      {"radius -1 on a floor", -1, 0, kFloor, {}, 1.001f, 1},
      {"radii 0.5, -2 on a floor", 0.5f, -2, kFloor, {}, 2.004f, 1},
      {"radii -0.5, -2 on a floor", -0.5f, -2, kFloor, {}, 2.004f, 1},
      {"radius 1 on a sphere of radius -2", 1, 0, kSphere, {-2, 0}, 3.001f, 1},
      {"radius -1 on a sphere of radius -2", -1, 0, kSphere, {-2, 0}, 3.001f, 2},
      {"radius 1 on a box of -2, -2, -2", 1, 0, kBox, {1, 1, 1, -2, -2, -2}, 2.001f, 1},
      {"radius 1 on a box of 2, -3, 2", 1, 0, kBox, {-1, 1, -1, 2, -3, 2}, 2.001f, 1},
      {"radius 1 on a box of -4, 1, -4", 1, 0, kBox, {2, 0, 2, -4, 1, -4}, 2.001f, 1},
      {"radii 0.5, 1 on a box of -2, -2, -2", 0.5f, 1, kBox, {1, 1, 1, -2, -2, -2}, 2.002f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    testing::LogCapture log;
    int method = 2;
    if (c.dest == kFloor) {
      FloorTriangle();
    } else {
      EntityRef dest = CreatePivot();
      if (c.dest == kSphere) {
        EntityRadius(dest, c.size[0], c.size[1]);
        method = 1;
      } else {
        EntityBox(dest, c.size[0], c.size[1], c.size[2], c.size[3], c.size[4], c.size[5]);
        method = 3;
      }
      EntityType(dest, kScenery);
    }
    Collisions(kMover, kScenery, method, 2);
    EntityRef mover = Mover(0, 10, 0, 0, -10, 0, c.rx, c.ry);
    EXPECT_EQ(log.lines().size(), c.log_lines) << log.Joined();
    UpdateWorld();
    EXPECT_NEAR(EntityY(mover, 1), c.rest_y, kTol);
    EXPECT_NEAR(EntityX(mover, 1), 0.0f, kTol);
    ASSERT_EQ(CountCollisions(mover), 1);
    EXPECT_NEAR(CollisionY(mover, 1),
                c.dest == kSphere ? 2.0f
                : c.dest == kBox  ? 1.0f
                                  : 0.0f,
                kTol);
    EXPECT_NEAR(CollisionNY(mover, 1), 1.0f, kTol);
  }
}

// A mover with a horizontal radius of 0 cannot be squashed into a sphere; it sweeps as a point (a
// sphere of its horizontal radius) and its position stays a number. One given a radius below 0
// sweeps at that radius's size.
TEST_F(CollisionUpdateTest, AMoverWithoutAHorizontalRadiusStaysANumber) {
  for (float rx : {0.0f, -1.0f}) {
    SCOPED_TRACE("rx " + std::to_string(rx));
    RestoreStartValues();
    MeshRef cube = CreateCube();
    EntityType(cube, kScenery);
    Collisions(kMover, kScenery, 2, 2);
    testing::LogCapture log;
    EntityRef thin = Mover(0.5f, 10, 0.5f, 0.5f, -10, 0.5f, rx, 2);
    EXPECT_EQ(log.lines().size(), rx < 0 ? 1u : 0u) << log.Joined();
    UpdateWorld();
    EXPECT_TRUE(std::isfinite(EntityX(thin, 1)));
    EXPECT_TRUE(std::isfinite(EntityY(thin, 1)));
    EXPECT_TRUE(std::isfinite(EntityZ(thin, 1)));
    ASSERT_EQ(CountCollisions(thin), 1);
    EXPECT_NEAR(CollisionY(thin, 1), 1.0f, 0.01f);
  }
}

// ---- who records what ----

// Only movers sweep: a sphere standing still records nothing when another runs into it; the
// runner records the contact, and EntityCollided finds the pair from either side.
TEST_F(CollisionUpdateTest, AStandingEntityRecordsNothingAndEntityCollidedSeesBothWays) {
  Collisions(kMover, kMover, 1, 1);
  EntityRef standing = Mover(0, 0, 0, 0, 0, 0);
  EntityRef runner = Mover(5, 0, 0, 0, 0, 0);
  UpdateWorld();
  EXPECT_EQ(CountCollisions(standing), 0);
  EXPECT_NEAR(EntityX(standing, 1), 0.0f, kTol);
  ASSERT_EQ(CountCollisions(runner), 1);
  EXPECT_NEAR(EntityX(runner, 1), 2.001f, kTol);
  EXPECT_EQ(CollisionEntity(runner, 1), standing);
  EXPECT_NEAR(CollisionX(runner, 1), 1.0f, kTol);
  EXPECT_NEAR(CollisionNX(runner, 1), 1.0f, kTol);

  EXPECT_EQ(EntityCollided(runner, kMover), standing);  // its own impact
  EXPECT_EQ(EntityCollided(standing, kMover), runner);  // the impact of an entity of that type
  EXPECT_EQ(EntityCollided(runner, kScenery), nullptr);
  EXPECT_EQ(EntityCollided(standing, kScenery), nullptr);
}

// Squeezed between a floor and a ceiling opposite to it, the second slide would end behind the
// floor's plane: the sweep gives up and the mover goes back to where the update found it, with
// both contacts recorded.
TEST_F(CollisionUpdateTest, SlidingIntoAnOppositePlaneFallsBackToTheOldPosition) {
  FloorTriangle(0);
  CeilingTriangle(2.0008f);
  Collisions(kMover, kScenery, 2, 2);
  EntityRef ball = Mover(0, 1.0005f, 0, 5, 0, 0);
  UpdateWorld();
  EXPECT_NEAR(EntityX(ball, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(EntityY(ball, 1), 1.0005f, 1e-6f);
  ASSERT_EQ(CountCollisions(ball), 2);
  EXPECT_NEAR(CollisionNY(ball, 1), 1.0f, kTol);
  EXPECT_NEAR(CollisionNY(ball, 2), -1.0f, kTol);
}

// ---- collision types and rules ----

TEST_F(CollisionUpdateTest, EntityTypeMovesTheEntityBetweenTheTypeLists) {
  auto in = [](int type, const EntityRef& ent) {
    const auto& list = TCollisionPair::ent_lists[type];
    return list && list->Contains(ent);
  };
  EntityRef e = CreatePivot();
  PositionEntity(e, 1, 2, 3);
  EntityType(e, 2);
  EXPECT_TRUE(in(2, e));
  EXPECT_EQ(GetEntityType(e), 2);
  EntityType(e, 3);
  EXPECT_FALSE(in(2, e));
  EXPECT_TRUE(in(3, e));
  EntityType(e, 3);  // the same type again: still listed once
  EXPECT_EQ(TCollisionPair::ent_lists[3]->Count(), 1u);
  EntityType(e, 0);
  EXPECT_FALSE(in(2, e));
  EXPECT_FALSE(in(3, e));
  EXPECT_EQ(GetEntityType(e), 0);
  // Whatever the type, the old position becomes the current world position.
  EXPECT_FLOAT_EQ(e->old_x, 1.0f);
  EXPECT_FLOAT_EQ(e->old_y, 2.0f);
  EXPECT_FLOAT_EQ(e->old_z, 3.0f);

  // Recursively: the entity, then its descendants depth-first, each at its own world position.
  EntityRef root = CreatePivot();
  PositionEntity(root, 10, 0, 0);
  EntityRef a = CreatePivot(root);
  EntityRef a1 = CreatePivot(a);
  EntityRef b = CreatePivot(root);
  PositionEntity(a1, 0, 5, 0);
  EntityType(root, 4, 1);
  std::vector<EntityRef> listed;
  for (const EntityRef& ent : *TCollisionPair::ent_lists[4]) listed.push_back(ent);
  EXPECT_EQ(listed, (std::vector<EntityRef>{root, a, a1, b}));
  EXPECT_FLOAT_EQ(a1->old_x, 10.0f);
  EXPECT_FLOAT_EQ(a1->old_y, 5.0f);
  // Without the flag only the entity itself changes.
  EntityType(root, 5);
  EXPECT_EQ(GetEntityType(root), 5);
  EXPECT_EQ(GetEntityType(a), 4);
}

TEST_F(CollisionUpdateTest, ARuleForTheSamePairOfTypesIsReplacedAndClearCollisionsRemovesAll) {
  Collisions(1, 2, 2, 2);
  Collisions(1, 3, 2, 2);
  Collisions(1, 2, 1, 1);
  ASSERT_EQ(TCollisionPair::list.Count(), 2u);
  const auto first = TCollisionPair::list.First();
  EXPECT_EQ(first->src_type, 1);
  EXPECT_EQ(first->des_type, 2);
  EXPECT_EQ(first->col_method, 1);
  EXPECT_EQ(first->response, 1);

  // Cleared rules collide no more; the entities keep their types.
  MeshRef floor = FloorTriangle();
  EntityRef ball = Mover(0, 5, 0, 0, -5, 0);
  ClearCollisions();
  EXPECT_TRUE(TCollisionPair::list.IsEmpty());
  UpdateWorld();
  EXPECT_EQ(CountCollisions(ball), 0);
  EXPECT_NEAR(EntityY(ball, 1), -5.0f, kTol);
  EXPECT_EQ(GetEntityType(ball), kMover);
  EXPECT_EQ(GetEntityType(floor), kScenery);
}

// Types outside 0..99 are refused with one log line each and change nothing.
TEST_F(CollisionUpdateTest, TypesOutside0To99AreRefused) {
  EntityRef e = CreatePivot();
  EntityType(e, 7);
  testing::LogCapture log;
  for (int bad : {-1, 100, 1000}) {
    log.Clear();
    EntityType(e, bad);
    EXPECT_EQ(GetEntityType(e), 7);
    Collisions(1, bad, 2, 2);
    Collisions(bad, 1, 2, 2);
    EXPECT_EQ(EntityCollided(e, bad), nullptr);
    EXPECT_EQ(log.lines().size(), 4u) << log.Joined();
  }
  EXPECT_TRUE(TCollisionPair::list.IsEmpty());
  EXPECT_TRUE(TCollisionPair::ent_lists[7]->Contains(e));
  UpdateWorld();  // nothing refused left a trace to trip over
}

// ---- impact readers ----

TEST_F(CollisionUpdateTest, ImpactReadersAnswerZeroOrNullOutside1ToCountCollisions) {
  FloorTriangle();
  Collisions(kMover, kScenery, 2, 2);
  EntityRef ball = Mover(0, 5, 0, 0, -5, 0);
  UpdateWorld();
  ASSERT_EQ(CountCollisions(ball), 1);
  for (int index : {0, 2, -1}) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(CollisionX(ball, index), 0.0f);
    EXPECT_EQ(CollisionY(ball, index), 0.0f);
    EXPECT_EQ(CollisionZ(ball, index), 0.0f);
    EXPECT_EQ(CollisionNX(ball, index), 0.0f);
    EXPECT_EQ(CollisionNY(ball, index), 0.0f);
    EXPECT_EQ(CollisionNZ(ball, index), 0.0f);
    EXPECT_EQ(CollisionTime(ball, index), 0.0f);
    EXPECT_EQ(CollisionEntity(ball, index), nullptr);
    EXPECT_EQ(CollisionSurface(ball, index), nullptr);
    EXPECT_EQ(CollisionTriangle(ball, index), 0);
  }
  EXPECT_NE(CollisionY(ball, 1) + CollisionNY(ball, 1), 0.0f);  // index 1 is read

  // ResetEntity forgets them and restarts the path where the entity is.
  PositionEntity(ball, 0, 20, 0);
  ResetEntity(ball);
  EXPECT_EQ(CountCollisions(ball), 0);
  EXPECT_EQ(CollisionEntity(ball, 1), nullptr);
  UpdateWorld();
  EXPECT_EQ(CountCollisions(ball), 0);
  EXPECT_NEAR(EntityY(ball, 1), 20.0f, kTol);

  // Null handles: one log line each, 0 or Null.
  testing::LogCapture log;
  const EntityRef none;
  EXPECT_EQ(CountCollisions(none), 0);
  EXPECT_EQ(CollisionX(none, 1), 0.0f);
  EXPECT_EQ(CollisionEntity(none, 1), nullptr);
  EXPECT_EQ(CollisionSurface(none, 1), nullptr);
  EXPECT_EQ(EntityType(none, 1), 0);
  EXPECT_EQ(GetEntityType(none), 0);
  EXPECT_EQ(EntityCollided(none, 1), nullptr);
  EXPECT_EQ(ResetEntity(none), 0);
  EXPECT_EQ(log.lines().size(), 8u) << log.Joined();
}

// Sphere (method 1) and box (method 3) contacts have no surface, even when the destination is a
// mesh and a triangle of another destination was hit later along the same step. The box turns
// with its entity but keeps its size whatever the entity's scale; the sphere is its x radius.
TEST_F(CollisionUpdateTest, SphereAndBoxDestinationsStopTheMoverWithoutASurface) {
  constexpr int kTarget = 3;
  const float edge = 10.0f - std::sqrt(2.0f);  // the near vertical edge of the turned box
  struct Case {
    int method;
    float contact_z;
  };
  for (const Case c : {Case{1, 8.0f}, Case{3, edge}}) {
    SCOPED_TRACE("method " + std::to_string(c.method));
    RestoreStartValues();
    // Behind the target, a wall whose triangle 1 lies across the mover's path.
    MeshRef wall = Wall(-4, -4, 10, 10, 15);
    MeshRef target = c.method == 1 ? CreateSphere() : CreateCube();
    PositionEntity(target, 0, 0, 10);
    if (c.method == 1) {
      EntityRadius(target, 2);
    } else {
      RotateEntity(target, 0, 45, 0);
      ScaleEntity(target, 3, 3, 3);
    }
    EntityType(target, kTarget);
    Collisions(kMover, kScenery, 2, 1);
    Collisions(kMover, kTarget, c.method, 1);
    EntityRef ball = Mover(0, 0, 0, 0, 0, 20);
    UpdateWorld();

    EXPECT_NEAR(EntityZ(ball, 1), c.contact_z - 1.001f, kTol);
    ASSERT_EQ(CountCollisions(ball), 1);
    EXPECT_EQ(CollisionEntity(ball, 1), target);
    EXPECT_NEAR(CollisionZ(ball, 1), c.contact_z, kTol);
    EXPECT_NEAR(CollisionNZ(ball, 1), -1.0f, kTol);
    EXPECT_EQ(CollisionSurface(ball, 1), nullptr);
    EXPECT_EQ(CollisionTriangle(ball, 1), 0);
    EXPECT_EQ(EntityCollided(ball, kTarget), target);

    // Without the target in the way the wall's triangle 1 is what stops it.
    HideEntity(target);
    PositionEntity(ball, 0, 0, 0);
    ResetEntity(ball);
    PositionEntity(ball, 0, 0, 20);
    UpdateWorld();
    ASSERT_EQ(CountCollisions(ball), 1);
    EXPECT_EQ(CollisionEntity(ball, 1), wall);
    EXPECT_EQ(CollisionSurface(ball, 1), GetSurface(wall, 1));
    EXPECT_EQ(CollisionTriangle(ball, 1), 1);
  }
}

// ---- hidden, copied and freed entities ----

// A hidden mover is not swept and keeps its old position (its impacts are cleared); shown again,
// its next sweep starts there. A hidden destination is not hit.
TEST_F(CollisionUpdateTest, AHiddenEntityKeepsItsOldPositionUntilItIsShown) {
  MeshRef floor = FloorTriangle();
  Collisions(kMover, kScenery, 2, 2);
  EntityRef ball = Mover(0, 5, 0, 0, 3, 0);
  UpdateWorld();
  HideEntity(ball);
  PositionEntity(ball, 0, -5, 0);
  UpdateWorld();
  UpdateWorld();
  EXPECT_NEAR(EntityY(ball, 1), -5.0f, kTol);  // not swept
  EXPECT_EQ(CountCollisions(ball), 0);
  ShowEntity(ball);
  UpdateWorld();  // from (0, 3, 0), where the last update it took part in left it
  EXPECT_NEAR(EntityY(ball, 1), 1.001f, kTol);
  ASSERT_EQ(CountCollisions(ball), 1);
  EXPECT_NEAR(CollisionTime(ball, 1), 0.25f, kTol);

  // Impacts are replaced also by an update the entity is hidden for.
  HideEntity(ball);
  UpdateWorld();
  EXPECT_EQ(CountCollisions(ball), 0);

  // A hidden floor lets the mover through.
  ShowEntity(ball);
  HideEntity(floor);
  PositionEntity(ball, 0, -5, 0);
  UpdateWorld();
  EXPECT_NEAR(EntityY(ball, 1), -5.0f, kTol);
  EXPECT_EQ(CountCollisions(ball), 0);
}

// A copy joins its type's list behind the original and starts its path where it is made; a freed
// entity is neither swept nor hit.
TEST_F(CollisionUpdateTest, CopiesStartWhereTheyAreAndFreedEntitiesLeaveTheUpdate) {
  MeshRef ceiling = CeilingTriangle(3);
  MeshRef floor = FloorTriangle(0);
  Collisions(kMover, kScenery, 2, 2);
  EntityRef ball = Mover(0, 5, 0, 0, 5, 0);
  EntityRef copy = CopyEntity(ball);
  std::vector<EntityRef> listed;
  for (const EntityRef& ent : *TCollisionPair::ent_lists[kMover]) listed.push_back(ent);
  EXPECT_EQ(listed, (std::vector<EntityRef>{ball, copy}));
  EXPECT_EQ(GetEntityType(copy), kMover);

  UpdateWorld();
  EXPECT_EQ(CountCollisions(ball), 0);  // has not moved
  EXPECT_EQ(CountCollisions(copy), 0);  // nor has the copy: it did not come up from the origin
  EXPECT_NEAR(EntityY(copy, 1), 5.0f, kTol);

  // A copy of the copy is swept right away, from where it was made: down through the back of the
  // ceiling onto the floor. The freed copy is not swept at all.
  EntityRef second = CopyEntity(copy);
  PositionEntity(second, 0, -5, 0);
  FreeEntity(copy);
  EXPECT_FALSE(TCollisionPair::ent_lists[kMover]->Contains(copy));
  PositionEntity(copy, 0, -10, 0);
  UpdateWorld();
  EXPECT_NEAR(EntityY(second, 1), 1.001f, kTol);
  ASSERT_EQ(CountCollisions(second), 1);
  EXPECT_EQ(CollisionEntity(second, 1), floor);

  // A freed floor is hit no more; the impacts naming it still answer until the next update.
  FreeEntity(floor);
  EXPECT_EQ(CollisionEntity(second, 1), floor);
  PositionEntity(second, 0, -10, 0);
  UpdateWorld();
  EXPECT_NEAR(EntityY(second, 1), -10.0f, kTol);
  EXPECT_EQ(CountCollisions(second), 0);

  testing::LogCapture log;
  EXPECT_EQ(CountCollisions(copy), 0);
  EXPECT_EQ(CollisionEntity(copy, 1), nullptr);
  EXPECT_EQ(EntityType(copy, 1), 0);
  EXPECT_EQ(log.lines().size(), 3u) << log.Joined();
  EXPECT_FALSE(TCollisionPair::ent_lists[kMover]->Contains(copy));
}

// A copy made behind a wall stays there: its first update sweeps from where it was made, whether
// it is copied on its own, as a child within a copied subtree, or into a parent of its own.
TEST_F(CollisionUpdateTest, ACopyMadeBehindAWallStaysThere) {
  struct Case {
    const char* what;
    bool in_subtree;    // the mover is the child of a pivot at (0, 0, 8), which is copied
    bool other_parent;  // the copy goes under a pivot at (1, 0, 0)
    float x, z;         // where the copy is made
  };
  const Case cases[] = {
      {"on its own", false, false, 0, 10},
      {"within a copied subtree", true, false, 0, 10},
      {"into another parent", false, true, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    Wall(-10, -10, 10, 10, 5);  // facing the origin
    Collisions(kMover, kScenery, 2, 2);
    EntityRef holder = CreatePivot();
    PositionEntity(holder, 0, 0, c.in_subtree ? 8.0f : 0.0f);
    EntityRef ball = CreatePivot(c.in_subtree ? holder : nullptr);
    EntityRadius(ball, 0.6f);
    PositionEntity(ball, 0, 0, 10, 1);
    EntityType(ball, kMover);
    EntityRef other = CreatePivot();
    PositionEntity(other, 1, 0, 0);

    EntityRef copy;
    if (c.in_subtree) {
      const EntityRef holder_copy = CopyEntity(holder);
      ASSERT_EQ(CountChildren(holder_copy), 1);
      copy = GetChild(holder_copy, 1);
    } else {
      copy = CopyEntity(ball, c.other_parent ? other : nullptr);
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NEAR(EntityZ(copy, 1), c.z, kTol);
    UpdateWorld();
    EXPECT_EQ(CountCollisions(copy), 0);
    EXPECT_NEAR(EntityX(copy, 1), c.x, kTol);
    EXPECT_NEAR(EntityZ(copy, 1), c.z, kTol);

    // Its next move sweeps from there: back toward the origin it meets nothing (the wall faces
    // the origin), and from the origin side it is stopped in front of the wall.
    PositionEntity(copy, c.x, 0, 0, 1);
    UpdateWorld();
    EXPECT_EQ(CountCollisions(copy), 0);
    PositionEntity(copy, c.x, 0, 10, 1);
    UpdateWorld();
    ASSERT_EQ(CountCollisions(copy), 1);
    EXPECT_NEAR(EntityZ(copy, 1), 5.0f - 0.601f, kTol);
  }
}

// ---- fast moves, thin walls and corners ----

// A wall 0.01 thick, crossed by a move of 50 units in one update: straight at it the mover stops
// in front of it; along a diagonal it slides along it into the corner with a second wall and
// stays there.
TEST_F(CollisionUpdateTest, FastMovesStopAtThinWallsAndSlideIntoTheCorner) {
  struct Case {
    const char* what;
    float to_x, to_z;
    float end_z;
    int impacts;
  };
  constexpr float kFront = 10.0f - 0.005f - 1.001f;  // centre in front of either wall
  for (const Case c : {Case{"straight", 50, 0, 0, 1}, Case{"diagonal", 50, 30, kFront, 2}}) {
    SCOPED_TRACE(c.what);
    RestoreStartValues();
    MeshRef east = CreateCube();  // x from 9.995 to 10.005
    PositionEntity(east, 10, 0, 0);
    ScaleEntity(east, 0.005f, 20, 20);
    EntityType(east, kScenery);
    MeshRef north = CreateCube();  // z from 9.995 to 10.005
    PositionEntity(north, 0, 0, 10);
    ScaleEntity(north, 20, 20, 0.005f);
    EntityType(north, kScenery);
    Collisions(kMover, kScenery, 2, 2);
    EntityRef ball = Mover(0, 0, 0, c.to_x, 0, c.to_z);
    UpdateWorld();
    EXPECT_NEAR(EntityX(ball, 1), kFront, kTol);
    EXPECT_NEAR(EntityY(ball, 1), 0.0f, kTol);
    EXPECT_NEAR(EntityZ(ball, 1), c.end_z, kTol);
    EXPECT_EQ(CountCollisions(ball), c.impacts);
    EXPECT_EQ(CollisionEntity(ball, 1), east);

    // Pushing on into the corner the next update keeps it there.
    TranslateEntity(ball, 20, 0, 20);
    UpdateWorld();
    EXPECT_LT(EntityX(ball, 1), 9.0f);
    EXPECT_LT(EntityZ(ball, 1), 9.0f);
  }
}

// ---- the animation pass after the collisions ----

TEST_F(CollisionUpdateTest, UpdateWorldSpeedScalesAnimationButNotCollisions) {
  testing::TempDir dir;
  const std::string path = dir.File("column.b3d");
  ASSERT_TRUE(b3d::SaveSample(path));
  struct Case {
    float speed;
    float time_after_two;
  };
  for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 4}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed));
    RestoreStartValues();
    MeshRef column;
    {
      testing::LogCapture log;  // without a window its texture is named but not loaded
      column = LoadAnimMesh(path);
    }
    ASSERT_NE(column, nullptr);
    Animate(column, 1, 1);
    FloorTriangle();
    Collisions(kMover, kScenery, 2, 2);
    EntityRef ball = Mover(0, 5, 0, 0, -5, 0);
    UpdateWorld(c.speed);
    UpdateWorld(c.speed);
    EXPECT_NEAR(AnimTime(column), c.time_after_two, kTol);
    EXPECT_EQ(Animating(column), 1);
    EXPECT_NEAR(EntityY(ball, 1), 1.001f, kTol);  // collisions run whatever the speed
  }
}

// Running along the inside of a drum of 64 facets, each facet turns the slide a little and is
// a contact of its own: a long run reaches ten contacts in one update and is put back where the
// update found it (the ten impacts stay recorded); a short run ends against the wall.
TEST_F(CollisionUpdateTest, TenContactsInOneUpdateGiveUpAndGoBack) {
  struct Case {
    float to_z;
    bool gives_up;
  };
  for (const Case c : {Case{50, true}, Case{6, false}}) {
    SCOPED_TRACE("to z = " + std::to_string(c.to_z));
    RestoreStartValues();
    MeshRef drum = CreateCylinder(64, 0);
    FlipMesh(drum);  // facing inward
    ScaleEntity(drum, 10, 10, 10);
    EntityType(drum, kScenery);
    Collisions(kMover, kScenery, 2, 2);
    EntityRef ball = Mover(8, 0, 0, 8, 0, c.to_z);
    UpdateWorld();
    if (c.gives_up) {
      EXPECT_EQ(CountCollisions(ball), 10);
      EXPECT_FLOAT_EQ(EntityX(ball, 1), 8.0f);
      EXPECT_FLOAT_EQ(EntityZ(ball, 1), 0.0f);
    } else {
      EXPECT_GE(CountCollisions(ball), 1);
      EXPECT_LT(CountCollisions(ball), 10);
      const float from_axis = std::hypot(EntityX(ball, 1), EntityZ(ball, 1));
      EXPECT_GT(from_axis, 8.9f);
      EXPECT_LT(from_axis, 9.0f);
      EXPECT_GT(EntityZ(ball, 1), 4.0f);
    }
    for (int i = 1; i <= CountCollisions(ball); ++i) EXPECT_EQ(CollisionEntity(ball, i), drum);
  }
}

// ---- the per-type lists under a random mix of operations ----

// Types set and cleared (recursively too), copies, frees, hiding and moves, with updates in
// between: after every step each live entity is in the list of its type exactly once and in no
// other, and no list holds a freed entity.
TEST_F(CollisionUpdateTest, TheTypeListsStayExactThroughTypesCopiesFreesAndUpdates) {
  constexpr int kTypes = 4;
  const auto check = [](const std::vector<EntityRef>& all, int step) {
    for (const EntityRef& e : all) {
      for (int type = 1; type <= kTypes; ++type) {
        size_t count = 0;
        if (const auto& list = TCollisionPair::ent_lists[type]) {
          for (const EntityRef& listed : *list) count += listed == e;
        }
        const size_t want = !e->Freed() && e->collision_type == type ? 1 : 0;
        ASSERT_EQ(count, want) << "step " << step << ", type " << type;
      }
    }
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RestoreStartValues();
    testing::LogCapture log;  // freed entities refuse most steps, each with a line
    std::mt19937 rng(seed);
    const auto below = [&rng](int n) { return int(rng() % unsigned(n)); };
    FloorTriangle();
    for (int a = 1; a <= kTypes; ++a) {
      for (int b = 1; b <= kTypes; ++b) Collisions(a, b, 1 + below(3), 1 + below(4));
    }
    std::vector<EntityRef> all;
    for (int i = 0; i < 6; ++i) all.push_back(CreatePivot());
    for (int step = 0; step < 300; ++step) {
      const EntityRef e = all[size_t(below(int(all.size())))];
      switch (below(8)) {
        case 0:
          EntityType(e, below(kTypes + 1), below(2));
          break;
        case 1: {
          EntityRef copy = CopyEntity(e, below(2) ? nullptr : all[size_t(below(int(all.size())))]);
          if (copy) {
            all.push_back(copy);
            TEntity::WalkDescendants(*copy, [&all](const EntityRef& child) {
              all.push_back(child);
              return false;
            });
          }
          break;
        }
        case 2:
          FreeEntity(e);
          break;
        case 3:
          below(2) ? HideEntity(e) : ShowEntity(e);
          break;
        case 4:
          EntityParent(e, all[size_t(below(int(all.size())))]);
          break;
        case 5: {
          const auto p = CreatePivot(below(2) ? nullptr : e);
          if (p) all.push_back(p);  // Null under a freed parent
          break;
        }
        default:
          PositionEntity(e, float(below(9) - 4), float(below(9) - 2), float(below(9) - 4), 1);
          UpdateWorld();
          break;
      }
      check(all, step);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tessel
