// Entity placement: the public/stored sign flips, local and world setters and getters, the eager
// rebuild of the subtree, the space transforms and the angle queries toward another entity.
//
// Expected values are worked by hand in the public frame (x right, y up, +z forward). Two facts
// used throughout: yaw 90 turns forward (0, 0, 1) into (-1, 0, 0) and right (1, 0, 0) into
// (0, 0, 1); pitch 90 turns forward into (0, -1, 0).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/entity_fixture.h"
#include "support/log_capture.h"

namespace tessel::scene_test {
namespace {

// Every case here creates its entities through the engine's global lists, which the inherited
// SetUp and TearDown clear on both sides of the case.
class EntitySpaceTest : public EntityFixture {};

// The defaults are an identity placement, so a braced {position} or an empty {} leaves the angles
// at zero and the scale at one.
struct Placement {
  TVector position{0, 0, 0};
  TVector angles{0, 0, 0};  // pitch, yaw, roll
  TVector scale{1, 1, 1};
};

// Each setter is called without a world flag, so under a parent the three values are local to it;
// the default null parent makes a root, where local and world agree.
EntityRef MakePlaced(const Placement& p, const EntityRef& parent = nullptr) {
  EntityRef e = CreatePivot(parent);
  PositionEntity(e, p.position.x, p.position.y, p.position.z);
  RotateEntity(e, p.angles.x, p.angles.y, p.angles.z);
  ScaleEntity(e, p.scale.x, p.scale.y, p.scale.z);
  return e;
}

// The entity's own forward and up directions in public world coordinates, read straight from the
// stored matrix (stored forward is -z, and the z component changes sign on the way out).
TVector MatForward(const EntityRef& e) {
  const auto& g = e->mat.grid;
  // Row 2 is the stored z axis; negating it gives stored forward, and flipping z to public leaves
  // x and y negated and z as stored.
  return {-g[2][0], -g[2][1], g[2][2]};
}
TVector MatUp(const EntityRef& e) {
  const auto& g = e->mat.grid;
  // Row 1 is the stored up axis, so only its z component changes sign on the way out.
  return {g[1][0], g[1][1], -g[1][2]};
}

// ---- signs in both frames ----

TEST_F(EntitySpaceTest, PositionIsStoredWithZNegatedAndReadBackPublic) {
  // The cases cover a positive, a mixed and a negative z, and a fractional component.
  const std::vector<TVector> cases = {{0, 0, 5}, {1, -2, 3}, {-4, 0.5f, -7}};
  for (const TVector& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position (" << c.x << ", " << c.y << ", " << c.z << ")");
    EntityRef e = CreatePivot();
    // Flag 0 asks for a local set, and a root's local and world placements coincide, so both
    // readers below must give back the public values.
    EXPECT_EQ(PositionEntity(e, c.x, c.y, c.z, 0), 0);
    EXPECT_FLOAT_EQ(e->px, c.x);
    EXPECT_FLOAT_EQ(e->py, c.y);
    // The stored z field holds the negated public z; x and y are stored as given.
    EXPECT_FLOAT_EQ(e->pz, -c.z);
    // Row 3 of the matrix is the translation and carries the same z negation as the fields.
    EXPECT_FLOAT_EQ(e->mat.grid[3][0], c.x);
    EXPECT_FLOAT_EQ(e->mat.grid[3][1], c.y);
    EXPECT_FLOAT_EQ(e->mat.grid[3][2], -c.z);
    // GetMatElement reads the grid by row and column with no sign conversion, so it sees the
    // stored -z.
    EXPECT_FLOAT_EQ(GetMatElement(e, 3, 2), -c.z);
    ExpectNear(LocalPosition(e), c, "local");
    ExpectNear(WorldPosition(e), c, "world");
  }
}

TEST_F(EntitySpaceTest, RotationIsStoredWithPitchNegatedAndReadBackPublic) {
  const std::vector<TVector> cases = {{30, 0, 0}, {-20, 0, 0},  {0, 90, 0},     {0, -135, 0},
                                      {0, 0, 45}, {20, 40, 10}, {-60, 170, -80}};
  for (const TVector& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angles (" << c.x << ", " << c.y << ", " << c.z << ")");
    EntityRef e = CreatePivot();
    EXPECT_EQ(RotateEntity(e, c.x, c.y, c.z, 0), 0);
    // Only pitch is stored negated; yaw and roll keep their public sign.
    EXPECT_FLOAT_EQ(e->rx, -c.x);
    EXPECT_FLOAT_EQ(e->ry, c.y);
    EXPECT_FLOAT_EQ(e->rz, c.z);
    // Tolerance 0 demands the local angles back exactly as set, while world angles are only
    // required within kTol.
    ExpectNear(LocalAngles(e), c, "local angles", 0);
    ExpectNear(WorldAngles(e), c, "world angles");
  }
}

TEST_F(EntitySpaceTest, PositivePitchLooksDownYawTurnsLeftRollLeansLeft) {
  struct Case {
    TVector angles;
    TVector forward;
    TVector up;
  };
  // cos 45 and sin 45, used for the yaw -45 case.
  const float h = 0.70710678f;
  // Pitch 30 tips forward to (0, -sin 30, cos 30) and up toward +z; yaw -45 turns forward toward
  // +x; roll 30 leans up toward -x and leaves forward alone.
  const std::vector<Case> cases = {
      {{30, 0, 0}, {0, -0.5f, 0.8660254f}, {0, 0.8660254f, 0.5f}},
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {{0, 90, 0}, {-1, 0, 0}, {0, 1, 0}},
      {{0, -45, 0}, {h, 0, h}, {0, 1, 0}},
      {{0, 0, 30}, {0, 0, 1}, {-0.5f, 0.8660254f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "angles (" << c.angles.x << ", " << c.angles.y << ", " << c.angles.z << ")");
    EntityRef e = CreatePivot();
    RotateEntity(e, c.angles.x, c.angles.y, c.angles.z);
    ExpectNear(MatForward(e), c.forward, "forward");
    ExpectNear(MatUp(e), c.up, "up");
  }
}

TEST_F(EntitySpaceTest, ChildWorldPositionGoesThroughParentPlacement) {
  struct Case {
    const char* what;
    Placement parent;
    TVector child_local;
    TVector world;
  };
  // Each parent is turned about one axis only, so the child's world position follows from the two
  // facts in the file header, e.g. yaw 90 sends local (10, 0, 0) to (0, 0, 10).
  const std::vector<Case> cases = {
      {"yaw 90, child ahead", {{0, 0, 0}, {0, 90, 0}}, {0, 0, 10}, {-10, 0, 0}},
      {"yaw 90, child right", {{0, 0, 0}, {0, 90, 0}}, {10, 0, 0}, {0, 0, 10}},
      {"pitch 90, child ahead", {{0, 0, 0}, {90, 0, 0}}, {0, 0, 10}, {0, -10, 0}},
      {"roll 90, child right", {{0, 0, 0}, {0, 0, 90}}, {10, 0, 0}, {0, 10, 0}},
      // yaw 180 sends (x, z) to (-x, -z); then scale 2, then the parent's offset
      {"moved, yaw 180, scale 2", {{1, 2, 3}, {0, 180, 0}, {2, 2, 2}}, {1, 0, 1}, {-1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntityRef parent = MakePlaced(c.parent);
    EntityRef child = CreatePivot(parent);
    // Flag 0 makes child_local relative to the parent, so local reads it back unchanged and world
    // carries the parent's placement.
    PositionEntity(child, c.child_local.x, c.child_local.y, c.child_local.z, 0);
    ExpectNear(LocalPosition(child), c.child_local, "local");
    ExpectNear(WorldPosition(child), c.world, "world");
  }
}

// ---- relative setters ----

TEST_F(EntitySpaceTest, MoveEntityStepsAlongOwnAxesIgnoringScale) {
  struct Case {
    const char* what;
    Placement start;
    TVector step;
    TVector end;
  };
  // The step is rotated by the entity's own turn but never scaled: from (2, 3, 4) under yaw 90 and
  // scale 5, forward 1 becomes (-1, 0, 0), ending at (1, 3, 4); a z scale of 4 still moves 2 for a
  // step of 2.
  const std::vector<Case> cases = {
      {"yaw 90, forward", {{0, 0, 0}, {0, 90, 0}}, {0, 0, 1}, {-1, 0, 0}},
      {"yaw 90, forward, scale 5", {{0, 0, 0}, {0, 90, 0}, {5, 5, 5}}, {0, 0, 1}, {-1, 0, 0}},
      {"from (2, 3, 4), yaw 90, scale 5", {{2, 3, 4}, {0, 90, 0}, {5, 5, 5}}, {0, 0, 1}, {1, 3, 4}},
      {"pitch 90, forward", {{0, 0, 0}, {90, 0, 0}}, {0, 0, 1}, {0, -1, 0}},
      {"yaw 90, right, scale 2", {{0, 0, 0}, {0, 90, 0}, {2, 2, 2}}, {1, 0, 0}, {0, 0, 1}},
      {"roll 90, right, scale 3", {{0, 0, 0}, {0, 0, 90}, {3, 3, 3}}, {1, 0, 0}, {0, 1, 0}},
      {"no turn, uneven scale", {{0, 0, 0}, {0, 0, 0}, {1, 1, 4}}, {0, 0, 2}, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntityRef e = MakePlaced(c.start);
    // MoveEntity reports 0 on success; a root's local and world results must then agree.
    EXPECT_EQ(MoveEntity(e, c.step.x, c.step.y, c.step.z), 0);
    ExpectNear(LocalPosition(e), c.end, "local");
    ExpectNear(WorldPosition(e), c.end, "world");
  }
}

TEST_F(EntitySpaceTest, MoveEntityOfAChildStepsInTheParentsSpace) {
  EntityRef parent = MakePlaced({{0, 0, 0}, {0, 90, 0}, {2, 2, 2}});
  EntityRef child = CreatePivot(parent);
  // The child's step lands in its local position (0, 0, 1), which the parent's yaw 90 turns into
  // (-1, 0, 0) and its scale 2 doubles to (-2, 0, 0).
  MoveEntity(child, 0, 0, 1);
  ExpectNear(LocalPosition(child), {0, 0, 1}, "local");
  ExpectNear(WorldPosition(child), {-2, 0, 0}, "world");
}

TEST_F(EntitySpaceTest, TurnEntityAddsToLocalAnglesWhateverTheWorldFlag) {
  for (int world : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "world flag " << world);
    // The parent is pitched as well as yawed, so a turn made in world terms would differ from one
    // made in local terms.
    EntityRef parent = MakePlaced({{0, 0, 0}, {20, 90, 0}});
    EntityRef e = CreatePivot(parent);
    RotateEntity(e, 5, 10, 15);
    // Angles add component-wise: 5+10, 10+20, 15+30, with the pitch of 15 stored as -15.
    EXPECT_EQ(TurnEntity(e, 10, 20, 30, world), 0);
    EXPECT_FLOAT_EQ(e->rx, -15);
    EXPECT_FLOAT_EQ(e->ry, 30);
    EXPECT_FLOAT_EQ(e->rz, 45);
    // Yaw 30 - 40 gives -10; pitch and roll stay at 15 and 45, and tolerance 0 requires exact
    // addition.
    TurnEntity(e, 0, -40, 0, world);
    ExpectNear(LocalAngles(e), {15, -10, 45}, "after a second turn", 0);
  }
}

TEST_F(EntitySpaceTest, TranslateEntityLocallyMovesAlongTheParentsAxes) {
  EntityRef parent = MakePlaced({{5, -1, 2}, {0, 90, 0}, {2, 2, 2}});
  EntityRef child = CreatePivot(parent);
  PositionEntity(child, 1, 1, 1);
  RotateEntity(child, 0, 45, 0);  // the child's own turn must not bend the step
  // With flag 0 the step is added straight to the local position, which is expressed in the
  // parent's axes, not the child's.
  EXPECT_EQ(TranslateEntity(child, 0, 0, 1, 0), 0);
  ExpectNear(LocalPosition(child), {1, 1, 2}, "local");
  // local (1, 1, 2) under yaw 90 is (-2, 1, 1); doubled (-4, 2, 2); plus (5, -1, 2)
  ExpectNear(WorldPosition(child), {1, 1, 4}, "world");
}

TEST_F(EntitySpaceTest, TranslateEntityInWorldTermsMovesAlongWorldAxesTimesParentScale) {
  // The parent's rotation is undone exactly; its scale is not divided out, so a uniform parent
  // scale s lengthens the world step s times.
  const std::vector<TVector> parent_angles = {{0, 90, 0}, {30, 90, 0}, {-20, 135, 40}};
  for (const TVector& angles : parent_angles) {
    // Scale 1 and scale 2 separate a step that is multiplied by the parent's scale from one that
    // is not.
    for (float s : {1.0f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << "parent angles (" << angles.x << ", " << angles.y << ", "
                                        << angles.z << "), scale " << s);
      // The child starts at its parent's origin, so its world start is (5, -1, 2) for every parent
      // angle.
      EntityRef parent = MakePlaced({{5, -1, 2}, angles, {s, s, s}});
      EntityRef child = CreatePivot(parent);
      // The child's own rotation is set so that a step wrongly taken along the child's axes would
      // show.
      RotateEntity(child, 10, 50, 0);
      EXPECT_EQ(TranslateEntity(child, 1, 2, 3, 1), 0);
      ExpectNear(WorldPosition(child), {5 + s * 1, -1 + s * 2, 2 + s * 3}, "world");
    }
  }
  // A root has no parent space, so its own yaw 90 and scale 3 are ignored: (1, 1, 1) + (1, 2, 3)
  // gives (2, 3, 4).
  EntityRef root = MakePlaced({{1, 1, 1}, {0, 90, 0}, {3, 3, 3}});
  TranslateEntity(root, 1, 2, 3, 1);
  ExpectNear(WorldPosition(root), {2, 3, 4}, "a root moves along world axes unscaled");
}

// ---- world-flag setters ----

TEST_F(EntitySpaceTest, WorldSettersUnderATurnedScaledMovedParentGiveTheAskedWorldValues) {
  // The parent is moved, turned and scaled, so every world-to-local division and rotation is
  // exercised at once.
  EntityRef parent = MakePlaced({{3, -2, 7}, {0, 90, 0}, {2, 2, 2}});
  EntityRef child = CreatePivot(parent);

  EXPECT_EQ(PositionEntity(child, 1, 2, 3, 1), 0);
  ExpectNear(WorldPosition(child), {1, 2, 3}, "world position");
  // offset from the parent (-2, 4, -4); halved (-1, 2, -2); turned back by yaw -90
  ExpectNear(LocalPosition(child), {-2, 2, 1}, "local position");

  // Yaw-only parent: the angle-by-angle subtraction is exact.
  EXPECT_EQ(RotateEntity(child, 10, 30, 20, 1), 0);
  ExpectNear(WorldAngles(child), {10, 30, 20}, "world angles");
  // World yaw 30 minus the parent's 90 gives -60; pitch and roll pass through because the parent
  // has neither.
  ExpectNear(LocalAngles(child), {10, -60, 20}, "local angles");

  EXPECT_EQ(ScaleEntity(child, 8, 8, 8, 1), 0);
  ExpectNear(WorldScale(child), {8, 8, 8}, "world scale");
  // World scale 8 over the parent's 2 leaves a local 4.
  ExpectNear(LocalScale(child), {4, 4, 4}, "local scale");

  // Turning and scaling the child about its own origin must not move that origin away from the
  // world position set earlier.
  ExpectNear(WorldPosition(child), {1, 2, 3}, "the child's own turn and scale keep its origin");

  EntityRef uneven = CreatePivot(parent);
  ScaleEntity(uneven, 6, 4, 1, 1);
  ExpectNear(WorldScale(uneven), {6, 4, 1}, "uneven world scale");
  // Each axis is divided separately by the parent's uniform 2: 6/2, 4/2, 1/2.
  ExpectNear(LocalScale(uneven), {3, 2, 0.5f}, "uneven local scale");

  // One level further down the division runs over every ancestor.
  EntityRef grandchild = CreatePivot(child);
  PositionEntity(grandchild, -5, 0.5f, 9, 1);
  ExpectNear(WorldPosition(grandchild), {-5, 0.5f, 9}, "grandchild world position");
  ScaleEntity(grandchild, 16, 4, 2, 1);
  ExpectNear(WorldScale(grandchild), {16, 4, 2}, "grandchild world scale");
  // The grandchild's divisor is the child's world scale, 4 × 2 = 8, so 16, 4 and 2 become 2, 0.5
  // and 0.25.
  ExpectNear(LocalScale(grandchild), {2, 0.5f, 0.25f}, "grandchild local scale");
}

TEST_F(EntitySpaceTest, RotateEntityInWorldTermsAboutTheParentsOwnAxis) {
  struct Case {
    const char* what;
    TVector parent_angles;
    TVector world;  // asked for
    TVector local;  // the angle-by-angle difference
  };
  // With a single-axis parent the local angle is a plain difference, e.g. yaw 45 - (-120) = 165.
  const std::vector<Case> cases = {
      {"pitch", {30, 0, 0}, {50, 0, 0}, {20, 0, 0}},
      {"yaw", {0, -120, 0}, {0, 45, 0}, {0, 165, 0}},
      {"roll", {0, 0, 25}, {0, 0, 70}, {0, 0, 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parent's position and scale must have no effect on the angles.
    EntityRef parent = MakePlaced({{2, 3, 4}, c.parent_angles, {2, 2, 2}});
    EntityRef child = CreatePivot(parent);
    EXPECT_EQ(RotateEntity(child, c.world.x, c.world.y, c.world.z, 1), 0);
    ExpectNear(LocalAngles(child), c.local, "local angles");
    ExpectNear(WorldAngles(child), c.world, "world angles");
  }
}

TEST_F(EntitySpaceTest, WorldScaleIsTheProductOfLocalScalesUpTheChain) {
  struct Case {
    std::vector<TVector> chain;  // root first
    TVector world;
  };
  // The product runs per axis down the chain: 2×3×1 = 6, 1×4×0.5 = 2, 0.5×2×(-1) = -1, so a
  // negative scale carries its sign to the world.
  const std::vector<Case> cases = {
      {{{5, 6, 7}}, {5, 6, 7}},
      {{{2, 1, 1}, {3, 1, 1}}, {6, 1, 1}},
      {{{2, 1, 0.5f}, {3, 4, 2}, {1, 0.5f, -1}}, {6, 2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.chain.size() << " levels");
    // Starts null so that the first CreatePivot makes a root and each later one a child of the
    // previous level.
    EntityRef e;
    for (const TVector& s : c.chain) {
      e = CreatePivot(e);
      ScaleEntity(e, s.x, s.y, s.z);
    }
    ExpectNear(LocalScale(e), c.chain.back(), "local", 0);
    ExpectNear(WorldScale(e), c.world, "world");
  }
}

TEST_F(EntitySpaceTest, SettersAndScaleGettersTakeOnlyOneAsWorldOtherGettersAnyNonZero) {
  EntityRef parent = MakePlaced({{10, 0, 0}, {0, 90, 0}, {2, 2, 2}});
  EntityRef child = CreatePivot(parent);
  ScaleEntity(child, 3, 3, 3);

  // Flag 2 counts as local for every setter, so the set value reads back unchanged through flag 0.
  PositionEntity(child, 5, 0, 0, 2);
  ExpectNear(LocalPosition(child), {5, 0, 0}, "position with flag 2 is local");
  TranslateEntity(child, 0, 0, 1, 2);
  ExpectNear(LocalPosition(child), {5, 0, 1}, "translation with flag 2 is local");
  RotateEntity(child, 0, 30, 0, 2);
  EXPECT_FLOAT_EQ(EntityYaw(child, 0), 30) << "rotation with flag 2 is local";
  ScaleEntity(child, 3, 3, 3, 2);
  EXPECT_FLOAT_EQ(EntityScaleX(child, 0), 3) << "scale with flag 2 is local";

  // local (5, 0, 1) under yaw 90: (-1, 0, 5); doubled; plus (10, 0, 0)
  for (int flag : {2, -1}) {
    SCOPED_TRACE(::testing::Message() << "getter flag " << flag);
    // Position and angle getters treat both 2 and -1 like the world flag, as the (8, 0, 10) and
    // yaw 120 expectations show.
    EXPECT_NEAR(EntityX(child, flag), 8, kTol);
    EXPECT_NEAR(EntityZ(child, flag), 10, kTol);
    EXPECT_NEAR(EntityYaw(child, flag), 120, kTol);
    // Scale getters treat any flag other than exactly 1 as local, giving the child's own 3.
    EXPECT_FLOAT_EQ(EntityScaleX(child, flag), 3) << "scale getters want exactly 1";
  }
  // With flag 1 the parent's scale 2 multiplies in: 3 × 2 = 6.
  EXPECT_FLOAT_EQ(EntityScaleX(child, 1), 6);
}

// ---- the subtree follows ----

TEST_F(EntitySpaceTest, EverySetterOnTheRootRebuildsTheGrandchild) {
  struct Case {
    const char* what;
    std::function<void(const EntityRef& root, const EntityRef& target)> act;
    TVector grandchild_world;
  };
  // Root at the origin, child at local (0, 0, 1), grandchild at local (0, 0, 1): the grandchild
  // starts at (0, 0, 2).
  const std::vector<Case> cases = {
      {"PositionEntity",
       [](const EntityRef& r, const EntityRef&) { PositionEntity(r, 10, 0, 0); },
       {10, 0, 2}},
      {"PositionEntity world",
       [](const EntityRef& r, const EntityRef&) { PositionEntity(r, 0, -3, 0, 1); },
       {0, -3, 2}},
      {"MoveEntity",
       [](const EntityRef& r, const EntityRef&) { MoveEntity(r, 0, 0, 3); },
       {0, 0, 5}},
      {"TranslateEntity",
       [](const EntityRef& r, const EntityRef&) { TranslateEntity(r, 0, 4, 0); },
       {0, 4, 2}},
      {"RotateEntity",
       [](const EntityRef& r, const EntityRef&) { RotateEntity(r, 0, 90, 0); },
       {-2, 0, 0}},
      {"TurnEntity",
       [](const EntityRef& r, const EntityRef&) { TurnEntity(r, 0, -90, 0); },
       {2, 0, 0}},
      {"ScaleEntity",
       [](const EntityRef& r, const EntityRef&) { ScaleEntity(r, 3, 3, 3); },
       {0, 0, 6}},
      {"PointEntity", [](const EntityRef& r, const EntityRef& t) { PointEntity(r, t); }, {2, 0, 0}},
  };
  // The grandchild is read right after the call on the root, so each setter must have rebuilt
  // every descendant itself; yaw 90 on the root sends (0, 0, 2) to (-2, 0, 0), and pointing at (5,
  // 0, 0) turns forward to +x, giving (2, 0, 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one test body, so the lists are cleared before each one builds its own
    // chain.
    RestoreStartValues();
    EntityRef root = CreatePivot();
    EntityRef child = CreatePivot(root);
    PositionEntity(child, 0, 0, 1);
    EntityRef grandchild = CreatePivot(child);
    PositionEntity(grandchild, 0, 0, 1);
    // The target is used only by the PointEntity case.
    EntityRef target = CreatePivot();
    PositionEntity(target, 5, 0, 0);
    ExpectNear(WorldPosition(grandchild), {0, 0, 2}, "before");

    c.act(root, target);
    ExpectNear(WorldPosition(grandchild), c.grandchild_world, "grandchild");
  }
}

// ---- space transforms ----

struct SpaceScene {
  EntityRef a;       // at (1, 0, 0), yaw 90
  EntityRef holder;  // at (0, 0, 5), yaw 90
  EntityRef d;       // child of holder at local (0, 0, 2), scale 2: world origin (-2, 0, 5)
  EntityRef scaled;  // at (0, 0, 5), scale 2, no turn
};

SpaceScene MakeSpaceScene() {
  SpaceScene s;
  s.a = MakePlaced({{1, 0, 0}, {0, 90, 0}});
  s.holder = MakePlaced({{0, 0, 5}, {0, 90, 0}});
  // The scale 2 belongs to d itself, under an unscaled holder, so d's world scale is 2.
  s.d = MakePlaced({{0, 0, 2}, {0, 0, 0}, {2, 2, 2}}, s.holder);
  s.scaled = MakePlaced({{0, 0, 5}, {0, 0, 0}, {2, 2, 2}});
  return s;
}

// A null src or dest stands for world space.
struct TFormCase {
  const char* what;
  TVector in;
  EntityRef src;
  EntityRef dest;
  TVector out;
};

// The returned vector must match the static tformed fields exactly, not just within a tolerance,
// and the TFormed getters must read those same fields.
void ExpectRegistersHold(const TVector& returned) {
  EXPECT_EQ(returned.x, TEntity::tformed_x);
  EXPECT_EQ(returned.y, TEntity::tformed_y);
  EXPECT_EQ(returned.z, TEntity::tformed_z);
  EXPECT_EQ(TFormedX(), TEntity::tformed_x);
  EXPECT_EQ(TFormedY(), TEntity::tformed_y);
  EXPECT_EQ(TFormedZ(), TEntity::tformed_z);
}

TEST_F(EntitySpaceTest, TFormPointCarriesPointsBetweenSpaces) {
  const SpaceScene s = MakeSpaceScene();
  // A placement with every component uneven under a turned parent, used only for the round trip
  // into and out of its own space.
  EntityRef turned_child = MakePlaced({{4, -3, 2}, {25, -70, 15}, {1, 3, 0.5f}}, s.holder);
  // (2, 1, 3) in a's space: 2 right (now +z), 1 up, 3 ahead (now -x): (-3, 1, 2), plus a's (1, 0,
  // 0).
  const std::vector<TFormCase> cases = {
      {"origin of a to world", {0, 0, 0}, s.a, nullptr, {1, 0, 0}},
      {"a to world", {2, 1, 3}, s.a, nullptr, {-2, 1, 2}},
      {"world to world", {2, 1, 3}, nullptr, nullptr, {2, 1, 3}},
      {"world to a", {-2, 1, 2}, nullptr, s.a, {2, 1, 3}},
      {"a to a root scaled 2 at (0, 0, 5)", {2, 1, 3}, s.a, s.scaled, {-1, 0.5f, -1.5f}},
      // world (-2, 1, 2) is (0, 1, -3) from d's origin; d's right is +z, up +y, ahead -x, all
      // doubled
      {"a to a scaled child of a turned parent", {2, 1, 3}, s.a, s.d, {-1.5f, 0.5f, 0}},
      {"into its own space and back", {1, 2, 3}, turned_child, turned_child, {1, 2, 3}},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture holds whatever is logged while it is in scope, so each case checks only its own
    // call.
    testing::LogCapture log;
    const TVector out = TFormPoint(c.in.x, c.in.y, c.in.z, c.src, c.dest);
    ExpectNear(out, c.out, "point");
    ExpectRegistersHold(out);
    EXPECT_TRUE(log.lines().empty()) << "Null is world space, not misuse: " << log.Joined();
  }
}

TEST_F(EntitySpaceTest, TFormVectorTurnsAndScalesButDoesNotTranslate) {
  const SpaceScene s = MakeSpaceScene();
  EntityRef stretched = MakePlaced({{7, 7, 7}, {0, 0, 0}, {3, 1, 1}});
  // A vector skips translation: "stretched" sits at (7, 7, 7), yet (1, 0, 0) becomes (3, 0, 0)
  // through its x scale alone.
  const std::vector<TFormCase> cases = {
      {"yaw 90 forward to world", {0, 0, 1}, s.a, nullptr, {-1, 0, 0}},
      {"a to world", {2, 1, 3}, s.a, nullptr, {-3, 1, 2}},
      {"scale applies, position does not", {1, 0, 0}, stretched, nullptr, {3, 0, 0}},
      {"world to a scaled child of a turned parent", {-3, 1, 2}, nullptr, s.d, {1, 0.5f, 1.5f}},
      {"a to a scaled child of a turned parent", {2, 1, 3}, s.a, s.d, {1, 0.5f, 1.5f}},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    const TVector out = TFormVector(c.in.x, c.in.y, c.in.z, c.src, c.dest);
    ExpectNear(out, c.out, "vector");
    ExpectRegistersHold(out);
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }
}

TEST_F(EntitySpaceTest, TFormNormalIsTheTransformedVectorAtUnitLength) {
  const SpaceScene s = MakeSpaceScene();
  EntityRef stretched = MakePlaced({{7, 7, 7}, {0, 0, 0}, {2, 1, 1}});
  const float k = 1.0f / std::sqrt(3.5f);  // (1, 0.5, 1.5) has length sqrt(3.5)
  // (1, 1, 0) scaled by (2, 1, 1) is (2, 1, 0), which divided by sqrt 5 gives the second case;
  // world (0, 0, -40) lies along a's -right, so it normalizes to (-1, 0, 0).
  const std::vector<TFormCase> cases = {
      {"a to a scaled child of a turned parent", {2, 1, 3}, s.a, s.d, {k, 0.5f * k, 1.5f * k}},
      {"uneven scale to world", {1, 1, 0}, stretched, nullptr, {0.89442719f, 0.44721360f, 0}},
      {"long world vector into a", {0, 0, -40}, nullptr, s.a, {-1, 0, 0}},
      {"short vector in a scaled space", {0, 0.001f, 0}, s.scaled, nullptr, {0, 1, 0}},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TVector out = TFormNormal(c.in.x, c.in.y, c.in.z, c.src, c.dest);
    ExpectNear(out, c.out, "normal");
    // Whatever length goes in, long or tiny, the result must come out at unit length.
    EXPECT_NEAR(out.Length(), 1.0, kTol);
    ExpectRegistersHold(out);
  }
}

// ---- angles and distances toward another entity ----

TEST_F(EntitySpaceTest, DeltaYawAndDeltaPitchAreWorldAnglesTowardTheTarget) {
  struct Case {
    const char* what;
    TVector target;
    float yaw;
    float pitch;
  };
  // From (1, 2, 3); the entity's own turn plays no part.
  const std::vector<Case> cases = {
      {"straight ahead", {1, 2, 8}, 0, 0},   {"toward -x", {-4, 2, 3}, 90, 0},
      {"toward +x", {6, 2, 3}, -90, 0},      {"ahead and left", {0, 2, 4}, 45, 0},
      {"straight above", {1, 7, 3}, 0, -90}, {"ahead and up", {1, 3, 4}, 0, -45},
      {"ahead and down", {1, 1, 4}, 0, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entity's own pitch and yaw are nonzero, so any use of them would show in the result.
    EntityRef e = MakePlaced({{1, 2, 3}, {10, 30, 0}});
    EntityRef t = MakePlaced({c.target});
    EXPECT_NEAR(DeltaYaw(e, t), c.yaw, kTol);
    EXPECT_NEAR(DeltaPitch(e, t), c.pitch, kTol);
  }
  EntityRef e = MakePlaced({{1, 2, 3}});
  EntityRef behind = MakePlaced({{1, 2, -2}});
  // A target straight behind lies at ±180, and the case accepts either sign.
  EXPECT_NEAR(std::fabs(DeltaYaw(e, behind)), 180, kTol);
}

TEST_F(EntitySpaceTest, DeltaAnglesUseWorldPositions) {
  // A child at local (0, 0, 10) under a parent turned by yaw 90 sits at (-10, 0, 0).
  EntityRef parent = MakePlaced({{0, 0, 0}, {0, 90, 0}});
  EntityRef child = MakePlaced({{0, 0, 10}}, parent);
  EntityRef origin = CreatePivot();
  // From the origin toward (-10, 0, 0) is yaw 90; the reverse, toward +x, is yaw -90.
  EXPECT_NEAR(DeltaYaw(origin, child), 90, kTol);
  EXPECT_NEAR(DeltaYaw(child, origin), -90, kTol);
}

TEST_F(EntitySpaceTest, PointEntityFacesTheTarget) {
  struct Case {
    const char* what;
    Placement parent;
    TVector from;  // world position of the pointing entity
    TVector to;    // world position of the target
    float roll;
    float pitch;
    float yaw;
  };
  const float r2 = std::sqrt(2.0f);
  // From the origin, (-1, √2, 1) has a horizontal reach of √2 and a rise of √2, hence pitch -45 at
  // yaw 45; the offset (1, -√2, -1) points behind-right and down, hence yaw -135 and pitch 45.
  const std::vector<Case> cases = {
      {"untouched parent, to the left", {}, {0, 0, 0}, {-3, 0, 0}, 0, 0, 90},
      {"untouched parent, ahead-left and up", {}, {0, 0, 0}, {-1, r2, 1}, 0, -45, 45},
      {"untouched parent, behind-right and down, rolled",
       {},
       {2, 2, 2},
       {3, 2 - r2, 1},
       30,
       45,
       -135},
      {"child of a turned, moved, scaled parent",
       {{4, 1, -2}, {0, 90, 0}, {2, 2, 2}},
       {5, 1, -2},
       {4, 1 + r2, -1},
       -20,
       -45,
       45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntityRef parent = MakePlaced(c.parent);
    EntityRef e = CreatePivot(parent);
    // Flag 1 places the pointer at "from" in world terms whatever its parent is.
    PositionEntity(e, c.from.x, c.from.y, c.from.z, 1);
    EntityRef t = MakePlaced({c.to});
    // The third argument becomes the world roll; pitch and yaw come from the direction to the
    // target.
    EXPECT_EQ(PointEntity(e, t, c.roll), 0);
    ExpectNear(WorldAngles(e), {c.pitch, c.yaw, c.roll}, "world angles");
    EXPECT_NEAR(EntityPitch(e, 1), DeltaPitch(e, t), kTol);
    EXPECT_NEAR(EntityYaw(e, 1), DeltaYaw(e, t), kTol);
    TVector toward = c.to.Subtract(c.from);
    toward.Normalize();
    // Roll must leave the pointing direction alone: the entity's forward, carried to world, must
    // equal the unit direction from "from" to "to".
    ExpectNear(TFormNormal(0, 0, 1, e, nullptr), toward, "forward");
  }
}

TEST_F(EntitySpaceTest, DistancesReadWorldPositions) {
  EntityRef parent = MakePlaced({{1, 2, 0}});
  // The parent's offset (1, 2, 0) plus local (0, 0, 3) makes a world (1, 2, 3), so a local reading
  // would give the wrong distance.
  EntityRef a = MakePlaced({{0, 0, 3}}, parent);  // world (1, 2, 3)
  EntityRef b = MakePlaced({{4, 6, 3}});
  // The offset (3, 4, 0) has length 5, the same in both directions.
  EXPECT_NEAR(EntityDistance(a, b), 5, kTol);
  EXPECT_NEAR(EntityDistance(b, a), 5, kTol);
  EXPECT_NEAR(a->EntityDistanceSquared(*b), 25, kTol);
  EXPECT_NEAR(a->EntityDistanceSquared0(*b), 25, kTol);
  // An entity's distance to itself is exactly 0.
  EXPECT_EQ(EntityDistance(a, a), 0);
}

}  // namespace
}  // namespace tessel::scene_test
