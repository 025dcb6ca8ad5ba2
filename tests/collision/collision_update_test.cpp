// The collision pass of UpdateWorld through the commands: rules, collision types and the per-type
// lists, the sweep's responses (stop, slide, slide limited horizontally), ellipsoids, the give-up
// fallback, impacts and their readers, hidden, copied and freed entities, and the animation pass
// that follows the collisions.
//
// Floors are meshes in the x-z plane facing up (corners clockwise as seen from above); movers are
// pivots of type 1 colliding with type 2.
#include "engine/collision/collision_pair.h"

#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "support/log_capture.h"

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

}  // namespace
}  // namespace tessel
