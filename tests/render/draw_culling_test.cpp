// What drawing leaves out because it cannot show, seen on the screen.
//
// - Runs of a buffered surface's triangles that lie outside a camera's view are not handed to
//   OpenGL. The reference is the same quads split over small meshes, which are drawn from client
//   memory and always whole: every frame must look exactly the same either way, whatever the
//   cameras look at, after vertices move, for copies turned and scaled, with two cameras.
// - A blended surface whose alpha has dropped to 0 or below adds nothing under alpha or additive
//   blending and is skipped; where the alpha would not reach the screen (multiply blending, a
//   layer that replaces it) it is still drawn.
// - Full-bright vertex colours are drawn unlit only while no light is on.
// - TrisRendered counts what was handed over, over cameras and anti-aliasing passes.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pixmap.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

// The test window's size (the GL fixture's).
constexpr int kScreenWidth = 160, kScreenHeight = 120;

// The whole back buffer, bottom row first, as RGBA bytes.
std::vector<uint8_t> Screen() {
  std::vector<uint8_t> rgba(4u * kScreenWidth * kScreenHeight);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  return rgba;
}

int Lit(const std::vector<uint8_t>& rgba) {
  int lit = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  return lit;
}

// A program's frame after the world: the 2D layer, then Flip.
void EndFrame() {
  BeginVex2D();
  Text(0, 0, "frame");
  EndVex2D();
  platform::Flip(false);
}

// A fixed scatter of coloured squares around the origin, as one surface of 800 quads (drawn from
// buffer objects, in runs) and as the same quads over 16 meshes of 50 (drawn from client memory,
// whole). Full-bright, vertex colours, both sides.
class RunCullingTest : public testing::GLTest {
 protected:
  static constexpr int kQuads = 800;
  static constexpr int kPerSmall = 50;

  struct Quad {
    float x, y, z, half;
    int r, g, b;
  };

  void SetUp() override {
    GLTest::SetUp();
    ASSERT_EQ(kWidth, kScreenWidth);
    ASSERT_EQ(kHeight, kScreenHeight);
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kQuads; ++i) {
      Quad q{};
      // Consecutive quads stay near each other, as a random walk would leave them, so runs have
      // small bounds; every 100 quads the walk jumps elsewhere.
      if (i % 100 == 0) {
        q.x = next(-40, 40);
        q.y = next(-25, 25);
        q.z = next(-40, 40);
      } else {
        const Quad& p = quads_.back();
        q.x = p.x + next(-4, 4);
        q.y = p.y + next(-3, 3);
        q.z = p.z + next(-4, 4);
      }
      q.half = next(0.4f, 1.2f);
      q.r = 40 + static_cast<int>(next(0, 215));
      q.g = 40 + static_cast<int>(next(0, 215));
      q.b = 40 + static_cast<int>(next(0, 215));
      quads_.push_back(q);
    }
    whole_ = CreateMesh();
    whole_surf_ = CreateSurface(whole_);
    for (int i = 0; i < kQuads; ++i) AddQuad(whole_surf_, quads_[static_cast<size_t>(i)]);
    for (int m = 0; m < kQuads / kPerSmall; ++m) {
      MeshRef small = CreateMesh();
      SurfaceRef surf = CreateSurface(small);
      for (int i = 0; i < kPerSmall; ++i) AddQuad(surf, quads_[static_cast<size_t>(m * kPerSmall + i)]);
      EntityFX(small, 1 + 2 + 16);
      small_.push_back(small);
      small_surf_.push_back(surf);
    }
    EntityFX(whole_, 1 + 2 + 16);
  }

  static void AddQuad(const SurfaceRef& surf, const Quad& q) {
    const int v = AddVertex(surf, q.x - q.half, q.y - q.half, q.z);
    AddVertex(surf, q.x - q.half, q.y + q.half, q.z);
    AddVertex(surf, q.x + q.half, q.y + q.half, q.z);
    AddVertex(surf, q.x + q.half, q.y - q.half, q.z);
    for (int k = 0; k < 4; ++k) VertexColor(surf, v + k, q.r, q.g, q.b);
    AddTriangle(surf, v, v + 1, v + 2);
    AddTriangle(surf, v, v + 2, v + 3);
  }

  // Moves quad i (in both forms) to (x, y, z). Moving vertices one by one leaves a mesh's culling
  // bounds as they were; an empty PositionMesh has them measured again, as a program would.
  void MoveQuad(int i, float x, float y, float z) {
    Quad& q = quads_[static_cast<size_t>(i)];
    q.x = x;
    q.y = y;
    q.z = z;
    const float dx[4] = {-q.half, -q.half, q.half, q.half};
    const float dy[4] = {-q.half, q.half, q.half, -q.half};
    const SurfaceRef& small = small_surf_[static_cast<size_t>(i / kPerSmall)];
    for (int k = 0; k < 4; ++k) {
      VertexCoords(whole_surf_, 4 * i + k, x + dx[k], y + dy[k], z);
      VertexCoords(small, 4 * (i % kPerSmall) + k, x + dx[k], y + dy[k], z);
    }
    PositionMesh(whole_, 0, 0, 0);
    PositionMesh(small_[static_cast<size_t>(i / kPerSmall)], 0, 0, 0);
  }

  // Shows either form, and the copies of that form.
  void Show(bool whole) {
    for (const EntityRef& e : whole_form_) whole ? ShowEntity(e) : HideEntity(e);
    for (const EntityRef& e : small_form_) whole ? HideEntity(e) : ShowEntity(e);
  }

  // Renders the frame both ways and expects the same picture; returns the triangles the whole
  // form handed over.
  int64_t ExpectSamePicture(const std::string& what) {
    Show(true);
    RenderWorld();
    const int64_t tris = TrisRendered();
    const std::vector<uint8_t> culled = Screen();
    EndFrame();
    Show(false);
    RenderWorld();
    const std::vector<uint8_t> reference = Screen();
    EndFrame();
    EXPECT_GT(Lit(reference), 200) << what << ": the view should show squares";
    int differ = 0;
    for (size_t i = 0; i < culled.size(); ++i) differ += culled[i] != reference[i];
    EXPECT_EQ(differ, 0) << what << ": bytes differing from the whole draw";
    return tris;
  }

  std::vector<Quad> quads_;
  MeshRef whole_;
  SurfaceRef whole_surf_;
  std::vector<MeshRef> small_;
  std::vector<SurfaceRef> small_surf_;
  std::vector<EntityRef> whole_form_, small_form_;
};

TEST_F(RunCullingTest, DrawsExactlyWhatAWholeDrawDrawsFrameAfterFrame) {
  // Each form with a copy of it, turned, scaled and moved, next to the original.
  auto place_copy = [](const EntityRef& copy) {
    PositionEntity(copy, 60, -10, 70);
    RotateEntity(copy, 20, 135, -10);
    ScaleEntity(copy, 1.5f, 0.75f, 1.25f);
    return copy;
  };
  whole_form_ = {whole_, place_copy(CopyEntity(whole_))};
  for (const MeshRef& m : small_) {
    small_form_.push_back(m);
    small_form_.push_back(place_copy(CopyEntity(m)));
  }

  // Two cameras side by side, looking different ways.
  CameraRef left = CreateCamera();
  CameraRef right = CreateCamera();
  CameraViewport(left, 0, 0, kWidth / 2, kHeight);
  CameraViewport(right, kWidth / 2, 0, kWidth / 2, kHeight);
  for (const CameraRef& cam : {left, right}) CameraClsColor(cam, 0, 0, 0);

  const int64_t total = 2 * 2 * 2 * kQuads;  // two cameras, original and copy, 2 per quad
  int64_t drawn = 0;
  for (int frame = 0; frame < 6; ++frame) {
    RotateEntity(left, 10.0f * static_cast<float>(frame % 3) - 10, 60.0f * static_cast<float>(frame), 0);
    PositionEntity(right, 30, 0, 30);
    RotateEntity(right, 0, 45.0f - 50.0f * static_cast<float>(frame), 5.0f * static_cast<float>(frame));
    if (frame == 3) {
      // Quads from the far side come to lie right in front of each camera: their runs' bounds must
      // follow, or they would stay culled where they no longer are.
      for (int i = 0; i < 40; ++i) {
        // Each at its own depth, so overlapping squares never tie in the depth test.
        const float depth = 12.0f + 0.1f * static_cast<float>(i);
        TVector ahead = TFormPoint(static_cast<float>(i % 8) - 4, static_cast<float>(i / 8) - 2, depth, left, nullptr);
        MoveQuad(7 * i + 3, ahead.x, ahead.y, ahead.z);
      }
    }
    drawn += ExpectSamePicture("frame " + std::to_string(frame));
  }
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 6 * total / 2) << "the views should leave most runs out";
}

TEST_F(RunCullingTest, AWholeSurfaceInViewIsDrawnWholeAndOneBehindNotAtAll) {
  HideEntity(whole_);
  for (const MeshRef& m : small_) HideEntity(m);
  ShowEntity(whole_);
  CameraRef cam = CreateCamera();
  CameraClsColor(cam, 0, 0, 0);
  PositionEntity(cam, 0, 0, -400);  // the whole scatter fits the view
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 2 * kQuads);
  EndFrame();
  RotateEntity(cam, 0, 180, 0);  // looking away
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 0);
  EXPECT_EQ(Lit(Screen()), 0);
  EndFrame();
}

// ---- faded-out blended surfaces ----

class DrawSkipTest : public testing::GLTest {
 protected:
  // A square of half-size 2 at distance 10 covers pixels 64..96 across and 44..76 down.
  static MeshRef Square(float z, int r, int g, int b) {
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = CreateSurface(mesh);
    const int v = AddVertex(surf, -2, -2, 0, 0, 1);
    AddVertex(surf, -2, 2, 0, 0, 0);
    AddVertex(surf, 2, 2, 0, 1, 0);
    AddVertex(surf, 2, -2, 0, 1, 1);
    for (int k = 0; k < 4; ++k) VertexColor(surf, v + k, r, g, b);
    AddTriangle(surf, v, v + 1, v + 2);
    AddTriangle(surf, v, v + 2, v + 3);
    PositionEntity(mesh, 0, 0, z);
    return mesh;
  }

  TextureRef FlatTexture(uint32_t argb) {
    auto pixmap = platform::Pixmap::Create(8, 8, platform::PixelFormat::kRGBA8888);
    if (!pixmap) throw std::runtime_error("cannot make the texture pixmap");
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) pixmap->WritePixel(x, y, argb);
    }
    const std::string path = dir_.File("flat.png");
    if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
    ClearTextureFilters();
    TextureRef tex = LoadTexture(path, 1);
    if (!tex) throw std::runtime_error("cannot load " + path);
    return tex;
  }

  testing::TempDir dir_;
};

TEST_F(DrawSkipTest, SkipsOnlyWhatWouldLeaveTheScreenAsItIs) {
  struct Case {
    const char* what;
    int blend;          // entity blend
    int fx;             // entity FX
    float alpha;        // entity alpha
    int texture_blend;  // 0: no texture; else the layer's TextureBlend
    bool fade;          // faded out by distance instead of by alpha
    bool drawn;         // expected on screen and counted
  };
  const Case cases[] = {
      {"additive, vertex colours, alpha -0.5", 3, 1 + 2, -0.5f, 0, false, false},
      {"alpha blending, material colour, alpha -0.5", 1, 1, -0.5f, 0, false, false},
      {"additive, modulating layer, alpha -0.25", 3, 1, -0.25f, 2, false, false},
      {"additive, faded out past its far distance", 3, 1 + 2, 1.0f, 0, true, false},
      {"additive, alpha 0.25", 3, 1 + 2, 0.25f, 0, false, true},
      {"multiply, alpha -0.5: alpha does not weigh the colour", 2, 1, -0.5f, 0, false, true},
      {"additive, replacing layer, alpha -0.5: the texture's alpha is drawn", 3, 1, -0.5f, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearWorld(1, 1, 1);
    CameraRef cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 0);
    MeshRef back = Square(12, 100, 100, 100);  // opaque grey behind
    MeshRef front = Square(10, 200, 60, 20);
    EntityFX(back, 1 + 2);
    EntityFX(front, c.fx);
    EntityColor(front, 200, 60, 20);  // the colour where vertex colours are off
    EntityBlend(front, c.blend);
    if (c.texture_blend != 0) {
      TextureRef tex = FlatTexture(0xFF30C060);
      TextureBlend(tex, c.texture_blend);
      EntityTexture(front, tex);
    }
    // A copy at full alpha beside it is drawn whatever happens to the original.
    EntityRef copy = CopyEntity(front);
    PositionEntity(copy, 5, 0, 10);
    EntityAlpha(front, c.alpha);
    if (c.fade) EntityAutoFade(front, 2, 5);  // at distance 10: fully faded
    for (int frame = 0; frame < 2; ++frame) {
      RenderWorld();
      EXPECT_EQ(TrisRendered(), c.drawn ? 6 : 4);
      if (c.drawn) {
        EXPECT_NE(Pixel(80, 60), 0x646464u) << "the square should change the grey behind";
      } else {
        EXPECT_EQ(Pixel(80, 60), 0x646464u);
      }
      EXPECT_NE(Pixel(120, 60), 0x646464u) << "the copy at alpha 1";
      EndFrame();
    }
  }
}

TEST_F(DrawSkipTest, ACopyKeepsItsOwnBlendingNextToAnOpaqueOriginal) {
  // The two share their surface; each must be drawn with its own classification, whichever of
  // them the camera looked at last.
  CameraRef cam = CreateCamera();
  CameraClsColor(cam, 0, 0, 0);
  MeshRef back = Square(12, 100, 100, 100);
  EntityFX(back, 1 + 2);
  MeshRef opaque = Square(10, 200, 60, 20);
  EntityFX(opaque, 1 + 2);
  EntityBlend(opaque, 1);
  EntityRef half = CopyEntity(opaque);
  EntityRef opaque_after = CopyEntity(opaque);
  PositionEntity(half, -5, 0, 10);
  PositionEntity(opaque_after, 5, 0, 10);
  EntityAlpha(half, 0.5f);
  for (int frame = 0; frame < 3; ++frame) {
    RenderWorld();
    EXPECT_TRUE(testing::Near(Pixel(40, 60), 0x641E0A)) << std::hex << Pixel(40, 60);
    EXPECT_EQ(Pixel(80, 60), 0xC83C14u);
    EXPECT_EQ(Pixel(120, 60), 0xC83C14u);
    EndFrame();
  }
}

// ---- lighting ----

TEST_F(DrawSkipTest, FullBrightVertexColoursAreLitOnlyWhileALightIsOn) {
  CameraRef left = CreateCamera();
  CameraRef right = CreateCamera();
  CameraViewport(left, 0, 0, 80, 120);
  CameraViewport(right, 80, 0, 80, 120);
  for (const CameraRef& cam : {left, right}) {
    CameraClsColor(cam, 0, 0, 0);
    PositionEntity(cam, 0, 0, -10);
  }
  MeshRef cube = CreateCube();
  EntityFX(cube, 1 + 2);
  for (int v = 0; v < CountVertices(GetSurface(cube, 1)); ++v) {
    VertexColor(GetSurface(cube, 1), v, 120, 80, 40);
  }
  LightRef light = CreateLight(1);
  RotateEntity(light, 0, 0, 0);  // shining along +z, onto the face the cameras see
  for (int frame = 0; frame < 3; ++frame) {
    const bool on = frame != 1;
    on ? ShowEntity(light) : HideEntity(light);
    RenderWorld();
    for (int x : {40, 120}) {
      const uint32_t pixel = Pixel(x, 60);
      if (on) {
        EXPECT_GT((pixel >> 16) & 0xFF, 120u) << "frame " << frame << ": the light adds to full-bright";
      } else {
        EXPECT_TRUE(testing::Near(pixel, 0x785028, 1)) << "frame " << frame << std::hex << ": " << pixel;
      }
    }
    EndFrame();
  }
}

// ---- the count ----

TEST_F(DrawSkipTest, TrisRenderedCountsEveryCameraAndPass) {
  CameraRef cam = CreateCamera();
  MeshRef cube = CreateCube();
  PositionEntity(cube, 0, 0, 10);
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 12);
  CameraRef second = CreateCamera();
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 24) << "two cameras";
  HideEntity(second);
  HideEntity(cube);
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 0) << "nothing to draw";
  ShowEntity(cube);
  AntiAlias(4);
  RenderWorld();
  EXPECT_EQ(TrisRendered(), 48) << "four passes";
  AntiAlias(0);
  EndFrame();
}

}  // namespace
}  // namespace tessel
