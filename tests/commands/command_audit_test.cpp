// Commands for the hierarchy walks, squared distances, frustum tests and collapsing, checked against
// the operations they reach; the default obscurer flag of EntityPickMode; and EntityTexture and
// PaintEntity on every kind of entity, read back from the screen where the entity draws and from
// its brush where it does not.
//
// The drawn scenes: cameras at zoom 1 looking down +z at objects 10 units ahead. Across a 160-pixel
// viewport that is 8 pixels per unit, across an 80-pixel one 4; objects are full-bright (FX 1), so
// a pixel shows the brush colour exactly.
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/bone.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using testing::GLTest;

constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

using testing::Near;

// The 2D layer and Flip between frames, as a program's loop has them.
void FinishFrame(const char* caption) {
  BeginVex2D();
  platform::DrawText(0, 0, caption);
  EndVex2D();
  platform::Flip(false);
}

class CommandAudit : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// root -> A (-> A1, A2 (-> A2a)), B: numbered A 1, A1 2, A2 3, A2a 4, B 5.
TEST_F(CommandAudit, DescendantsAreCountedAndNumberedDepthFirst) {
  const EntityRef root = CreatePivot();
  const EntityRef a = CreatePivot(root);
  const EntityRef a1 = CreateMesh(a);
  const EntityRef a2 = CreatePivot(a);
  const EntityRef a2a = CreateCube(a2);
  const EntityRef b = CreatePivot(root);

  const std::vector<EntityRef> expected = {nullptr, a, a1, a2, a2a, b, nullptr};
  for (int number = 0; number < static_cast<int>(expected.size()); ++number) {
    int method_counter = 0;
    const EntityRef from_method = root->GetChildFromAll(number, method_counter);
    EXPECT_EQ(GetChildFromAll(root, number), expected[number]) << "number " << number;
    EXPECT_EQ(GetChildFromAll(root, number), from_method) << "number " << number;
  }
  EXPECT_EQ(GetChildFromAll(root, -1), nullptr);

  struct Count {
    const char* name;
    EntityRef ent;
    int descendants;
  };
  const Count counts[] = {{"root", root, 5}, {"A", a, 3}, {"A2", a2, 1}, {"A2a", a2a, 0}};
  for (const Count& c : counts) {
    EXPECT_EQ(CountAllChildren(c.ent), c.descendants) << c.name;
    EXPECT_EQ(CountAllChildren(c.ent), TEntity::CountAllChildren(c.ent, 0)) << c.name;
    EXPECT_EQ(CountAllChildren(c.ent, 10), c.descendants + 10) << c.name;
  }

  // Below another entity than the receiver: A1 1, A2 2, A2a 3; the counter ends where the
  // operation leaves it.
  int counter = 0, method_counter = 0;
  EXPECT_EQ(GetChildFromAll(root, 2, counter, a), a2);
  EXPECT_EQ(root->GetChildFromAll(2, method_counter, a.get()), a2);
  EXPECT_EQ(counter, method_counter);

  // One counter over two hierarchies numbers them as one: other's X and Y are 6 and 7.
  const EntityRef other = CreatePivot();
  const EntityRef x = CreatePivot(other);
  const EntityRef y = CreatePivot(x);
  counter = 0;
  EXPECT_EQ(GetChildFromAll(root, 7, counter), nullptr);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(GetChildFromAll(other, 7, counter), y);

  // Freeing a subtree renumbers what is left.
  FreeEntity(a);
  EXPECT_EQ(CountAllChildren(root), 1);
  EXPECT_EQ(GetChildFromAll(root, 1), b);
  EXPECT_EQ(GetChildFromAll(root, 2), nullptr);
}

TEST_F(CommandAudit, SquaredDistanceIsTheWorldDistanceSquared) {
  struct Case {
    const char* name;
    float parent_yaw, parent_scale;  // of b's parent, placed at (1, 2, 3)
    float bx, by, bz;                // b's local position
  };
  const Case cases[] = {
      {"plain", 0, 1, 4, 6, 3},
      {"turned parent", 90, 1, 3, 0, 0},
      {"scaled and turned parent", 30, 2.5f, -1, 4, 2},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    const EntityRef a = CreatePivot();
    PositionEntity(a, 1, 2, 3);
    const EntityRef parent = CreatePivot();
    PositionEntity(parent, 1, 2, 3);
    RotateEntity(parent, 0, c.parent_yaw, 0);
    ScaleEntity(parent, c.parent_scale, c.parent_scale, c.parent_scale);
    const EntityRef b = CreateCube(parent);
    PositionEntity(b, c.bx, c.by, c.bz);

    const float dx = EntityX(b, 1) - 1, dy = EntityY(b, 1) - 2, dz = EntityZ(b, 1) - 3;
    const float squared = EntityDistanceSquared(a, b);
    EXPECT_FLOAT_EQ(squared, a->EntityDistanceSquared(*b)) << c.name;
    EXPECT_NEAR(squared, dx * dx + dy * dy + dz * dz, 1e-3f) << c.name;
    EXPECT_NEAR(std::sqrt(squared), EntityDistance(a, b), 1e-4f) << c.name;
    EXPECT_FLOAT_EQ(EntityDistanceSquared(b, a), squared) << c.name;
  }
  // The plain case is a 3-4-5 triangle: 25.
  RestoreStartValues();
  const EntityRef p = CreatePivot(), q = CreatePivot();
  PositionEntity(p, 1, 2, 3);
  PositionEntity(q, 4, 6, 3);
  EXPECT_FLOAT_EQ(EntityDistanceSquared(p, q), 25.0f);
}

// Pivot P at (10, 0, 0) -> cube C1 at (0, 0, 5) scaled 2 -> cube C2 at (3, 0, 0): in the world C1
// spans x 8..12, y -2..2, z 3..7 and C2 x 14..18 with the same y and z.
struct CollapseScene {
  EntityRef pivot;
  MeshRef c1, c2;
  CollapseScene() {
    pivot = CreatePivot();
    PositionEntity(pivot, 10, 0, 0);
    c1 = CreateCube(pivot);
    PositionEntity(c1, 0, 0, 5);
    ScaleEntity(c1, 2, 2, 2);
    c2 = CreateCube(c1);
    PositionEntity(c2, 3, 0, 0);
  }
};

TEST_F(CommandAudit, CollapseChildrenMergesEveryMeshBelowInWorldCoordinates) {
  CollapseScene by_command, by_operation;
  const MeshRef target = CreateMesh();
  const MeshRef reference = CreateMesh();
  EXPECT_EQ(CollapseChildren(by_command.pivot, target), target);
  EXPECT_EQ(TMesh::CollapseChildren(*by_operation.pivot, reference), reference);

  EXPECT_EQ(CountVertices(target), 48);
  EXPECT_FLOAT_EQ(MeshWidth(target), 10.0f);  // x 8..18
  EXPECT_FLOAT_EQ(MeshHeight(target), 4.0f);
  EXPECT_FLOAT_EQ(MeshDepth(target), 4.0f);
  ASSERT_EQ(CountSurfaces(target), CountSurfaces(reference));
  for (int s = 1; s <= CountSurfaces(target); ++s) {
    const SurfaceRef got = GetSurface(target, s), want = GetSurface(reference, s);
    ASSERT_EQ(CountVertices(got), CountVertices(want));
    ASSERT_EQ(CountTriangles(got), CountTriangles(want));
    for (int v = 0; v < CountVertices(got); ++v) {
      EXPECT_FLOAT_EQ(VertexX(got, v), VertexX(want, v));
      EXPECT_FLOAT_EQ(VertexY(got, v), VertexY(want, v));
      EXPECT_FLOAT_EQ(VertexZ(got, v), VertexZ(want, v));
    }
  }

  // Only what lies below the entity: from C1, C2 alone.
  CollapseScene again;
  const MeshRef below_c1 = CollapseChildren(again.c1, CreateMesh());
  ASSERT_NE(below_c1, nullptr);
  EXPECT_EQ(CountVertices(below_c1), 24);
  EXPECT_FLOAT_EQ(MeshWidth(below_c1), 4.0f);  // x 14..18
}

TEST_F(CommandAudit, NullArgumentsAreRefusedWithOneLogLine) {
  const EntityRef pivot = CreatePivot();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"CountAllChildren", [] { EXPECT_EQ(CountAllChildren(nullptr, 3), 0); }},
      {"GetChildFromAll", [] { EXPECT_EQ(GetChildFromAll(nullptr, 1), nullptr); }},
      {"EntityDistanceSquared", [&] { EXPECT_EQ(EntityDistanceSquared(pivot, nullptr), 0.0f); }},
      {"EntityInFrustum", [&] { EXPECT_EQ(EntityInFrustum(pivot, nullptr), 0.0f); }},
      {"CollapseChildren", [&] { EXPECT_EQ(CollapseChildren(pivot, nullptr), nullptr); }},
      {"CollapseChildren", [] { EXPECT_EQ(CollapseChildren(nullptr, CreateMesh()), nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    testing::LogCapture log;
    call();
    ASSERT_EQ(log.lines().size(), 1u) << name << ": " << log.Joined();
    EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
  }
}

// A pickable entity blocks sight unless the program says otherwise; copies keep the flag.
TEST_F(CommandAudit, PickModeMarksAnObscurerUnlessToldOtherwise) {
  const EntityRef plain = CreateCube();
  const EntityRef see_through = CreateCube();
  EntityPickMode(plain, 2);
  EntityPickMode(see_through, 2, 0);
  EXPECT_EQ(plain->obscurer, 1);
  EXPECT_EQ(see_through->obscurer, 0);
  EXPECT_EQ(CopyEntity(plain)->obscurer, 1);
  EXPECT_EQ(CopyEntity(see_through)->obscurer, 0);
}

class CommandAuditGL : public GLTest {};

// Two cameras side by side: the left one at the origin, the right one at x 100. A red cube 10
// ahead of the left camera is then moved (its geometry, not the entity) to x 100. EntityInFrustum
// tests the bounds as last measured, EntityInView measures them again first.
TEST_F(CommandAuditGL, EntityInFrustumUsesTheBoundsAsLastMeasured) {
  const CameraRef left = CreateCamera();
  CameraViewport(left, 0, 0, 80, 120);
  const CameraRef right = CreateCamera();
  CameraViewport(right, 80, 0, 80, 120);
  PositionEntity(right, 100, 0, 0);
  for (const CameraRef& cam : {left, right}) CameraClsColor(cam, 0, 0, 255);
  const MeshRef cube = CreateCube();
  PositionEntity(cube, 0, 0, 10);
  EntityColor(cube, 255, 0, 0);
  EntityFX(cube, kFxFullBright);

  RenderWorld();
  EXPECT_TRUE(Near(GLTest::Pixel(40, 60), kRed)) << std::hex << GLTest::Pixel(40, 60);
  EXPECT_TRUE(Near(GLTest::Pixel(120, 60), kBlue)) << std::hex << GLTest::Pixel(120, 60);
  EXPECT_GT(EntityInFrustum(cube, left), 0.0f);
  EXPECT_FLOAT_EQ(EntityInFrustum(cube, left), left->EntityInFrustum(*cube));
  EXPECT_FLOAT_EQ(EntityInView(cube, left), left->EntityInView(*cube));
  EXPECT_EQ(EntityInView(cube, right), 0.0f);
  FinishFrame("before");

  RenderWorld();
  PositionMesh(cube, 100, 0, 0);
  // Stale bounds: still where the cube was drawn.
  EXPECT_GT(EntityInFrustum(cube, left), 0.0f);
  EXPECT_EQ(EntityInFrustum(cube, right), 0.0f);
  // Measured again: the geometry is now in front of the right camera only.
  EXPECT_EQ(EntityInView(cube, left), 0.0f);
  EXPECT_GT(EntityInView(cube, right), 0.0f);
  EXPECT_FLOAT_EQ(EntityInView(cube, right), right->EntityInView(*cube));
  // Now measured, the two agree.
  EXPECT_EQ(EntityInFrustum(cube, left), 0.0f);
  EXPECT_FLOAT_EQ(EntityInFrustum(cube, right), EntityInView(cube, right));
  FinishFrame("moved");

  RenderWorld();
  EXPECT_TRUE(Near(GLTest::Pixel(40, 60), kBlue)) << std::hex << GLTest::Pixel(40, 60);
  EXPECT_TRUE(Near(GLTest::Pixel(120, 60), kRed)) << std::hex << GLTest::Pixel(120, 60);
  FinishFrame("after");
}

TEST_F(CommandAuditGL, LoadTextureOfAMissingFileIsTheSingleFrameAnimatedLoad) {
  testing::LogCapture by_command;
  EXPECT_EQ(LoadTexture("no_such_texture.png", 1), nullptr);
  const std::vector<std::string> command_lines = by_command.lines();
  by_command.Clear();
  EXPECT_EQ(LoadAnimTexture("no_such_texture.png", 1, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(command_lines, by_command.lines());
  ASSERT_EQ(command_lines.size(), 1u);
  EXPECT_NE(command_lines[0].find("Cannot find texture"), std::string::npos) << command_lines[0];
}

// Camera at the origin over the whole window. A white cube O at x -5 and its copy K at x 0, a
// sprite S at x 5, and a pivot P at (0, -4) with a white cube under it. The copy is painted red,
// the sprite textured green, and the pivot and the camera both painted and textured.
TEST_F(CommandAuditGL, PaintAndTextureReachTheBrushOfEveryEntity) {
  testing::TempDir dir;
  const std::string green_file = dir.File("green.bmp");
  testing::WriteBytes(green_file, testing::EncodeBmp24(testing::FlatImage(4, 4, 0xFF00FF00)));
  const TextureRef green = LoadTexture(green_file);
  ASSERT_NE(green, nullptr);
  const TextureRef three_frames = CreateTexture(8, 8, 1, 3);
  ASSERT_NE(three_frames, nullptr);
  const BrushRef red = CreateBrush(255, 0, 0);
  BrushFX(red, kFxFullBright);

  const CameraRef cam = CreateCamera();
  CameraClsColor(cam, 0, 0, 255);
  const MeshRef original = CreateCube();
  EntityFX(original, kFxFullBright);
  PositionEntity(original, -5, 0, 10);
  const EntityRef copy = CopyEntity(original);
  PositionEntity(copy, 0, 0, 10);
  const SpriteRef sprite = CreateSprite();
  PositionEntity(sprite, 5, 0, 10);
  const EntityRef pivot = CreatePivot();
  PositionEntity(pivot, 0, -4, 10);
  const MeshRef under_pivot = CreateCube(pivot);
  EntityFX(under_pivot, kFxFullBright);

  struct Spot {
    const char* what;
    int x, y;
    uint32_t before, after;
  };
  const Spot spots[] = {
      {"original", 40, 60, kWhite, kWhite},
      {"copy", 80, 60, kWhite, kRed},
      {"sprite", 120, 60, kWhite, kGreen},
      {"cube under the pivot", 80, 92, kWhite, kWhite},
      {"background", 10, 110, kBlue, kBlue},
  };

  RenderWorld();
  for (const Spot& s : spots) {
    EXPECT_TRUE(Near(GLTest::Pixel(s.x, s.y), s.before))
        << s.what << " before: " << std::hex << GLTest::Pixel(s.x, s.y);
  }
  FinishFrame("before");

  PaintEntity(copy, red);
  EntityTexture(sprite, green);
  const EntityRef light = CreateLight(2);
  ASSERT_NE(light, nullptr);
  const EntityRef bone = TBone::NewBone();
  const std::vector<EntityRef> not_meshes = {pivot, cam, light, bone};
  for (const EntityRef& ent : not_meshes) {
    PaintEntity(ent, red);
    EntityTexture(ent, three_frames, 5, 2);  // frame 5 of 3: the last, 2
  }

  for (int frame = 0; frame < 2; ++frame) {
    RenderWorld();
    for (const Spot& s : spots) {
      EXPECT_TRUE(Near(GLTest::Pixel(s.x, s.y), s.after))
          << s.what << " after, frame " << frame << ": " << std::hex << GLTest::Pixel(s.x, s.y);
    }
    FinishFrame("after");
  }

  for (const EntityRef& ent : not_meshes) {
    const BrushRef brush = GetEntityBrush(ent);
    ASSERT_NE(brush, nullptr) << EntityClass(ent);
    EXPECT_FLOAT_EQ(brush->red, 1.0f) << EntityClass(ent);
    EXPECT_FLOAT_EQ(brush->green, 0.0f) << EntityClass(ent);
    EXPECT_EQ(brush->fx, kFxFullBright) << EntityClass(ent);
    EXPECT_EQ(GetBrushTexture(brush, 2), three_frames) << EntityClass(ent);
    EXPECT_EQ(brush->no_texs, 3) << EntityClass(ent);
    EXPECT_EQ(brush->tex_frame, 2) << EntityClass(ent);
  }
  // Meshes keep their surfaces' brushes: the paint is the entity's.
  EXPECT_FLOAT_EQ(GetSurfaceBrush(GetSurface(std::static_pointer_cast<TMesh>(copy), 1))->green,
                  1.0f);
  EXPECT_EQ(GetBrushTexture(GetEntityBrush(sprite), 0), green);
}

}  // namespace
}  // namespace tessel
