// Inputs that used to give non-finite or stale answers: space transforms into flattened entities
// and of directions without length, world placement under a parent scaled to nothing, and the
// getters of a freed entity. Every answer stays finite and documented.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "tests/scene/entity_fixture.h"
#include "tests/support/log_capture.h"

namespace tessel::scene_test {
namespace {

using DegenerateTest = EntityFixture;

// Passes only if all three components are finite. On failure it prints the label and the vector.
void ExpectFinite(const TVector& v, const std::string& what) {
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
      << what << ": (" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Gathers the TFormedX/Y/Z registers so they can be checked against the vector a transform
// returned.
TVector Formed() { return {TFormedX(), TFormedY(), TFormedZ()}; }

// Scale (2,0,4) flattens y. Into flat, the point (5,7,11) minus the position (1,2,3) is (4,5,8),
// and dividing by the scale gives (2,0,2) with y dropped. Out of flat, (1,1,1) times the scale
// plus the position is (3,2,7).
TEST_F(DegenerateTest, TransformsIntoAFlattenedEntityDropTheAxisItHasNoExtentOn) {
  EntityRef flat = CreatePivot();
  PositionEntity(flat, 1, 2, 3);
  ScaleEntity(flat, 2, 0, 4);
  // below has an identity local transform, so transforms into it match those into flat.
  EntityRef below = CreatePivot(flat);  // flattened through its parent
  EntityRef gone = CreatePivot();
  // Every axis is zero here, so anything transformed into it gives (0,0,0).
  ScaleEntity(gone, 0, 0, 0);

  struct Case {
    const char* what;
    std::function<TVector()> call;
    TVector expected;
  };
  const std::vector<Case> cases = {
      {"point into flat", [&] { return TFormPoint(5, 7, 11, nullptr, flat); }, {2, 0, 2}},
      {"vector into flat", [&] { return TFormVector(4, 7, 8, nullptr, flat); }, {2, 0, 2}},
      {"normal into flat", [&] { return TFormNormal(4, 7, 0, nullptr, flat); }, {1, 0, 0}},
      {"point into its child", [&] { return TFormPoint(5, 7, 11, nullptr, below); }, {2, 0, 2}},
      {"point into nothing", [&] { return TFormPoint(5, 7, 11, nullptr, gone); }, {0, 0, 0}},
      {"vector into nothing", [&] { return TFormVector(5, 7, 11, nullptr, gone); }, {0, 0, 0}},
      {"point out of flat", [&] { return TFormPoint(1, 1, 1, flat, nullptr); }, {3, 2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TVector r = c.call();
    ExpectFinite(r, c.what);
    ExpectNear(r, c.expected, "result");
    // The registers must hold the same vector the call returned.
    ExpectNear(Formed(), c.expected, "TFormed");
  }
}

// A zero direction, or one that a zero-scaled entity or an all-zero matrix reduces to nothing,
// yields exactly the zero vector and one log line.
TEST_F(DegenerateTest, NormalsWithoutLengthGiveTheZeroVectorAndOneLogLine) {
  EntityRef gone = CreatePivot();
  ScaleEntity(gone, 0, 0, 0);
  MeshRef collapsed = CollapseAnimMesh(CreateMesh());  // a bare mesh: its matrix is all zeros

  struct Case {
    const char* what;
    std::function<TVector()> call;
  };
  const std::vector<Case> cases = {
      {"zero direction", [] { return TFormNormal(0, 0, 0, nullptr, nullptr); }},
      {"out of a zero-scaled entity", [&] { return TFormNormal(0, 1, 0, gone, nullptr); }},
      {"into a zero-scaled entity", [&] { return TFormNormal(0, 1, 0, nullptr, gone); }},
      {"out of a collapsed mesh", [&] { return TFormNormal(0, 1, 0, collapsed, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFormPoint(9, 9, 9, nullptr, nullptr);  // leaves non-zero registers behind
    testing::LogCapture log;
    const TVector r = c.call();
    // Tolerance 0: the result must be exactly zero, not merely small.
    ExpectNear(r, {0, 0, 0}, "result", 0);
    ExpectNear(Formed(), {0, 0, 0}, "TFormed", 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
}

// Very small and very large directions still normalize: (0,3e-25,4e-25) has length 5e-25 and
// becomes (0,0.6,0.8).
TEST_F(DegenerateTest, NormalsOfTinyAndHugeDirectionsStillHaveUnitLength) {
  struct Case {
    TVector in, expected;
  };
  const Case cases[] = {
      {{1e-30f, 0, 0}, {1, 0, 0}},       // squares below the smallest float
      {{0, 3e-25f, 4e-25f}, {0, 0.6f, 0.8f}},
      {{3e20f, 4e20f, 0}, {0.6f, 0.8f, 0}},  // squares beyond the largest float
      {{0, 0, -2e38f}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.z);
    testing::LogCapture log;
    ExpectNear(TFormNormal(c.in.x, c.in.y, c.in.z, nullptr, nullptr), c.expected, "normal", 1e-6);
    // No log line: these directions are not treated as having no length.
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
  }
}

TEST_F(DegenerateTest, PlacementUnderAParentScaledToNothingStaysFinite) {
  // Flattened on y only: x and z are kept, y lands on the parent's plane.
  EntityRef flat = CreatePivot();
  PositionEntity(flat, 1, 2, 3);
  ScaleEntity(flat, 1, 0, 1);
  EntityRef kid = CreatePivot();
  PositionEntity(kid, 4, 5, 6);
  EntityParent(kid, flat, 1);
  ExpectFinite(LocalPosition(kid), "local position");
  ExpectFinite(LocalScale(kid), "local scale");
  // Parenting with global set keeps world x and z. Y lands on flat's plane at 2, and the world
  // scale is (1,0,1).
  ExpectNear(WorldPosition(kid), {4, 2, 6}, "world position after EntityParent");
  ExpectNear(WorldScale(kid), {1, 0, 1}, "world scale after EntityParent");

  PositionEntity(kid, 9, 9, 9, 1);
  // The global move keeps x and z, but y stays on the plane at 2.
  ExpectNear(WorldPosition(kid), {9, 2, 9}, "world position after PositionEntity");
  // The flat axis cannot be divided out: the local scale keeps the asked value there.
  ScaleEntity(kid, 3, 3, 3, 1);
  ExpectNear(LocalScale(kid), {3, 3, 3}, "local scale after ScaleEntity");
  // World scale is the local (3,3,3) times the parent's (1,0,1).
  ExpectNear(WorldScale(kid), {3, 0, 3}, "world scale after ScaleEntity");

  // Scaled to nothing on every axis: everything below sits on the parent's origin.
  EntityRef point = CreatePivot();
  PositionEntity(point, -1, -2, -3);
  ScaleEntity(point, 0, 0, 0);
  EntityRef other = CreatePivot();
  PositionEntity(other, 4, 5, 6);
  TurnEntity(other, 10, 20, 30);
  EntityParent(other, point, 1);
  ExpectFinite(LocalPosition(other), "local position");
  ExpectFinite(LocalAngles(other), "local angles");
  ExpectFinite(LocalScale(other), "local scale");
  // Under an all-zero scale, the child's world position collapses to the parent's origin.
  ExpectNear(WorldPosition(other), {-1, -2, -3}, "world position");
  ExpectFinite(WorldAngles(other), "world angles");
  // All sixteen matrix elements must be finite, not only the position.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(GetMatElement(other, i, j))) << i << j;
  }
}

// After FreeEntity, each getter returns 0 (or null, counted as 0) and writes one log line, while
// live entities answer normally.
TEST_F(DegenerateTest, AFreedEntityAnswersItsGettersWithZeroAndOneLogLine) {
  EntityRef parent = CreatePivot();
  PositionEntity(parent, 7, 8, 9);
  ScaleEntity(parent, 2, 2, 2);
  EntityRef e = CreatePivot(parent);
  PositionEntity(e, 1, 2, 3);
  RotateEntity(e, 10, 20, 30);
  ScaleEntity(e, 2, 3, 4);
  NameEntity(e, "gone");
  HideEntity(e);
  EntityRef kid = CreatePivot(e);
  NameEntity(kid, "kid");
  EntityRef live = CreatePivot();
  PositionEntity(live, 0, 0, 5);
  FreeEntity(e);

  struct Case {
    std::string what;
    std::function<float()> get;
  };
  std::vector<Case> cases = {
      {"GetMatElement", [&] { return GetMatElement(e, 3, 3); }},
      {"EntityDistance", [&] { return EntityDistance(e, live); }},
      {"EntityDistance to it", [&] { return EntityDistance(live, e); }},
      {"DeltaYaw", [&] { return DeltaYaw(e, live); }},
      {"DeltaYaw to it", [&] { return DeltaYaw(live, e); }},
      {"DeltaPitch", [&] { return DeltaPitch(e, live); }},
      {"DeltaPitch to it", [&] { return DeltaPitch(live, e); }},
      {"Hidden", [&] { return static_cast<float>(Hidden(e)); }},
      {"CountChildren", [&] { return static_cast<float>(CountChildren(e)); }},
      {"GetParent", [&] { return GetParent(e) ? 1.0f : 0.0f; }},
      {"GetChild", [&] { return GetChild(e, 1) ? 1.0f : 0.0f; }},
      {"FindChild", [&] { return FindChild(e, "kid") ? 1.0f : 0.0f; }},
      {"GetEntityBrush", [&] { return GetEntityBrush(e) ? 1.0f : 0.0f; }},
  };
  using Getter = float (*)(const EntityRef&, int);
  // Each placement getter is tried in local (0) and world (1) mode, adding eighteen cases.
  const std::pair<const char*, Getter> placement[] = {
      {"EntityX", EntityX},         {"EntityY", EntityY},         {"EntityZ", EntityZ},
      {"EntityPitch", EntityPitch}, {"EntityYaw", EntityYaw},     {"EntityRoll", EntityRoll},
      {"EntityScaleX", EntityScaleX}, {"EntityScaleY", EntityScaleY}, {"EntityScaleZ", EntityScaleZ},
  };
  for (const auto& [name, getter] : placement) {
    for (int world : {0, 1}) {
      cases.push_back({std::string(name) + (world ? " world" : " local"),
                       [&e, getter = getter, world] { return getter(e, world); }});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    EXPECT_EQ(c.get(), 0.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  {
    // Three calls, one log line each. The bounding-sphere outputs start at 1, so reading zeros
    // shows that they were written.
    testing::LogCapture log;
    EXPECT_EQ(EntityName(e), "");
    EXPECT_EQ(EntityClass(e), "");
    float x = 1, y = 1, z = 1, r = 1;
    BoundingSphereNew(e, x, y, z, r);
    ExpectNear({x, y, z}, {0, 0, 0}, "bounding centre", 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(log.lines().size(), 3u) << log.Joined();
  }

  // Space transforms refuse a freed entity on either side.
  for (bool from_it : {true, false}) {
    SCOPED_TRACE(from_it ? "from it" : "into it");
    // Leaves non-zero values in the registers, so a zero TFormed shows that they were reset rather
    // than left stale.
    TFormPoint(9, 9, 9, nullptr, nullptr);
    testing::LogCapture log;
    const TVector r = from_it ? TFormPoint(1, 2, 3, e, nullptr) : TFormPoint(1, 2, 3, nullptr, e);
    ExpectNear(r, {0, 0, 0}, "result", 0);
    ExpectNear(Formed(), {0, 0, 0}, "TFormed", 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  // The live entities still answer as before.
  testing::LogCapture log;
  EXPECT_EQ(EntityZ(live, 1), 5.0f);
  EXPECT_EQ(EntityScaleX(parent, 1), 2.0f);
  // The live entities answer without logging.
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

}  // namespace
}  // namespace tessel::scene_test
