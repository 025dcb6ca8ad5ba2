// The render pipeline on a real context: what RenderWorld draws, in which order, and what it leaves
// in the meshes it gathered.
//
// The scene: one camera at the origin looking down +z over the whole 160x120 window, zoom 1, so at
// distance z the window spans |x| <= z and |y| <= 0.75 z, 8 pixels per unit at z = 10. Quads are
// full-bright (FX 1) squares facing the camera, so a pixel shows the brush colour exactly.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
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

using testing::Channel;

class RenderWorldTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 255);
  }

  // Splits the window between `cam` (the left half) and a second camera (the right half, returned),
  // both cleared to the grey level `grey`.
  CameraRef SideBySide(float grey) {
    CameraClsColor(cam, grey, grey, grey);
    CameraViewport(cam, 0, 0, 80, 120);
    CameraRef right = CreateCamera();
    CameraClsColor(right, grey, grey, grey);
    CameraViewport(right, 80, 0, 80, 120);
    return right;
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
  Centred(2, 10, kRed);  // created first, drawn last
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
    EntityOrder(near_mesh, c.near_order);
    EntityOrder(far_mesh, c.far_order);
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
  CameraRef right = SideBySide(0);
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

// What two side-by-side views (80 x 120 each, 4 pixels per unit at z = 10, each view centred on
// its column 40) show of a red full-bright quad whose left edge slants: from x = -6 at y = -12 to
// x = 4 at y = 12, right edge at x = 9. Along the edge every row moves about 0.42 pixels, so over
// the rows the edge crosses the pixels at every sub-pixel position.
struct EdgeView {
  int mixed = 0;         // pixels that are neither black nor red
  int widest_row = 0;    // most mixed pixels in one row
  bool rising = true;    // every row goes from black to red without stepping back
  bool pure = true;      // the mixed pixels are shades of red, nothing else
  std::set<int> shades;  // the red levels of the mixed pixels
  std::string fault;     // the first pixel that broke a rule

  // Shades one apart count as one: the driver may round a level either way.
  int Levels() const {
    int levels = 0, last = -2;
    for (int shade : shades) {
      if (shade > last + 1) ++levels;
      last = shade;
    }
    return levels;
  }
};

struct AntiAliasStepsCase {
  int samples;
  int passes;  // pictures averaged per frame
};

class AntiAliasEdgeTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    RenderWorldTest::SetUp();
    right = SideBySide(0);
    // Rolled a little, the second camera sees the edge at another slope and other sub-pixel
    // positions.
    RotateEntity(right, 0, 0, 5);
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    surf->AddVertex(4, 12, 0);
    surf->AddVertex(9, 12, 0);
    surf->AddVertex(9, -12, 0);
    surf->AddVertex(-6, -12, 0);
    surf->AddTriangle(0, 1, 2);
    surf->AddTriangle(0, 2, 3);
    PositionEntity(mesh, 0, 0, 10);
    EntityColor(mesh, 255, 0, 0);
    EntityFX(mesh, kFxFullBright);
  }

  // Rows 16..104 of the view starting at window column `left` (the quad spans rows 12..108),
  // columns up to 70 (the right edge lies at 76).
  static EdgeView Look(int left) {
    EdgeView v;
    auto fault = [&v](const char* what, int x, int y, uint32_t p) {
      if (!v.fault.empty()) return;
      char text[96];
      std::snprintf(text, sizeof text, "%s at (%d, %d): %06X", what, x, y, p);
      v.fault = text;
    };
    for (int y = 20; y <= 100; ++y) {
      int in_row = 0, last_red = 0;
      for (int x = left; x <= left + 70; ++x) {
        const uint32_t p = Pixel(x, y);
        const int red = Channel(p, 16);
        if (red < last_red) {
          v.rising = false;
          fault("red falls", x, y, p);
        }
        last_red = red;
        if (p == kBlack || p == kRed) continue;
        ++v.mixed;
        ++in_row;
        if ((p & 0x00FFFF) != 0) {
          v.pure = false;
          fault("not a shade of red", x, y, p);
        }
        v.shades.insert(red);
      }
      v.widest_row = std::max(v.widest_row, in_row);
    }
    return v;
  }

  CameraRef right;
};

TEST_F(AntiAliasEdgeTest, EachSampleCountShadesTheEdgeWithAsManyLevelsAsItHasPasses) {
  // A flat-coloured shape on black: every mixed pixel is a shade of red, one level for each number
  // of the averaged pictures that covered it, so n pictures give at most n - 1 levels, and between
  // the two views every one of them turns up. The pixels blended are only those the edge crosses
  // (at most two a row, as the offsets stay inside one pixel), and no row steps back from red
  // towards black.
  const AntiAliasStepsCase cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 4},   {5, 5},
                                      {6, 6}, {8, 8}, {9, 9}, {12, 12}, {16, 16}};
  for (const AntiAliasStepsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "AntiAlias(" << c.samples << ")");
    AntiAlias(c.samples);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      RenderWorld();
      EdgeView both;
      for (int left : {0, 80}) {
        SCOPED_TRACE(::testing::Message() << "view at column " << left);
        const EdgeView v = Look(left);
        EXPECT_GE(v.mixed, 40) << "the edge is blended along its length";
        EXPECT_LE(v.widest_row, 2) << "only the pixels the edge crosses are blended";
        EXPECT_TRUE(v.rising) << v.fault;
        EXPECT_TRUE(v.pure) << v.fault;
        EXPECT_LE(v.Levels(), c.passes - 1);
        EXPECT_EQ(Pixel(left + 60, 60), kRed);
        EXPECT_EQ(Pixel(left + 4, 60), kBlack);
        both.shades.insert(v.shades.begin(), v.shades.end());
      }
      EXPECT_EQ(both.Levels(), c.passes - 1) << "levels of " << c.passes << " averaged pictures";
      TwoDLayerAndFlip();
    }
  }
}

TEST_F(AntiAliasEdgeTest, ZeroOrACountWithoutAPatternLeavesTheEdgeHard) {
  // Turned on first and then off (or asked for a count it has no pattern for): from the next frame
  // the edge is a hard step from black to red in both views.
  for (int samples : {0, 7, 10, 11, 13, 14, 15, 17, 32, -1, -4}) {
    SCOPED_TRACE(::testing::Message() << "AntiAlias(" << samples << ")");
    AntiAlias(4);
    RenderWorld();
    EXPECT_GE(Look(0).mixed, 40) << "on before the change";
    TwoDLayerAndFlip();
    AntiAlias(samples);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      RenderWorld();
      for (int left : {0, 80}) {
        SCOPED_TRACE(::testing::Message() << "view at column " << left);
        const EdgeView v = Look(left);
        EXPECT_EQ(v.mixed, 0) << v.fault;
        EXPECT_TRUE(v.rising) << v.fault;
        EXPECT_EQ(Pixel(left + 60, 60), kRed);
        EXPECT_EQ(Pixel(left + 4, 60), kBlack);
      }
      TwoDLayerAndFlip();
    }
  }
}

struct ColourCase {
  const char* what;
  float red, green, blue;  // as handed to the command, 0-255
  uint32_t seen;           // the pixel
};

// How a colour reaches a full-bright square: through the entity brush, a brush painted onto the
// entity or onto the surface, or the vertices with FX 2.
struct ColourPath {
  const char* what;
  void (*paint)(const MeshRef& mesh, const SurfaceRef& surf, float r, float g, float b);
};

TEST_F(RenderWorldTest, ColoursGivenFrom0To255ShowAsThoseBytes) {
  // Two cameras side by side, each with the square across its centre.
  CameraRef right = SideBySide(0);
  const ColourCase colours[] = {
      {"orange", 255, 128, 0, 0xFF8000},
      {"steel", 51, 102, 204, 0x3366CC},
      {"dark", 1, 64, 254, 0x0140FE},
  };
  const ColourPath paths[] = {
      {"EntityColor", [](const MeshRef& mesh, const SurfaceRef&, float r, float g,
                         float b) { EntityColor(mesh, r, g, b); }},
      {"BrushColor, PaintEntity",
       [](const MeshRef& mesh, const SurfaceRef&, float r, float g, float b) {
         BrushRef brush = CreateBrush();
         BrushColor(brush, r, g, b);
         BrushFX(brush, kFxFullBright);
         PaintEntity(mesh, brush);
       }},
      {"CreateBrush, PaintSurface", [](const MeshRef&, const SurfaceRef& surf, float r, float g,
                                       float b) { PaintSurface(surf, CreateBrush(r, g, b)); }},
      {"VertexColor",
       [](const MeshRef& mesh, const SurfaceRef& surf, float r, float g, float b) {
         for (int v = 0; v < CountVertices(surf); ++v) VertexColor(surf, v, r, g, b);
         EntityFX(mesh, kFxFullBright | kFxVertexColors);
       }},
  };
  for (const ColourPath& path : paths) {
    for (const ColourCase& c : colours) {
      SCOPED_TRACE(::testing::Message() << path.what << " " << c.what);
      MeshRef mesh = CreateMesh();
      SurfaceRef surf = CreateSurface(mesh);
      AddVertex(surf, -4, 4, 0);
      AddVertex(surf, 4, 4, 0);
      AddVertex(surf, 4, -4, 0);
      AddVertex(surf, -4, -4, 0);
      AddTriangle(surf, 0, 1, 2);
      AddTriangle(surf, 0, 2, 3);
      PositionEntity(mesh, 0, 0, 10);
      EntityFX(mesh, kFxFullBright);
      path.paint(mesh, surf, c.red, c.green, c.blue);
      for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        RenderWorld();
        for (int centre : {40, 120}) {
          const uint32_t p = Pixel(centre, 60);
          EXPECT_TRUE(testing::Near(p, c.seen, 1))
              << "column " << centre << ": got 0x" << std::hex << p;
          EXPECT_EQ(Pixel(centre, 10), kBlack);
        }
        TwoDLayerAndFlip();
      }
      FreeEntity(mesh);
    }
  }
}

struct MaterialCase {
  const char* what;
  void (*set)(const MeshRef& square);  // the square starts red, opaque, with no FX
  bool turned;                         // the square shows its back to the cameras
  uint32_t seen;                       // over the grey background
};

// A red brush with `fx` and then `more` applied, painted onto the square.
template <int fx>
void PaintRed(const MeshRef& square, void (*more)(const BrushRef&)) {
  BrushRef brush = CreateBrush(255, 0, 0);
  BrushFX(brush, fx);
  more(brush);
  PaintEntity(square, brush);
}

TEST_F(RenderWorldTest, MaterialSettersShowOnTheSquareTheyAreGiven) {
  // A square in front of a grey (128) background, no lights, ambient 64: opacity, blend mode and
  // FX show in the pixel, set on the entity or on a brush painted onto it, from two cameras side
  // by side. The entity's settings are its own: had they also reached the surface brush, which
  // multiplies in, the translucent square would come out fainter.
  CameraRef right = SideBySide(128);
  AmbientLight(64, 64, 64);
  const MaterialCase cases[] = {
      {"no FX: lit by the ambient light alone", [](const MeshRef&) {}, false, 0x400000},
      {"EntityFX 1", [](const MeshRef& q) { EntityFX(q, kFxFullBright); }, false, 0xFF0000},
      {"BrushFX 1", [](const MeshRef& q) { PaintRed<kFxFullBright>(q, [](const BrushRef&) {}); },
       false, 0xFF0000},
      {"BrushFX 0", [](const MeshRef& q) { PaintRed<0>(q, [](const BrushRef&) {}); }, false,
       0x400000},
      {"EntityAlpha 0.25",
       [](const MeshRef& q) {
         EntityFX(q, kFxFullBright);
         EntityAlpha(q, 0.25f);
       },
       false, 0xA06060},
      {"BrushAlpha 0.25",
       [](const MeshRef& q) {
         PaintRed<kFxFullBright>(q, [](const BrushRef& b) { BrushAlpha(b, 0.25f); });
       },
       false, 0xA06060},
      {"EntityBlend multiply",
       [](const MeshRef& q) {
         EntityFX(q, kFxFullBright);
         EntityBlend(q, kBlendMultiply);
       },
       false, 0x800000},
      {"BrushBlend multiply",
       [](const MeshRef& q) {
         PaintRed<kFxFullBright>(q, [](const BrushRef& b) { BrushBlend(b, kBlendMultiply); });
       },
       false, 0x800000},
      {"BrushBlend add",
       [](const MeshRef& q) {
         PaintRed<kFxFullBright>(q, [](const BrushRef& b) { BrushBlend(b, kBlendAdd); });
       },
       false, 0xFF8080},
      {"back of a one-sided square", [](const MeshRef& q) { EntityFX(q, kFxFullBright); }, true,
       0x808080},
      {"back with EntityFX 17",
       [](const MeshRef& q) { EntityFX(q, kFxFullBright | kFxDoubleSided); }, true, 0xFF0000},
      {"back with BrushFX 17",
       [](const MeshRef& q) {
         PaintRed<kFxFullBright | kFxDoubleSided>(q, [](const BrushRef&) {});
       },
       true, 0xFF0000},
  };
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef square = Centred(2, 10, kRed);
    EntityFX(square, 0);
    c.set(square);
    // Turned about its own centre, the mesh's origin.
    if (c.turned) TurnEntity(square, 0, 180, 0);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      RenderWorld();
      for (int centre : {40, 120}) {
        const uint32_t p = Pixel(centre, 60);
        EXPECT_TRUE(testing::Near(p, c.seen, 2))
            << "column " << centre << ": got 0x" << std::hex << p;
      }
      TwoDLayerAndFlip();
    }
    FreeEntity(square);
  }
}

TEST_F(RenderWorldTest, AutoFadeFadesTheEntityOutBetweenItsTwoDistances) {
  // EntityAutoFade(10, 20): opaque up to 10 units from the camera, gone from 20 on, and half way
  // through at 15. A red full-bright square over black, seen by two cameras side by side.
  CameraRef right = SideBySide(0);
  MeshRef square = Centred(2, 5, kRed);
  EntityAutoFade(square, 10, 20);
  struct Step {
    float z;
    int red;
  } const steps[] = {{5, 255}, {10, 255}, {12.5f, 191}, {15, 128}, {20, 0}, {25, 0}, {8, 255}};
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "at " << s.z);
    PositionEntity(square, 0, 0, s.z);
    for (int frame = 0; frame < 3; ++frame) {
      RenderWorld();
      for (int centre : {40, 120}) {
        const uint32_t p = Pixel(centre, 60);
        EXPECT_NEAR(Channel(p, 16), s.red, 2) << "frame " << frame << ", column " << centre;
        EXPECT_EQ(p & 0x00FFFF, 0u);
      }
      TwoDLayerAndFlip();
    }
  }
}

TEST_F(RenderWorldTest, MeshCullRadiusDecidesWhetherAMeshReachingIntoTheViewIsDrawn) {
  // One mesh of two squares: one ahead of both cameras, one 60 units off to the right. The middle
  // of its box lies 30 units right, far outside the views; the sphere measured from the geometry
  // reaches into them, a radius of 5 given by the program does not, a radius of 40 does.
  CameraRef right = SideBySide(0);
  MeshRef mesh = CreateMesh();
  SurfaceRef surf = CreateSurface(mesh);
  for (float x : {0.0f, 60.0f}) {
    const int v = AddVertex(surf, x - 2, 2, 0);
    AddVertex(surf, x + 2, 2, 0);
    AddVertex(surf, x + 2, -2, 0);
    AddVertex(surf, x - 2, -2, 0);
    AddTriangle(surf, v, v + 1, v + 2);
    AddTriangle(surf, v, v + 2, v + 3);
  }
  PositionEntity(mesh, 0, 0, 10);
  EntityColor(mesh, 255, 0, 0);
  EntityFX(mesh, kFxFullBright);
  struct Step {
    float radius;  // 0: measured from the geometry
    bool edit;     // the geometry moved (by nothing) first: the radius given stays
    uint32_t seen;
  } const steps[] = {{0, false, kRed},
                     {5, false, kBlack},
                     {40, false, kRed},
                     {5, false, kBlack},
                     {5, true, kBlack}};
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message()
                 << "radius " << s.radius << (s.edit ? ", geometry edited" : ""));
    if (s.radius > 0) MeshCullRadius(mesh, s.radius);
    if (s.edit) PositionMesh(mesh, 0, 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
      RenderWorld();
      EXPECT_EQ(Pixel(40, 60), s.seen) << "frame " << frame;
      EXPECT_EQ(Pixel(120, 60), s.seen) << "frame " << frame;
      TwoDLayerAndFlip();
    }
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
