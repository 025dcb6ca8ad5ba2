// Translucency of meshes painted with vertex colours (FX 2), drawn through RenderWorld.
//
// With vertex colours driving the material, the lit alpha is the vertex alpha; the entity and
// surface brush alphas and the distance fade must still scale it, for every blend mode, with or
// without texture layers, from client memory and from buffer objects, while the shared vertex
// colours stay as they were written.
//
// The scene: one camera at the origin looking down +z over the 160x120 window, zoom 1, a black
// clear colour. A square of half-size 2 at distance 10 covers pixels 64..96 across and 44..76
// down; over black, alpha blending and additive blending both leave alpha x colour.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using platform::PixelFormat;
using platform::Pixmap;

// The vertex colour every test paints with.
constexpr int kR = 200, kG = 120, kB = 40;

using testing::Channel;

// (kR, kG, kB) scaled by `f`, as 0xRRGGBB.
uint32_t Scaled(float f) {
  auto c = [f](int v) { return static_cast<uint32_t>(static_cast<float>(v) * f + 0.5f); };
  return (c(kR) << 16) | (c(kG) << 8) | c(kB);
}

::testing::AssertionResult NearColour(uint32_t got, uint32_t want) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(Channel(got, shift) - Channel(want, shift)) > 3) {
      char text[64];
      std::snprintf(text, sizeof text, "got %06X, expected %06X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

class VertexColourAlphaTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 0);
  }

  // A square of half-size 2 at distance z, centred on x, cut into cells x cells quads (2 cells^2
  // triangles that never overlap, so blending touches each pixel once), every vertex painted
  // (kR, kG, kB) with `vertex_alpha`.
  static MeshRef Square(int cells, float x, float z, float vertex_alpha = 1.0f) {
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    const float step = 4.0f / static_cast<float>(cells);
    for (int row = 0; row <= cells; ++row) {
      for (int col = 0; col <= cells; ++col) {
        const int v =
            AddVertex(surf, -2 + step * static_cast<float>(col), 2 - step * static_cast<float>(row),
                      0, static_cast<float>(col) / cells, static_cast<float>(row) / cells);
        VertexColor(surf, v, kR, kG, kB, vertex_alpha);
      }
    }
    for (int row = 0; row < cells; ++row) {
      for (int col = 0; col < cells; ++col) {
        const int v = row * (cells + 1) + col;
        AddTriangle(surf, v, v + 1, v + cells + 2);
        AddTriangle(surf, v, v + cells + 2, v + cells + 1);
      }
    }
    PositionEntity(mesh, x, 0, z);
    return mesh;
  }

  // An 8 x 8 texture of one colour (0xAARRGGBB), loaded through a PNG file.
  TextureRef FlatTexture(uint32_t argb, int flags) {
    auto pixmap = Pixmap::Create(8, 8, PixelFormat::kRGBA8888);
    if (!pixmap) throw std::runtime_error("cannot make the texture pixmap");
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) pixmap->WritePixel(x, y, argb);
    }
    const std::string path = dir_.File("flat" + std::to_string(++textures_made_) + ".png");
    if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
    ClearTextureFilters();
    TextureRef tex = LoadTexture(path, flags);
    if (!tex) throw std::runtime_error("cannot load " + path);
    return tex;
  }

  // One frame as a program draws it: the world, then the 2D layer on top (away from the square).
  static void Frame() {
    RenderWorld();
    BeginVex2D();
    Text(0, 100, "x");
    EndVex2D();
  }

  CameraRef cam;
  testing::TempDir dir_;
  int textures_made_ = 0;
};

TEST_F(VertexColourAlphaTest, BrushAlphaAndFadeScaleTheVertexAlpha) {
  enum class Source { kEntity, kSurface, kFade };
  struct Case {
    const char* what;
    Source source;
    int blend;
    int fx;
    int cells;    // 1: client memory; 12 (288 triangles): buffer objects
    int texture;  // 0 none, 1 white opaque, 2 white at texel alpha 0.5
    float vertex_alpha;
    float expected;  // fraction of the vertex colour that reaches the black frame
  };
  const Case cases[] = {
      {"entity alpha, alpha blend", Source::kEntity, kBlendAlpha, 3, 1, 0, 1, 0.5f},
      {"entity alpha, additive", Source::kEntity, kBlendAdd, 3, 1, 0, 1, 0.5f},
      {"surface brush alpha, alpha blend", Source::kSurface, kBlendAlpha, 3, 1, 0, 1, 0.5f},
      {"surface brush alpha, additive", Source::kSurface, kBlendAdd, 3, 1, 0, 1, 0.5f},
      {"auto fade, alpha blend", Source::kFade, kBlendAlpha, 3, 1, 0, 1, 0.5f},
      {"auto fade, additive", Source::kFade, kBlendAdd, 3, 1, 0, 1, 0.5f},
      {"buffer objects, alpha blend", Source::kEntity, kBlendAlpha, 3, 12, 0, 1, 0.5f},
      {"buffer objects, additive", Source::kEntity, kBlendAdd, 3, 12, 0, 1, 0.5f},
      {"texture layer, alpha blend", Source::kEntity, kBlendAlpha, 3, 1, 1, 1, 0.5f},
      {"texture layer, additive", Source::kEntity, kBlendAdd, 3, 1, 1, 1, 0.5f},
      {"texture layer, buffer objects", Source::kEntity, kBlendAdd, 3, 12, 1, 1, 0.5f},
      {"texel alpha times entity alpha", Source::kEntity, kBlendAdd, 3, 1, 2, 1, 0.25f},
      {"vertex alpha times entity alpha", Source::kEntity, kBlendAdd, 3, 1, 0, 0.5f, 0.25f},
      // Lit by the default ambient light of 127.5: half the colour before blending.
      {"lit, alpha blend", Source::kEntity, kBlendAlpha, 2, 1, 0, 1, 0.25f},
      {"lit, textured, buffer objects", Source::kEntity, kBlendAdd, 2, 12, 1, 1, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRef mesh = Square(c.cells, 0, 10, c.vertex_alpha);
    SurfaceRef surf = mesh->GetSurface(1);
    EntityFX(mesh, c.fx);
    EntityBlend(mesh, c.blend);
    if (c.texture != 0) {
      const bool half = c.texture == 2;
      EntityTexture(mesh, FlatTexture(half ? 0x80FFFFFFu : 0xFFFFFFFFu,
                                      half ? kTexColor | kTexAlpha : kTexColor));
    }
    switch (c.source) {
      case Source::kEntity:
        EntityAlpha(mesh, 0.5f);
        break;
      case Source::kSurface:
        BrushAlpha(surf->brush, 0.5f);
        break;
      case Source::kFade:
        EntityAutoFade(mesh, 5, 15);
        break;  // halfway at distance 10
    }
    for (int frame = 0; frame < 2; ++frame) {
      Frame();
      EXPECT_TRUE(NearColour(Pixel(80, 60), Scaled(c.expected))) << "frame " << frame;
      EXPECT_TRUE(NearColour(Pixel(70, 50), Scaled(c.expected))) << "frame " << frame;
      platform::Flip(false);
    }
    EXPECT_EQ(surf->vbo_id[0] != 0, c.cells > 1) << "drawn from the intended path";
    EXPECT_FLOAT_EQ(VertexAlpha(surf, 0), c.vertex_alpha) << "the vertex colours stay as written";
    FreeEntity(mesh);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexColourAlphaTest, CopiesSharingASurfaceEachKeepTheirOwnAlphaForEveryCamera) {
  // The original on the left at full alpha, a copy on the right at half: the copy shares the
  // surface, so its alpha must not reach the original (or the next frame) through the vertices.
  MeshRef original = Square(12, -3, 10);
  EntityFX(original, 3);
  EntityBlend(original, kBlendAdd);
  EntityRef copy = CopyEntity(original);
  PositionEntity(copy, 3, 0, 10);
  EntityAlpha(copy, 0.5f);

  // A second camera draws the same scene into the lower half of the window.
  CameraViewport(cam, 0, 0, 160, 60);
  CameraRef below = CreateCamera();
  CameraClsColor(below, 0, 0, 0);
  CameraViewport(below, 0, 60, 160, 60);
  PositionEntity(below, 0, 0, -5);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Frame();
    // Upper camera: zoom 1 over 160 x 60, so x maps to 80 + 80 x / 10 and the copy at x = 3 lies
    // at 104, the original at 56.
    EXPECT_TRUE(NearColour(Pixel(56, 30), Scaled(1.0f)));
    EXPECT_TRUE(NearColour(Pixel(104, 30), Scaled(0.5f)));
    // Lower camera, 15 units away: 80 + 80 x / 15.
    EXPECT_TRUE(NearColour(Pixel(64, 90), Scaled(1.0f)));
    EXPECT_TRUE(NearColour(Pixel(96, 90), Scaled(0.5f)));
    platform::Flip(false);
  }
  EXPECT_FLOAT_EQ(VertexAlpha(original->GetSurface(1), 0), 1.0f);
}

TEST_F(VertexColourAlphaTest, LeavesNothingBehindForTheMeshesDrawnAfter) {
  // Blended meshes are drawn far to near, so the faded one (textured, at half alpha) goes first.
  // Then an untextured one at full alpha must show its whole colour, and one whose second layer
  // combines (2 x texel x colour, the texel grey, so the colour itself) must combine its own
  // texture; in the next frame the faded one again follows that layer.
  MeshRef faded = Square(1, -5, 10.2f);
  EntityTexture(faded, FlatTexture(0xFFFFFFFFu, kTexColor));
  EntityAlpha(faded, 0.5f);
  MeshRef plain = Square(1, 0, 10.1f);
  MeshRef layered = Square(1, 5, 10);
  EntityTexture(layered, FlatTexture(0xFFFFFFFFu, kTexColor), 0, 0);
  TextureRef grey = FlatTexture(0xFF808080u, kTexColor);
  TextureBlend(grey, kTexBlendMultiply2);
  EntityTexture(layered, grey, 0, 1);
  for (const MeshRef& mesh : {faded, plain, layered}) {
    EntityFX(mesh, 3);
    EntityBlend(mesh, kBlendAdd);
  }
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Frame();
    EXPECT_TRUE(NearColour(Pixel(41, 60), Scaled(0.5f)));  // 80 - 80 * 5 / 10.2
    EXPECT_TRUE(NearColour(Pixel(80, 60), Scaled(1.0f)));
    EXPECT_TRUE(NearColour(Pixel(120, 60), Scaled(1.0f)));
    platform::Flip(false);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tessel
