// Mesh drawing on a real context: quads drawn full-bright in front of a camera, pixels read back.
// The camera sits at the origin looking along +z with zoom 1 (90 degrees across the 160-pixel
// width), so a quad of half-size h at distance d spans 80 +- 80h/d pixels across and 60 +- 80h/d
// down. Expected colours are worked out by hand from the blend and texture-environment equations;
// each channel is allowed a little rounding.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "engine/geometry/brush.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using platform::PixelFormat;
using platform::Pixmap;

constexpr uint32_t kBackground = 0x64C832;  // clear colour (100, 200, 50)

using testing::Near;

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c);
  return text;
}

bool SameColour(uint32_t actual, uint32_t expected) { return Near(actual, expected); }

#define EXPECT_COLOUR(actual, expected) \
  EXPECT_PRED2(SameColour, actual, expected) << "got " << Hex(actual) << ", expected " << Hex(expected)

// Vertices of a quad centred on (cx, cy) at distance z, half-size h, corners wound clockwise as
// seen from the camera (front-facing), with texture coordinates 0-1 from the top-left. `back`
// winds it the other way.
void AddQuad(TSurface& surf, float cx, float cy, float z, float h, bool back = false) {
  const int v0 = surf.AddVertex(cx - h, cy + h, z, 0, 0);
  const int v1 = surf.AddVertex(cx + h, cy + h, z, 1, 0);
  const int v2 = surf.AddVertex(cx + h, cy - h, z, 1, 1);
  const int v3 = surf.AddVertex(cx - h, cy - h, z, 0, 1);
  if (back) {
    surf.AddTriangle(v0, v2, v1);
    surf.AddTriangle(v0, v3, v2);
  } else {
    surf.AddTriangle(v0, v1, v2);
    surf.AddTriangle(v0, v2, v3);
  }
}

class MeshDrawTest : public testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    camera_ = TCamera::CreateCamera();
    camera_->CameraClsColor(100, 200, 50);
  }

  // Clears and loads the camera's projection and view, as the render pipeline does first.
  void BeginFrame() { camera_->Update(); }

  // A mesh with one surface holding a full-bright quad of colour (r, g, b) at z = 5, half-size 2.
  static MeshRef QuadMesh(float r, float g, float b, bool back = false) {
    MeshRef mesh = TMesh::CreateMesh();
    SurfaceRef surf = mesh->CreateSurface();
    AddQuad(*surf, 0, 0, 5, 2, back);
    surf->brush->BrushColor(r, g, b);
    surf->brush->BrushFX(kFxFullBright);
    return mesh;
  }

  // The pixel under the quad point at texture coordinates (u, v) of a quad made by QuadMesh.
  uint32_t PixelAtUV(float u, float v) {
    camera_->CameraProject(-2 + 4 * u, 2 - 4 * v, 5);
    return Pixel(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y));
  }

  // A texture loaded from a PNG of w x h pixels painted by `paint(x, y)` (0xAARRGGBB), with no
  // filter flags added, so it is sampled linearly without mipmaps.
  template <typename Paint>
  TextureRef MakeTexture(int w, int h, Paint paint, int flags = kTexColor) {
    auto pixmap = Pixmap::Create(w, h, PixelFormat::kRGBA8888);
    if (!pixmap) throw std::runtime_error("cannot make the texture pixmap");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixmap->WritePixel(x, y, paint(x, y));
    }
    const std::string path = dir_.File("tex" + std::to_string(++textures_made_) + ".png");
    if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
    TTexture::ClearTextureFilters();
    TextureRef tex = TTexture::LoadTexture(path, flags);
    if (!tex) throw std::runtime_error("cannot load " + path);
    return tex;
  }

  TextureRef FlatTexture(uint32_t argb) {
    return MakeTexture(8, 8, [argb](int, int) { return argb; });
  }

  // 8 x 8 in four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
  TextureRef QuadrantTexture() {
    return MakeTexture(8, 8, [](int x, int y) -> uint32_t {
      if (y < 4) return x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 4 ? 0xFF0000FFu : 0xFFFFFFFFu;
    });
  }

  std::shared_ptr<TCamera> camera_;
  testing::TempDir dir_;
  int textures_made_ = 0;
};

TEST_F(MeshDrawTest, FullBrightQuadCoversItsProjectedCorners) {
  BeginFrame();
  MeshRef mesh = QuadMesh(255, 0, 0);
  mesh->Update();

  // 80 +- 80 * 2 / 5 across, 60 +- 32 down.
  camera_->CameraProject(-2, 2, 5);
  EXPECT_NEAR(TCamera::projected_x, 48.0f, 0.01f);
  EXPECT_NEAR(TCamera::projected_y, 28.0f, 0.01f);
  const int left = static_cast<int>(std::lround(TCamera::projected_x));
  const int top = static_cast<int>(std::lround(TCamera::projected_y));
  camera_->CameraProject(2, -2, 5);
  EXPECT_NEAR(TCamera::projected_x, 112.0f, 0.01f);
  EXPECT_NEAR(TCamera::projected_y, 92.0f, 0.01f);
  const int right = static_cast<int>(std::lround(TCamera::projected_x));
  const int bottom = static_cast<int>(std::lround(TCamera::projected_y));

  EXPECT_COLOUR(Pixel(80, 60), 0xFF0000u);
  EXPECT_COLOUR(Pixel(left + 1, top + 1), 0xFF0000u);
  EXPECT_COLOUR(Pixel(right - 2, bottom - 2), 0xFF0000u);
  EXPECT_COLOUR(Pixel(left - 2, 60), kBackground);
  EXPECT_COLOUR(Pixel(right + 2, 60), kBackground);
  EXPECT_COLOUR(Pixel(80, top - 2), kBackground);
  EXPECT_COLOUR(Pixel(80, bottom + 2), kBackground);
}

TEST_F(MeshDrawTest, BlendModesOverTheBackground) {
  // Source (200, 100, 0) at alpha 0.5 over the clear colour (100, 200, 50).
  struct Case {
    int blend;
    uint32_t expected;
  };
  const Case cases[] = {
      {kBlendAlpha, 0x969619},     // 0.5 src + 0.5 dst = (150, 150, 25)
      {kBlendMultiply, 0x4E4E00},  // src * dst = (200*100, 100*200, 0) / 255 = (78, 78, 0)
      {kBlendAdd, 0xC8FA32},       // 0.5 src + dst = (200, 250, 50)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("blend " + std::to_string(c.blend));
    BeginFrame();
    MeshRef mesh = QuadMesh(200, 100, 0);
    SurfaceRef surf = mesh->GetSurface(1);
    surf->brush->BrushAlpha(0.5f);
    surf->brush->BrushBlend(c.blend);
    surf->alpha_enable = 1;
    mesh->Update();
    EXPECT_COLOUR(Pixel(80, 60), c.expected);
    EXPECT_COLOUR(Pixel(10, 10), kBackground);
  }
}

TEST_F(MeshDrawTest, EntityBlendOverridesSurfaceBlend) {
  struct Case {
    int entity_blend, surface_blend;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, kBlendAdd, 0xC8FA32},             // the surface's additive mode
      {kBlendMultiply, kBlendAdd, 0x4E4E00},  // the entity's multiply wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entity " + std::to_string(c.entity_blend));
    BeginFrame();
    MeshRef mesh = QuadMesh(200, 100, 0);
    SurfaceRef surf = mesh->GetSurface(1);
    surf->brush->BrushAlpha(0.5f);
    surf->brush->BrushBlend(c.surface_blend);
    mesh->brush->blend = c.entity_blend;
    surf->alpha_enable = 1;
    mesh->Update();
    EXPECT_COLOUR(Pixel(80, 60), c.expected);
  }
}

TEST_F(MeshDrawTest, DoubleSidedShowsBackFaces) {
  struct Case {
    int fx;
    uint32_t expected;
  };
  const Case cases[] = {{kFxFullBright, kBackground},
                        {kFxFullBright | kFxDoubleSided, 0x0000FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE("fx " + std::to_string(c.fx));
    BeginFrame();
    MeshRef mesh = QuadMesh(0, 0, 255, /*back=*/true);
    mesh->GetSurface(1)->brush->BrushFX(c.fx);
    mesh->Update();
    EXPECT_COLOUR(Pixel(80, 60), c.expected);
  }
}

TEST_F(MeshDrawTest, NoFogSurfaceOnlyAndFogBackAfterwards) {
  // Fog fully opaque from distance 2 on, so a quad at 5 takes the fog colour unless FX 8 is set.
  camera_->CameraFogMode(1);
  camera_->CameraFogColor(0, 0, 255);
  camera_->CameraFogRange(1, 2);
  BeginFrame();
  ASSERT_TRUE(IsEnabled(GL_FOG));

  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef clear_of_fog = mesh->CreateSurface();
  AddQuad(*clear_of_fog, -1.5f, 0, 5, 1);
  clear_of_fog->brush->BrushColor(255, 0, 0);
  clear_of_fog->brush->BrushFX(kFxFullBright | kFxNoFog);
  SurfaceRef fogged = mesh->CreateSurface();
  AddQuad(*fogged, 1.5f, 0, 5, 1);
  fogged->brush->BrushColor(255, 0, 0);
  fogged->brush->BrushFX(kFxFullBright);
  mesh->Update();

  EXPECT_COLOUR(Pixel(56, 60), 0xFF0000u);  // 80 - 80 * 1.5 / 5
  EXPECT_COLOUR(Pixel(104, 60), 0x0000FFu);
  EXPECT_TRUE(IsEnabled(GL_FOG));
}

TEST_F(MeshDrawTest, TextureLayerShowsItsTexels) {
  BeginFrame();
  MeshRef mesh = QuadMesh(255, 255, 255);
  mesh->GetSurface(1)->brush->BrushTexture(QuadrantTexture());
  mesh->Update();
  EXPECT_COLOUR(PixelAtUV(0.25f, 0.25f), 0xFF0000u);
  EXPECT_COLOUR(PixelAtUV(0.75f, 0.25f), 0x00FF00u);
  EXPECT_COLOUR(PixelAtUV(0.25f, 0.75f), 0x0000FFu);
  EXPECT_COLOUR(PixelAtUV(0.75f, 0.75f), 0xFFFFFFu);
  EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));  // cleaned up after the draw
}

TEST_F(MeshDrawTest, TextureBlendModes) {
  // Texel T over the lit surface colour C, channel by channel in 0-1.
  struct Case {
    int blend;
    uint32_t texel, surface, expected;
  };
  const Case cases[] = {
      {0, 0xFF804080, 0x40FF20, 0x804080},  // replace: T
      {1, 0xFF804080, 0x40FF20, 0x804080},  // replace: T
      {2, 0xFF808080, 0x408020, 0x204010},  // modulate: 0.5 * (64, 128, 32)
      {3, 0xFF808080, 0x408020, 0xC0FFA0},  // add: (128 + 64, 128 + 128 -> 255, 128 + 32)
      // dot3: 4 * ((1 - .5)(.753 - .5) + 2 * (.502 - .5)^2) = 0.506 in every channel -> 129
      {4, 0xFFFF8080, 0xC08080, 0x818181},
      {5, 0xFF808080, 0x408020, 0x408020},  // modulate twice: 2 * 0.5 * C = C
      {7, 0xFF808080, 0x408020, 0x204010},  // unknown: modulate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("texture blend " + std::to_string(c.blend));
    BeginFrame();
    MeshRef mesh = QuadMesh((c.surface >> 16) & 0xFF, (c.surface >> 8) & 0xFF, c.surface & 0xFF);
    TextureRef tex = FlatTexture(c.texel);
    tex->blend = c.blend;  // set directly: 7 is no named mode
    mesh->GetSurface(1)->brush->BrushTexture(tex);
    mesh->Update();
    EXPECT_COLOUR(Pixel(80, 60), c.expected);
  }
}

TEST_F(MeshDrawTest, TextureMatrixMovesTexels) {
  // Quad coordinates (u, v) map to texture coordinates T(-pos) R(angle) S(1/scale) (u, v).
  struct Case {
    const char* name;
    float scale, pos_u, angle;
    float u, v;
    uint32_t expected;
  };
  const Case cases[] = {
      {"plain", 1, 0, 0, 0.375f, 0.125f, 0xFF0000},
      // ScaleTexture(0.5): (0.375, 0.125) -> (0.75, 0.25), the green quadrant.
      {"scale", 0.5f, 0, 0, 0.375f, 0.125f, 0x00FF00},
      // PositionTexture(0.5, 0): (0.25, 0.25) -> (-0.25, 0.25), wrapped to (0.75, 0.25): green.
      {"position", 1, 0.5f, 0, 0.25f, 0.25f, 0x00FF00},
      // RotateTexture(90): (0.75, 0.25) -> (-0.25, 0.75), wrapped to (0.75, 0.75): white.
      {"rotate", 1, 0, 90, 0.75f, 0.25f, 0xFFFFFF},
      // and (0.25, 0.75) -> (-0.75, 0.25), wrapped to (0.25, 0.25): red.
      {"rotate", 1, 0, 90, 0.25f, 0.75f, 0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginFrame();
    MeshRef mesh = QuadMesh(255, 255, 255);
    TextureRef tex = QuadrantTexture();
    tex->ScaleTexture(c.scale, c.scale);
    tex->PositionTexture(c.pos_u, 0);
    tex->RotateTexture(c.angle);
    mesh->GetSurface(1)->brush->BrushTexture(tex);
    mesh->Update();
    EXPECT_COLOUR(PixelAtUV(c.u, c.v), c.expected);
  }
}

TEST_F(MeshDrawTest, TextureCoordsChoosesTheCoordinateSetTheTextureIsLaidWith) {
  // Every vertex of a full-bright white square has set 0 in the red quadrant and set 1 in the
  // green one: the square shows the quadrant of the set its texture is told to use, in two
  // cameras side by side, frame after frame, and follows a later change.
  CameraViewport(camera_, 0, 0, 80, 120);
  CameraRef right = CreateCamera();
  CameraClsColor(right, 100, 200, 50);
  CameraViewport(right, 80, 0, 80, 120);
  MeshRef square = CreateMesh();
  SurfaceRef surf = CreateSurface(square);
  for (const auto& [x, y] :
       {std::pair{-2, 2}, std::pair{2, 2}, std::pair{2, -2}, std::pair{-2, -2}}) {
    const int v = AddVertex(surf, static_cast<float>(x), static_cast<float>(y), 0, 0.25f, 0.25f);
    VertexTexCoords(surf, v, 0.75f, 0.25f, 0, 1);
  }
  AddTriangle(surf, 0, 1, 2);
  AddTriangle(surf, 0, 2, 3);
  PositionEntity(square, 0, 0, 10);
  EntityFX(square, kFxFullBright);
  TextureRef tex = QuadrantTexture();
  EntityTexture(square, tex);
  const std::pair<int, uint32_t> steps[] = {{0, 0xFF0000}, {1, 0x00FF00}, {0, 0xFF0000}};
  for (const auto& [coords, seen] : steps) {
    SCOPED_TRACE(::testing::Message() << "TextureCoords " << coords);
    TextureCoords(tex, coords);
    for (int frame = 0; frame < 3; ++frame) {
      RenderWorld();
      for (int centre : {40, 120}) {
        EXPECT_COLOUR(Pixel(centre, 60), seen) << "; frame " << frame << ", column " << centre;
      }
      BeginVex2D();
      platform::DrawText(0, 104, "2D");
      EndVex2D();
      platform::Flip(false);
    }
  }
}

TEST_F(MeshDrawTest, EntityLayerOverSurfaceLayer) {
  // Replace-mode layers, so the pixel is the texel of the layer drawn last on top.
  TextureRef red = FlatTexture(0xFFFF0000u);
  TextureRef green = FlatTexture(0xFF00FF00u);
  TextureRef freed = FlatTexture(0xFF0000FFu);
  freed->FreeTexture();
  for (const TextureRef& t : {red, green, freed}) t->TextureBlend(kTexBlendReplace);

  struct Case {
    const char* name;
    TextureRef entity_layer0;
    uint32_t expected;
  };
  const Case cases[] = {
      {"surface layer alone", nullptr, 0xFF0000},
      {"entity layer wins", green, 0x00FF00},
      {"freed entity texture skips the layer", freed, 0x808080},  // the grey surface colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginFrame();
    MeshRef mesh = QuadMesh(128, 128, 128);
    mesh->GetSurface(1)->brush->BrushTexture(red);
    if (c.entity_layer0) {
      mesh->brush->tex[0] = c.entity_layer0;
      mesh->brush->no_texs = 1;
    }
    mesh->Update();
    EXPECT_COLOUR(Pixel(80, 60), c.expected);
  }
}

// A quad whose two triangles are repeated until the surface holds `triangles`.
MeshRef ManyTriangleQuad(int triangles) {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf = mesh->CreateSurface();
  AddQuad(*surf, 0, 0, 5, 2);
  while (surf->no_tris < triangles) surf->AddTriangle(0, 1, 2);
  surf->brush->BrushColor(255, 0, 0);
  surf->brush->BrushFX(kFxFullBright);
  return mesh;
}

void RefillTriangles(TSurface& surf, int triangles) {
  surf.ClearSurface(0, 1);
  while (surf.no_tris < triangles) surf.AddTriangle(0, 1, 2);
}

TEST_F(MeshDrawTest, BufferObjectsFromTwoHundredFiftyTriangles) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1) << "the test context offers buffer objects";
  struct Case {
    int triangles;
    bool buffered;
  };
  for (const Case& c : {Case{250, true}, Case{249, false}}) {
    SCOPED_TRACE(c.triangles);
    BeginFrame();
    MeshRef mesh = ManyTriangleQuad(c.triangles);
    mesh->Update();
    EXPECT_EQ(mesh->GetSurface(1)->vbo_id[0] != 0, c.buffered);
    EXPECT_COLOUR(Pixel(80, 60), 0xFF0000u);
  }
}

TEST_F(MeshDrawTest, BuffersDeletedWhenTrianglesDropBelowThreshold) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  BeginFrame();
  MeshRef mesh = ManyTriangleQuad(250);
  SurfaceRef surf = mesh->GetSurface(1);
  mesh->Update();
  const GLuint coords_buffer = surf->vbo_id[0];
  ASSERT_NE(coords_buffer, 0u);
  ASSERT_TRUE(glIsBufferARB(coords_buffer));

  RefillTriangles(*surf, 249);
  BeginFrame();
  mesh->Update();
  EXPECT_EQ(surf->vbo_id[0], 0u);
  EXPECT_FALSE(glIsBufferARB(coords_buffer));
  EXPECT_COLOUR(Pixel(80, 60), 0xFF0000u);  // still drawn, from client memory

  const int64_t uploads = TSurface::vbo_uploads;
  BeginFrame();
  mesh->Update();
  EXPECT_EQ(TSurface::vbo_uploads, uploads);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawTest, SharedSurfaceUploadedOncePerFrame) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  MeshRef source = ManyTriangleQuad(300);
  // 124 copies and the source: 125 meshes drawing the one surface they share.
  std::vector<EntityRef> copies;
  for (int i = 0; i < 124; ++i) copies.push_back(source->CopyEntity());
  SurfaceRef surf = source->GetSurface(1);

  const int64_t before = TSurface::vbo_uploads;
  for (int frame = 0; frame < 3; ++frame) {
    surf->VertexCoords(0, -2, 2 + 0.01f * frame, 5);
    BeginFrame();
    source->Update();
    for (const EntityRef& copy : copies) copy->Update();
  }
  EXPECT_EQ(TSurface::vbo_uploads - before, 3);

  // A frame with no change uploads nothing.
  BeginFrame();
  source->Update();
  for (const EntityRef& copy : copies) copy->Update();
  EXPECT_EQ(TSurface::vbo_uploads - before, 3);
}

// Positions written straight into the surface through VertexCoordsSpan reach the screen every
// frame, in buffer objects and from client memory, for the mesh and for a copy sharing the
// surface, with the 2D layer and Flip in between.
TEST_F(MeshDrawTest, PositionsWrittenThroughTheSpanAreDrawnEachFrame) {
  for (const int vbo : {1, 0}) {
    SCOPED_TRACE(vbo ? "buffer objects" : "client memory");
    TGlobal::vbo_enabled = vbo;
    MeshRef source = ManyTriangleQuad(300);
    EntityRef copy = CopyEntity(source);
    PositionEntity(copy, 0, 3, 0);
    const SurfaceRef surf = source->GetSurface(1);
    float last_x = 0;
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      // A half-size 1 square centred on (cx, -1.5) at distance 5; stored z is negated. Corners as
      // AddQuad made them: top-left, top-right, bottom-right, bottom-left.
      const float cx = -3.0f + 3.0f * static_cast<float>(frame), cy = -1.5f;
      const std::span<float> xyz = VertexCoordsSpan(surf, 0, 4);
      ASSERT_EQ(xyz.size(), 12u);
      const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
      for (int i = 0; i < 4; ++i) {
        xyz[3 * i] = cx + corners[i][0];
        xyz[3 * i + 1] = cy + corners[i][1];
        xyz[3 * i + 2] = -5.0f;
      }
      RenderWorld();
      camera_->CameraProject(cx, cy, 5);
      EXPECT_COLOUR(Pixel(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y)),
                    0xFF0000u);
      camera_->CameraProject(cx, cy + 3, 5);  // the copy, 3 units up
      EXPECT_COLOUR(Pixel(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y)),
                    0xFF0000u);
      if (frame > 0) {
        camera_->CameraProject(last_x, cy, 5);  // where the square was last frame
        EXPECT_COLOUR(Pixel(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y)),
                      kBackground);
      }
      last_x = cx;
      BeginVex2D();
      Text(0, 0, "frame");
      EndVex2D();
      platform::Flip(false);
    }
    EXPECT_EQ(surf->vbo_id[0] != 0, vbo == 1);
    FreeEntity(copy);
    FreeEntity(source);
  }
}

TEST_F(MeshDrawTest, SharedSurfaceDrawnFromClientMemoryIsMeasuredOncePerChange) {
  // 125 meshes drawing one surface from client memory, over several frames with the 2D layer in
  // between: its triangle list is read for the highest corner once, not once per copy and frame.
  struct Case {
    const char* what;
    int vbo_enabled;
    int triangles;
  };
  const Case cases[] = {
      {"buffer objects switched off", 0, 300},
      {"too few triangles for buffers", 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGlobal::vbo_enabled = c.vbo_enabled;
    MeshRef source = ManyTriangleQuad(c.triangles);
    std::vector<EntityRef> copies;
    for (int i = 0; i < 124; ++i) copies.push_back(CopyEntity(source));
    SurfaceRef surf = source->GetSurface(1);

    const int64_t before = surf->tri_scans;
    for (int frame = 0; frame < 3; ++frame) {
      VertexCoords(surf, 0, -2, 2 + 0.01f * static_cast<float>(frame), 5);  // positions only
      RenderWorld();
      EXPECT_COLOUR(Pixel(80, 60), 0xFF0000u);
      BeginVex2D();
      Text(0, 0, "frame");
      EndVex2D();
      platform::Flip(false);
    }
    EXPECT_EQ(surf->tri_scans - before, 1);
    EXPECT_EQ(surf->vbo_id[0], 0u) << "drawn from client memory";

    // Changing the triangles, even back to the same count, is measured again, once.
    surf->ClearSurface(0, 1);
    while (surf->no_tris < c.triangles) AddTriangle(surf, 0, 2, 3);
    for (int frame = 0; frame < 2; ++frame) RenderWorld();
    EXPECT_EQ(surf->tri_scans - before, 2);
    EXPECT_COLOUR(PixelAtUV(0.25f, 0.75f), 0xFF0000u);  // the lower-left half is left
    EXPECT_COLOUR(PixelAtUV(0.75f, 0.25f), kBackground);

    FreeEntity(source);
    for (const EntityRef& copy : copies) FreeEntity(copy);
  }
}

TEST_F(MeshDrawTest, TrianglesRewrittenAtTheSameCountAreCheckedAgain) {
  // The same number of triangles, now reaching vertices 4 and 5; then the vertices are cleared and
  // only four come back. A measurement kept from the first list would let the draw read the
  // missing two.
  MeshRef mesh = QuadMesh(255, 0, 0);
  SurfaceRef surf = mesh->GetSurface(1);
  BeginFrame();
  mesh->Update();
  surf->ClearSurface(0, 1);
  surf->AddVertex(-2, 2, 5);
  surf->AddVertex(2, -2, 5);
  surf->AddTriangle(4, 1, 5);
  surf->AddTriangle(4, 5, 3);
  BeginFrame();
  mesh->Update();
  EXPECT_COLOUR(Pixel(80, 60), 0xFF0000u);

  surf->ClearSurface(1, 0);
  for (int i = 0; i < 4; ++i) surf->AddVertex(0, 0, 5);
  testing::LogCapture log;
  BeginFrame();
  mesh->Update();
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_COLOUR(Pixel(80, 60), kBackground);
}

GLint BufferBytes(GLenum target, GLuint name) {
  GLint size = -1;
  glBindBufferARB(target, name);
  glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
  glBindBufferARB(target, 0);
  return size;
}

TEST_F(MeshDrawTest, ChangedVertexCountRefreshesEveryVertexBlock) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  BeginFrame();
  MeshRef mesh = ManyTriangleQuad(250);
  SurfaceRef surf = mesh->GetSurface(1);
  mesh->Update();
  ASSERT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[0]), 4 * 12);

  // Two more vertices but only the triangle bit raised.
  surf->AddVertex(0, 0, 5);
  surf->AddVertex(1, 0, 5);
  surf->AddTriangle(0, 4, 5);
  surf->reset_vbo = kChangedTriangles;
  surf->UpdateVBO();

  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[0]), 6 * 12);
  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[1]), 6 * 8);
  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[2]), 6 * 8);
  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[3]), 6 * 12);
  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER_ARB, surf->vbo_id[4]), 6 * 16);
  EXPECT_EQ(BufferBytes(GL_ELEMENT_ARRAY_BUFFER_ARB, surf->vbo_id[5]), 251 * 6);
  EXPECT_EQ(surf->reset_vbo, 0);
}

TEST_F(MeshDrawTest, ChangedTriangleCountRefreshesTheElementBuffer) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  BeginFrame();
  MeshRef mesh = ManyTriangleQuad(250);
  SurfaceRef surf = mesh->GetSurface(1);
  mesh->Update();
  ASSERT_EQ(BufferBytes(GL_ELEMENT_ARRAY_BUFFER_ARB, surf->vbo_id[5]), 250 * 6);

  // A triangle written straight into the list, with no change bit raised: the next draw must not
  // read the longer list from the shorter buffer.
  ASSERT_GE(surf->tris.size(), 251u * 3);  // the capacity slack holds the new corners
  surf->tris[750] = 2;
  surf->tris[751] = 1;
  surf->tris[752] = 0;
  surf->no_tris += 1;
  surf->reset_vbo = 0;
  mesh->Update();
  EXPECT_EQ(BufferBytes(GL_ELEMENT_ARRAY_BUFFER_ARB, surf->vbo_id[5]), 251 * 6);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawTest, TrianglesPastTheVerticesAreNotDrawn) {
  BeginFrame();
  MeshRef mesh = QuadMesh(255, 0, 0);
  SurfaceRef surf = mesh->GetSurface(1);
  surf->ClearSurface(1, 0);  // keeps triangles that use vertices 0-3
  surf->AddVertex(-2, 2, 5);
  surf->AddVertex(2, 2, 5);

  testing::LogCapture log;
  mesh->Update();
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_COLOUR(Pixel(80, 60), kBackground);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tessel
