// The render pipeline on a real context: what RenderWorld draws, in which order, and what it leaves
// in the meshes it gathered.
//
// The scene: one camera at the origin looking down +z over the whole 160x120 window, zoom 1, so at
// distance z the window spans |x| <= z and |y| <= 0.75 z, 8 pixels per unit at z = 10. Quads are
// full-bright (FX 1) squares facing the camera, so a pixel shows the brush colour exactly.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "engine/scene/pivot.h"
#include "platform/window.h"
#include "support/gl_fixture.h"

namespace tessel {
namespace {

using testing::GLTest;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0x000000;

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

class RenderWorldTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 255);
  }

  // A full-bright square from (x0, y0) to (x1, y1), the mesh placed at depth z (public frame), two
  // triangles clockwise as the camera sees them: the diagonal runs from the top-left to the
  // bottom-right.
  static MeshRef Quad(float x0, float y0, float x1, float y1, float z, uint32_t rgb,
                      const EntityRef& parent = nullptr) {
    MeshRef mesh = CreateMesh(parent);
    SurfaceRef surf = mesh->CreateSurface();
    surf->AddVertex(x0, y1, 0);
    surf->AddVertex(x1, y1, 0);
    surf->AddVertex(x1, y0, 0);
    surf->AddVertex(x0, y0, 0);
    PositionEntity(mesh, 0, 0, z);
    surf->AddTriangle(0, 1, 2);
    surf->AddTriangle(0, 2, 3);
    mesh->brush->red = Channel(rgb, 16) / 255.0f;
    mesh->brush->green = Channel(rgb, 8) / 255.0f;
    mesh->brush->blue = Channel(rgb, 0) / 255.0f;
    mesh->brush->fx = kFxFullBright;
    return mesh;
  }
  // A square of half-size `half` centred on the view axis.
  static MeshRef Centred(float half, float z, uint32_t rgb, const EntityRef& parent = nullptr) {
    return Quad(-half, -half, half, half, z, rgb, parent);
  }

  static float Depth(int x, int y) {
    float d = -1.0f;
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  }

  // Counts the pixels of row 60 around the left edge of a square starting at screen x = 80 that
  // are neither the clear colour nor the square's.
  static int MixedEdgePixels() {
    int mixed = 0;
    for (int x = 76; x <= 84; ++x) {
      const int r = Channel(Pixel(x, 60), 16);
      if (r > 20 && r < 235) ++mixed;
    }
    return mixed;
  }

  // Pixels of row `y` within `reach` of column `x` that are neither `a` nor `b`: the blend that
  // only anti-aliasing puts on an edge.
  static int MixedPixels(int x, int y, int reach, uint32_t a, uint32_t b) {
    int mixed = 0;
    for (int col = x - reach; col <= x + reach; ++col) {
      const uint32_t p = Pixel(col, y);
      if (p != a && p != b) ++mixed;
    }
    return mixed;
  }

  // What a program does between two frames: text in the 3D state, a round trip through the 2D
  // layer with some drawing in it, and the buffer swap.
  static void TwoDLayerAndFlip() {
    Text(0, 0, "frame");
    BeginVex2D();
    platform::DrawText(0, 104, "2D");
    EndVex2D();
    platform::Flip(false);
  }

  CameraRef cam;
};

TEST_F(RenderWorldTest, HiddenParentHidesItsMeshes) {
  auto parent = CreatePivot();
  auto child = CreatePivot(parent);
  Centred(2, 10, kRed, child);
  parent->hide = 1;
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kBlue);
  parent->hide = 0;
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kRed);
}

TEST_F(RenderWorldTest, EntityAlphaZeroDrawsNothingAndLeavesTheDepthBufferAlone) {
  // An opaque red square behind the ghost, created first so that the ghost would come first in
  // the draw order: had the ghost written depth, the red square would fail the depth test.
  MeshRef solid = Centred(2, 10, kRed);
  solid->hide = 1;
  MeshRef ghost = Centred(2, 5, kGreen);
  ghost->brush->alpha = 0.0f;
  ghost->alpha_order = 7;  // not gathered, so not rewritten
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kBlue);
  EXPECT_EQ(Depth(80, 60), 1.0f);
  EXPECT_EQ(ghost->alpha_order, 7.0f);

  solid->hide = 0;
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kRed);
  EXPECT_LT(Depth(80, 60), 1.0f);
}

TEST_F(RenderWorldTest, AlmostTransparentMeshIsGatheredBlendedAtItsSquaredDistance) {
  CameraClsColor(cam, 0, 0, 0);
  MeshRef faint = Centred(2, 5, kGreen);
  faint->brush->alpha = 0.001f;
  MeshRef solid = Centred(2, 10, kRed);
  solid->alpha_order = 9;  // rewritten to 0 for an opaque mesh
  TGlobal::RenderWorld();
  EXPECT_EQ(faint->alpha_order, 25.0f);
  EXPECT_EQ(solid->alpha_order, 0.0f);
  EXPECT_EQ(faint->surf_list->First()->alpha_enable, 1);
  // 0.001 of green over the red: red keeps 254.7 of 255.
  const uint32_t p = Pixel(80, 60);
  EXPECT_GE(Channel(p, 16), 254);
  EXPECT_LE(Channel(p, 8), 1);
}

TEST_F(RenderWorldTest, FirstTextureLayerWithAlphaMakesItsSurfaceAndTheLaterOnesBlended) {
  struct TextureCase {
    const char* what;
    int flags;
    int layer;
    std::vector<int> alpha_enable;
  };
  const TextureCase cases[] = {
      {"alpha texture in layer 0", kTexColor | kTexAlpha, 0, {0, 1, 1}},
      {"masked texture in layer 0", kTexColor | kTexMasked, 0, {0, 0, 0}},
      {"alpha texture in layer 1", kTexColor | kTexAlpha, 1, {0, 0, 0}},
  };
  for (const TextureCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = CreateMesh();
    for (int n = 0; n < 3; ++n) mesh->CreateSurface();
    mesh->GetSurface(2)->brush->tex[c.layer] = TTexture::CreateTexture(1, 1, c.flags);
    ASSERT_NE(mesh->GetSurface(2)->brush->tex[c.layer], nullptr);
    const int blended = c.alpha_enable[1];
    EXPECT_EQ(mesh->Alpha(), blended);
    std::vector<int> got;
    for (const auto& s : *mesh->surf_list) got.push_back(s->alpha_enable);
    EXPECT_EQ(got, c.alpha_enable);
  }
}

TEST_F(RenderWorldTest, CulledMeshKeepsWhatTheLastCameraLeft) {
  MeshRef behind = Centred(1, -10, kRed);
  behind->brush->alpha = 0.5f;
  behind->alpha_order = 42;
  TGlobal::RenderWorld();
  EXPECT_EQ(behind->alpha_order, 42.0f);
  TurnEntity(cam, 0, 180, 0);
  TGlobal::RenderWorld();
  EXPECT_EQ(behind->alpha_order, 100.0f);
}

TEST_F(RenderWorldTest, AutoFadeIsAppliedWhileGathering) {
  MeshRef mesh = Centred(1, 15, kRed);
  mesh->auto_fade = 1;
  mesh->fade_near = 10;
  mesh->fade_far = 20;
  TGlobal::RenderWorld();
  EXPECT_FLOAT_EQ(mesh->fade_alpha, 0.5f);
  EXPECT_EQ(mesh->alpha_order, 225.0f) << "a fading mesh is drawn blended";
}

TEST_F(RenderWorldTest, TransparentMeshesAreDrawnFarToNear) {
  CameraClsColor(cam, 0, 0, 0);
  // Created near first, so the entity list alone would draw them the wrong way round.
  MeshRef near_mesh = Centred(2, 10, kGreen);
  MeshRef far_mesh = Centred(2, 20, kRed);
  near_mesh->brush->alpha = 0.5f;
  far_mesh->brush->alpha = 0.5f;
  TGlobal::RenderWorld();
  EXPECT_EQ(near_mesh->alpha_order, 100.0f);
  EXPECT_EQ(far_mesh->alpha_order, 400.0f);
  // Far red over black gives red 127.5; near green over that gives (63.75, 127.5, 0). Near first
  // would give (127.5, 63.75, 0) instead.
  const uint32_t p = Pixel(80, 60);
  EXPECT_NEAR(Channel(p, 16), 64, 2);
  EXPECT_NEAR(Channel(p, 8), 128, 2);
  EXPECT_EQ(Channel(p, 0), 0);
}

TEST_F(RenderWorldTest, TranslucentMeshCentredOnTheCameraIsBlendedOverWhatLiesBehind) {
  // A visor: a child of the camera with its origin exactly at the camera and its square 5 units
  // ahead. Its squared distance is 0, yet it is translucent and must come after the opaque red
  // square behind it; drawn first (without depth writes) the red square would simply cover it.
  CameraClsColor(cam, 0, 0, 0);
  MeshRef behind = Centred(4, 10, kRed);
  MeshRef visor = CreateMesh(cam);
  SurfaceRef surf = visor->CreateSurface();
  surf->AddVertex(-2, 2, 5);
  surf->AddVertex(2, 2, 5);
  surf->AddVertex(2, -2, 5);
  surf->AddVertex(-2, -2, 5);
  surf->AddTriangle(0, 1, 2);
  surf->AddTriangle(0, 2, 3);
  EntityColor(visor, 0, 255, 0);
  EntityFX(visor, kFxFullBright);
  EntityAlpha(visor, 0.5f);
  // A second camera off to the side sees the visor at a distance and the square beside it.
  CameraViewport(cam, 0, 0, 80, 120);
  CameraRef side = CreateCamera();
  CameraClsColor(side, 0, 0, 0);
  CameraViewport(side, 80, 0, 80, 120);
  PositionEntity(side, 0, 0, -20);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    TGlobal::RenderWorld();
    BeginVex2D();
    Text(0, 0, "visor");
    EndVex2D();
    // Half green over red, in the first camera's view (centre 40, 60).
    const uint32_t p = Pixel(40, 60);
    EXPECT_NEAR(Channel(p, 16), 128, 2);
    EXPECT_NEAR(Channel(p, 8), 128, 2);
    EXPECT_EQ(Channel(p, 0), 0);
    // The side camera, drawn last, sees the visor's origin 20 units off and its square in front
    // of the red one: blended there too.
    const uint32_t q = Pixel(120, 60);
    EXPECT_NEAR(Channel(q, 16), 128, 2);
    EXPECT_NEAR(Channel(q, 8), 128, 2);
    platform::Flip(false);
  }
  EXPECT_EQ(visor->alpha_order, 400.0f);
}

TEST_F(RenderWorldTest, OpaqueOrderZeroMeshesAreDrawnInReverseCreationOrder) {
  // Coplanar squares under the engine's less-or-equal depth test: the one drawn last shows.
  Centred(2, 10, kRed);    // created first, drawn last
  Centred(2, 10, kGreen);
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kRed);
}

TEST_F(RenderWorldTest, NonZeroOrdersAreDrawnWithoutDepthTest) {
  struct OrderCase {
    const char* what;
    int near_order, far_order;
    uint32_t seen;
  };
  const OrderCase cases[] = {
      // Positive orders come first and write no depth: the far square drawn later covers it.
      {"near square with order 1", 1, 0, kGreen},
      // Negative orders come last and ignore the near square's depth.
      {"far square with order -1", 0, -1, kGreen},
      {"both order 0: depth decides", 0, 0, kRed},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef near_mesh = Centred(2, 5, kRed);
    MeshRef far_mesh = Centred(2, 10, kGreen);
    near_mesh->order = c.near_order;
    far_mesh->order = c.far_order;
    TGlobal::RenderWorld();
    EXPECT_EQ(Pixel(80, 60), c.seen);
    near_mesh->hide = far_mesh->hide = 1;  // out of the next case
  }
}

TEST_F(RenderWorldTest, WireframeDrawsLaterFramesAsLinesUntilTurnedOff) {
  CameraClsColor(cam, 0, 0, 0);
  Centred(5, 10, kRed);  // pixels 40..120 across, 20..100 down; the diagonal misses (100, 40)
  TGlobal::Wireframe(1);
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_FILL) << "back faces keep their mode";
  for (int frame = 0; frame < 2; ++frame) {
    TGlobal::RenderWorld();
    EXPECT_EQ(Pixel(100, 40), kBlack) << "frame " << frame;
    int edge = 0;
    for (int x = 38; x <= 42; ++x) edge += Pixel(x, 60) == kRed;
    EXPECT_GE(edge, 1) << "the left edge is drawn, frame " << frame;
  }
  TGlobal::Wireframe(0);
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(100, 40), kRed);
}

TEST_F(RenderWorldTest, AntiAliasBlendsEdgesUntilTurnedOff) {
  CameraClsColor(cam, 0, 0, 0);
  Quad(0, -5, 5, 5, 10, kRed);  // left edge exactly on the pixel boundary at x = 80
  TGlobal::AntiAlias(4);
  TGlobal::RenderWorld();
  EXPECT_EQ(TGlobal::jitter, 0);
  EXPECT_GE(MixedEdgePixels(), 1);
  EXPECT_EQ(Pixel(100, 60), kRed);
  EXPECT_EQ(Pixel(40, 60), kBlack);

  TGlobal::AntiAlias(7);
  EXPECT_EQ(TGlobal::aa, 0);
  TGlobal::RenderWorld();
  EXPECT_EQ(MixedEdgePixels(), 0);
  EXPECT_EQ(Pixel(100, 60), kRed);
}

TEST_F(RenderWorldTest, AntiAliasSmoothsTheViewOfEveryCamera) {
  // Two cameras side by side, 80 x 120 each (90 degrees across, 40 pixels per unit of x / z). The
  // square's left edge at x = 0 falls on each view's centre column: window columns 40 and 120.
  CameraClsColor(cam, 0, 0, 0);
  CameraViewport(cam, 0, 0, 80, 120);
  CameraRef right = CreateCamera();
  CameraClsColor(right, 0, 0, 0);
  CameraViewport(right, 80, 0, 80, 120);
  MeshRef square = Quad(0, -5, 5, 5, 10, kRed);  // columns 40..59 and 120..139 of the window
  AntiAlias(4);
  // The colour changes after the first frame: what a frame returns must be that frame's alone.
  const uint32_t colours[] = {kRed, kGreen, kGreen};
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const uint32_t c = colours[frame];
    EntityColor(square, Channel(c, 16), Channel(c, 8), Channel(c, 0));
    RenderWorld();
    for (int edge : {40, 120}) {
      SCOPED_TRACE(::testing::Message() << "edge at column " << edge);
      EXPECT_GE(MixedPixels(edge, 60, 4, kBlack, c), 1);
      EXPECT_EQ(Pixel(edge + 10, 60), c);
      EXPECT_EQ(Pixel(edge - 20, 60), kBlack);
      EXPECT_EQ(Pixel(edge + 10, 20), kBlack);
    }
    TwoDLayerAndFlip();
  }
}

TEST_F(RenderWorldTest, WireframeStaysInForceThroughTheTwoDLayer) {
  CameraClsColor(cam, 0, 0, 0);
  Centred(5, 10, kRed);  // pixels 40..120 across, 20..100 down; the diagonal misses (100, 40)
  Wireframe(1);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    RenderWorld();
    EXPECT_EQ(Pixel(100, 40), kBlack) << "the inside is not filled";
    int edge = 0;
    for (int x = 38; x <= 42; ++x) edge += Pixel(x, 60) == kRed;
    EXPECT_GE(edge, 1) << "the left edge is drawn";
    TwoDLayerAndFlip();
  }
  // Turned off in the 3D state, filled drawing survives the 2D layer just the same.
  Wireframe(0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(::testing::Message() << "filled frame " << frame);
    RenderWorld();
    EXPECT_EQ(Pixel(100, 40), kRed);
    TwoDLayerAndFlip();
  }
}

struct ScaledViewCase {
  const char* what;
  float parent_scale[3];  // {0, 0, 0}: no parent
  float parent_yaw;
  float scale[3];  // the camera's own scale
  float z;         // the camera's local z; with its parent it stands at world z -10
  float yaw;
};

TEST_F(RenderWorldTest, ScaleOfTheCameraOrItsParentLeavesTheViewInWorldUnits) {
  // Every camera stands at world z -10 looking down +z at a red square at z 0: ten world units
  // ahead whatever the scale. Range, fog, depth, culling and projection must all say ten.
  const ScaledViewCase cases[] = {
      {"unscaled", {0, 0, 0}, 0, {1, 1, 1}, -10, 0},
      {"scaled 2", {0, 0, 0}, 0, {2, 2, 2}, -10, 0},
      {"scaled 0.5", {0, 0, 0}, 0, {0.5f, 0.5f, 0.5f}, -10, 0},
      {"scaled unevenly", {0, 0, 0}, 0, {1, 3, 0.25f}, -10, 0},
      {"under a parent scaled 2", {2, 2, 2}, 0, {1, 1, 1}, -5, 0},
      {"under a turned parent scaled 2, 3, 4", {2, 3, 4}, 180, {1, 1, 1}, 2.5f, 180},
  };
  cam->hide = 1;
  MeshRef square = Centred(2, 0, kRed);
  auto probe = CreatePivot();  // a sphere of radius 1 on the square
  probe->cull_radius = -1;
  for (const ScaledViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    EntityRef parent;
    if (c.parent_scale[0] != 0) {
      parent = CreatePivot();
      RotateEntity(parent, 0, c.parent_yaw, 0);
      ScaleEntity(parent, c.parent_scale[0], c.parent_scale[1], c.parent_scale[2]);
    }
    CameraRef view = CreateCamera(parent);
    PositionEntity(view, 0, 0, c.z);
    RotateEntity(view, 0, c.yaw, 0);
    ScaleEntity(view, c.scale[0], c.scale[1], c.scale[2]);
    ASSERT_NEAR(EntityZ(view, 1), -10.0f, 1e-4);
    CameraClsColor(view, 0, 0, 255);

    CameraRange(view, 1, 15);
    RenderWorld();
    EXPECT_EQ(Pixel(80, 60), kRed) << "inside the far range of 15";
    // Depth of eye distance 10 with near 1, far 15: (15 / 14) (1 - 1 / 10).
    float depth = -1.0f;
    glReadPixels(80, kHeight - 1 - 60, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 15.0f / 14.0f * 0.9f, 1e-4);
    EXPECT_NEAR(EntityInView(probe, view), 1 + 9, 1e-3) << "radius plus distance to the near plane";
    CameraProject(view, 2, 0, 0);  // 2 right at 10 ahead: a fifth of the half width
    EXPECT_NEAR(ProjectedX(), 96, 1e-2);
    EXPECT_NEAR(ProjectedY(), 60, 1e-2);
    EXPECT_NEAR(ProjectedZ(), depth, 1e-4);

    CameraRange(view, 1, 8.5f);
    RenderWorld();
    EXPECT_EQ(Pixel(80, 60), kBlue) << "beyond the far range of 8.5";
    EXPECT_EQ(EntityInView(probe, view), 0.0f) << "beyond the far plane by more than the radius";

    // Linear fog from 0 to 20 in black: half way at 10, so red keeps half its strength.
    CameraRange(view, 1, 100);
    CameraFogMode(view, 1);
    CameraFogRange(view, 0, 20);
    RenderWorld();
    EXPECT_NEAR(Channel(Pixel(80, 60), 16), 128, 3);
    FreeEntity(view);
    if (parent) FreeEntity(parent);
  }
}

TEST_F(RenderWorldTest, HiddenCameraRendersAndClearsNothing) {
  CameraClsColor(cam, 255, 0, 0);
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(10, 10), kRed);
  MeshRef mesh = Centred(2, 10, kGreen);
  mesh->alpha_order = 5;
  mesh->brush->alpha = 0.5f;
  CameraClsColor(cam, 0, 255, 0);
  cam->hide = 1;
  TGlobal::RenderWorld();
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(mesh->alpha_order, 5.0f);
}

TEST_F(RenderWorldTest, CamerasRenderInCameraOrderAndTheLastOneLeavesTheValues) {
  // A second camera, farther away and drawn after the first, keeps the square's last values.
  MeshRef mesh = Centred(2, 10, kRed);
  mesh->brush->alpha = 0.5f;
  CameraRef back = CreateCamera();
  PositionEntity(back, 0, 0, -10);
  CameraClsMode(back, 0, 1);
  CameraViewport(back, 0, 0, 80, 120);
  TGlobal::RenderWorld();
  EXPECT_EQ(mesh->alpha_order, 400.0f);
  EXPECT_EQ(Pixel(120, 10), kBlue) << "the first camera's clear stays outside the second viewport";
}

// Copies draw the geometry they share with their original, so they are culled by it too. Here the
// geometry starts 40 units above both meshes, out of every view; moving it down through the
// original brings the copy into view as well, and the copy must be drawn, not culled by the sphere
// it measured before the move. A second camera in the top-left corner looks at the copy alone.
TEST_F(RenderWorldTest, ACopyIsCulledByTheGeometryItSharesWhenTheOriginalMovesIt) {
  MeshRef original = Centred(1, 10, kRed);
  PositionMesh(original, 0, 40, 0);
  PositionEntity(original, -4, 0, 10);
  MeshRef copy = std::dynamic_pointer_cast<TMesh>(CopyEntity(original));
  ASSERT_NE(copy, nullptr);
  PositionEntity(copy, 4, 0, 10);
  EntityColor(copy, 0, 255, 0);
  CameraRef corner = CreateCamera();
  CameraViewport(corner, 0, 0, 40, 30);
  CameraClsColor(corner, 0, 0, 0);
  PositionEntity(corner, 4, 0, 0);

  // At z = 10 the main camera maps x to 80 + 8x pixels; the corner camera maps the copy to its
  // viewport's centre.
  const int original_x = 48, copy_x = 112, row = 60;
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    if (frame == 2) PositionMesh(original, 0, -40, 0);
    const bool down = frame >= 2;
    RenderWorld();
    EXPECT_EQ(Pixel(original_x, row), down ? kRed : kBlue);
    EXPECT_EQ(Pixel(copy_x, row), down ? kGreen : kBlue);
    EXPECT_EQ(Pixel(20, 15), down ? kGreen : kBlack);
    BeginVex2D();
    Text(0, 100, "frame");
    EndVex2D();
    platform::Flip(false);
  }
}

}  // namespace
}  // namespace tessel
