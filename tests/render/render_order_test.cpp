// The CPU half of the render pipeline: draw order of the render list, the blended/opaque
// classification of a mesh, and distance fading.
// Nothing here needs an OpenGL context.
#include <gtest/gtest.h>
#include <tessel.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

// Calls RestoreStartValues before and after each test, so every case starts from the same engine
// start values whatever an earlier test changed.
class RenderOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// One mesh as handed to RenderListAdd; in these cases a nonzero alpha_order alone puts it in the
// blended pass, farther meaning larger.
struct Entry {
  const char* name;
  int order;
  float alpha_order;
};

struct OrderCase {
  const char* what;
  std::vector<Entry> added;  // in the order they are handed to RenderListAdd
  std::string drawn;         // names in list order, space separated
};

// Joins the mesh names in list order with single spaces, e.g. meshes A, B, C give "A B C"; the
// ternary keeps a leading space off the first name, and an empty list gives "".
std::string Names(const TList<TMesh>& list) {
  std::string out;
  for (const auto& mesh : list) out += (out.empty() ? "" : " ") + mesh->name;
  return out;
}

TEST_F(RenderOrderTest, RenderListAddPlacesEveryMeshAtItsDrawPosition) {
  // Worked through the last case: positive orders first, highest first (P7 P2); then opaque order
  // 0, newest first (O2 O1); then blended, farthest key first (400, 250, 100); then negative
  // orders from -1 down to -5.
  const OrderCase cases[] = {
      {"opaque order 0 in reverse arrival", {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}}, "C B A"},
      {"blended far to near, near first", {{"near", 0, 100}, {"far", 0, 400}}, "far near"},
      {"blended far to near, far first", {{"far", 0, 400}, {"near", 0, 100}}, "far near"},
      {"blended at equal distance: newcomer behind", {{"T1", 0, 100}, {"T2", 0, 100}}, "T1 T2"},
      {"blended after opaque, either arrival",
       {{"T", 0, 100}, {"O1", 0, 0}, {"O2", 0, 0}},
       "O2 O1 T"},
      {"positive: highest first, newcomer in front of equals",
       {{"P1", 1, 0}, {"P3", 3, 0}, {"P1b", 1, 0}},
       "P3 P1b P1"},
      {"negative: most negative last, newcomer behind equals",
       {{"N1", -1, 0}, {"N3", -3, 0}, {"N1b", -1, 0}},
       "N1 N1b N3"},
      {"blended passes over negative orders", {{"N", -2, 0}, {"T", 0, 100}}, "T N"},
      {"positive stays ahead of a farther blended mesh", {{"P", 2, 50}, {"T", 0, 100}}, "P T"},
      {"every class mixed",
       {{"T100", 0, 100}, {"N1", -1, 0}, {"O1", 0, 0}, {"P2", 2, 0}, {"T400", 0, 400},
        {"O2", 0, 0}, {"N5", -5, 0}, {"P7", 7, 0}, {"T250", 0, 250}},
       "P7 P2 O2 O1 T400 T250 T100 N1 N5"},
  };
  // Each case fills a fresh list, so no mesh from an earlier case affects where a later one lands.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    TList<TMesh> list;
    for (const Entry& e : c.added) {
      MeshRef mesh = TMesh::CreateMesh();
      mesh->name = e.name;
      mesh->order = e.order;
      mesh->alpha_order = e.alpha_order;
      // RenderListAdd inserts at the draw position rather than appending, so the expected string
      // is the final list order, not the arrival order.
      TGlobal::RenderListAdd(mesh, list);
    }
    EXPECT_EQ(Names(list), c.drawn);
  }
}

TEST_F(RenderOrderTest, BlendedMeshAtDistanceZeroStaysInTheBlendedPass) {
  // A translucent mesh centred on the camera has the depth key 0, which must not make it opaque:
  // it goes after every opaque mesh and, being nearest, after every other blended one.
  struct Arrival {
    const char* name;
    bool blended;
    float alpha_order;
  };
  // The visor arrives first, third and last in turn; the same expected order each time shows that
  // its place does not depend on arrival.
  const std::vector<std::vector<Arrival>> orders = {
      {{"visor", true, 0}, {"O1", false, 0}, {"T", true, 100}, {"O2", false, 0}},
      {{"O1", false, 0}, {"T", true, 100}, {"visor", true, 0}, {"O2", false, 0}},
      {{"T", true, 100}, {"O1", false, 0}, {"O2", false, 0}, {"visor", true, 0}},
  };
  const std::string drawn[] = {"O2 O1 T visor", "O2 O1 T visor", "O2 O1 T visor"};
  for (size_t n = 0; n < orders.size(); ++n) {
    SCOPED_TRACE("arrival " + std::to_string(n));
    TList<TMesh> list;
    for (const Arrival& a : orders[n]) {
      MeshRef mesh = TMesh::CreateMesh();
      mesh->name = a.name;
      mesh->alpha_order = a.alpha_order;
      // Here the blended flag is set directly, so a blended mesh can carry the key 0 that
      // otherwise marks an opaque one.
      mesh->blended = a.blended ? 1 : 0;
      TGlobal::RenderListAdd(mesh, list);
    }
    EXPECT_EQ(Names(list), drawn[n]);
  }
  // A second blended mesh at distance 0 goes behind the first, as equals do.
  TList<TMesh> list;
  // Both meshes keep the default key, with blended set, so B is an equal newcomer and goes behind
  // A.
  for (const char* name : {"A", "B"}) {
    MeshRef mesh = TMesh::CreateMesh();
    mesh->name = name;
    mesh->blended = 1;
    TGlobal::RenderListAdd(mesh, list);
  }
  EXPECT_EQ(Names(list), "A B");
}

TEST_F(RenderOrderTest, RenderListAddOfNullLogsOnceAndAddsNothing) {
  TList<TMesh> list;
  MeshRef mesh = TMesh::CreateMesh();
  mesh->name = "M";
  TGlobal::RenderListAdd(mesh, list);
  // Capture starts after the valid add, so the single expected line comes from the null call
  // alone.
  testing::LogCapture log;
  EXPECT_EQ(TGlobal::RenderListAdd(nullptr, list), 0);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_EQ(Names(list), "M");
}

// paint alters a fresh three-surface mesh; blended is what Alpha() must return and alpha_enable
// what it must leave on each surface.
struct AlphaCase {
  const char* what;
  void (*paint)(TMesh& mesh);
  int blended;
  std::vector<int> alpha_enable;  // per surface, in surf_list order
};

TEST_F(RenderOrderTest, AlphaClassifiesSurfacesAndCarriesTheFlagForward) {
  // As the cases show, a blended surface also marks every later surface (0, 1, 1), while entity
  // alpha, blend 2 or 3, FX 32 or a fade marks all; GetSurface counts from 1 here.
  const AlphaCase cases[] = {
      {"plain opaque", [](TMesh&) {}, 0, {0, 0, 0}},
      {"entity alpha 0.5", [](TMesh& m) { m.brush->alpha = 0.5f; }, 1, {1, 1, 1}},
      {"entity alpha 0.001", [](TMesh& m) { m.brush->alpha = 0.001f; }, 1, {1, 1, 1}},
      {"entity blend 1 with full alpha is opaque", [](TMesh& m) { m.brush->blend = 1; }, 0,
       {0, 0, 0}},
      {"entity blend 2", [](TMesh& m) { m.brush->blend = 2; }, 1, {1, 1, 1}},
      {"entity blend 3", [](TMesh& m) { m.brush->blend = 3; }, 1, {1, 1, 1}},
      {"entity fx 32", [](TMesh& m) { m.brush->fx = kFxForceAlpha; }, 1, {1, 1, 1}},
      {"entity fx 1|16 only", [](TMesh& m) { m.brush->fx = kFxFullBright | kFxDoubleSided; }, 0,
       {0, 0, 0}},
      {"middle surface alpha 0.5", [](TMesh& m) { m.GetSurface(2)->brush->alpha = 0.5f; }, 1,
       {0, 1, 1}},
      {"last surface blend 3", [](TMesh& m) { m.GetSurface(3)->brush->blend = 3; }, 1, {0, 0, 1}},
      {"first surface fx 32", [](TMesh& m) { m.GetSurface(1)->brush->fx = kFxForceAlpha; }, 1,
       {1, 1, 1}},
      {"fading mesh", [](TMesh& m) { m.fade_alpha = 0.25f; }, 1, {1, 1, 1}},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = TMesh::CreateMesh();
    // Starting every flag at 1 means an expected 0 proves Alpha() rewrote that surface's flag
    // rather than leaving it.
    for (int n = 0; n < 3; ++n) mesh->CreateSurface()->alpha_enable = 1;  // stale from a last frame
    c.paint(*mesh);
    EXPECT_EQ(mesh->Alpha(), c.blended);
    std::vector<int> got;
    for (const auto& s : *mesh->surf_list) got.push_back(s->alpha_enable);
    EXPECT_EQ(got, c.alpha_enable);
  }
}

TEST_F(RenderOrderTest, AutoFadeRampsBetweenNearAndFar) {
  struct FadeCase {
    float z;
    float fade_alpha;
  };
  // near 10, far 20: 0 up to and including 10, linear between, 1 from 20 on.
  const FadeCase cases[] = {{0, 0}, {5, 0}, {10, 0}, {12.5f, 0.25f}, {15, 0.5f},
                            {20, 1}, {25, 1}, {-15, 0.5f}};
  CameraRef cam = TCamera::CreateCamera();
  MeshRef mesh = TMesh::CreateMesh();
  mesh->fade_near = 10;
  mesh->fade_far = 20;
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.z);
    // A value outside 0 to 1, so a case only passes if AutoFade wrote its own result.
    mesh->fade_alpha = -7;  // overwritten in every case
    mesh->PositionEntity(0, 0, c.z);
    EXPECT_EQ(TGlobal::AutoFade(*cam, *mesh), 0);
    EXPECT_FLOAT_EQ(mesh->fade_alpha, c.fade_alpha);
  }
}

TEST_F(RenderOrderTest, RenderingWithoutGraphicsLogsOneLineAndDoesNothing) {
  CameraRef cam = TCamera::CreateCamera();
  MeshRef mesh = TMesh::CreateMesh();
  mesh->alpha_order = 3;
  using Call = int (*)(TCamera&);
  // Each call is wrapped to one signature taking the camera, so a single loop can check its return
  // value and its log line.
  const std::pair<const char*, Call> calls[] = {
      {"RenderWorld", [](TCamera&) { return TGlobal::RenderWorld(); }},
      {"RenderWorldAA", [](TCamera&) { return TGlobal::RenderWorldAA(); }},
      {"RenderCamera", [](TCamera& c) { return TGlobal::RenderCamera(c); }},
      {"Wireframe", [](TCamera&) { return TGlobal::Wireframe(1); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    testing::LogCapture log;
    EXPECT_EQ(call(*cam), 0);
    ASSERT_EQ(log.lines().size(), 1u) << log.Joined();
    // The one logged line must name the call that wrote it.
    EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
  }
  // With no graphics open, no call gathered the mesh, so its alpha_order keeps the value set
  // above.
  EXPECT_EQ(mesh->alpha_order, 3.0f) << "nothing was gathered";
}

}  // namespace
}  // namespace tessel
