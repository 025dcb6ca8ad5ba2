// What the engine's OpenGL objects do when the context changes under them: a second Graphics3D
// (after CloseGraphics or not) opens a new window with a new context, in which the buffer and
// texture names of the old one mean nothing (or name something else); RestoreStartValues with the
// window open keeps the context but forgets the hardware probe.
//
// The scene: the camera at the origin looking down +z over the 160x120 window, zoom 1, so at
// z = 10 a point (x, y) lands on pixel (80 + 8x, 60 - 8y). Quads are full-bright squares facing the
// camera, so a pixel shows the brush colour (times the texel) exactly.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "platform/pixmap.h"
#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using testing::GLTest;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kBlack = 0x000000, kYellow = 0xFFFF00;

class GraphicsReopenTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    cam = CreateCamera();
    CameraClsColor(cam, 0, 0, 0);
    TTexture::ClearTextureFilters();  // no mipmaps: texels are sampled as they are
  }

  static void Reopen() {
    Graphics3D(kWidth, kHeight, 0, 2, 60, -1);
    TTexture::ClearTextureFilters();
  }

  // A full-bright square of half-size `half` around (x, y) at z = 10, texture coordinates 0-1 from
  // its top-left; `triangles` of at least 2 repeats the first triangle to reach that count (250 or
  // more: drawn from buffer objects).
  static MeshRef Square(float x, float y, float half, uint32_t rgb, int triangles = 2) {
    MeshRef mesh = CreateMesh();
    SurfaceRef surf = CreateSurface(mesh);
    AddVertex(surf, -half, half, 0, 0, 0);
    AddVertex(surf, half, half, 0, 1, 0);
    AddVertex(surf, half, -half, 0, 1, 1);
    AddVertex(surf, -half, -half, 0, 0, 1);
    AddTriangle(surf, 0, 1, 2);
    AddTriangle(surf, 0, 2, 3);
    while (CountTriangles(surf) < triangles) AddTriangle(surf, 0, 1, 2);
    EntityColor(mesh, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    EntityFX(mesh, kFxFullBright);
    PositionEntity(mesh, x, y, 10);
    return mesh;
  }

  // An 8 x 8 texture in four quadrants: red top-left, green top-right, blue bottom-left, white
  // bottom-right; or one colour throughout.
  TextureRef QuadrantTexture() {
    return TextureFrom([](int x, int y) -> uint32_t {
      if (y < 4) return x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 4 ? 0xFF0000FFu : 0xFFFFFFFFu;
    });
  }
  TextureRef FlatTexture(uint32_t argb) {
    return TextureFrom([argb](int, int) { return argb; });
  }

  template <typename Paint>
  TextureRef TextureFrom(Paint paint) {
    TextureRef tex = LoadTexture(ImageFile(8, 8, paint), kTexColor);
    if (!tex) throw std::runtime_error("cannot load a texture");
    return tex;
  }

  // A PNG of w x h pixels painted by `paint(x, y)` (0xAARRGGBB); returns its path.
  template <typename Paint>
  std::string ImageFile(int w, int h, Paint paint) {
    auto pixmap = platform::Pixmap::Create(w, h, platform::PixelFormat::kRGBA8888);
    if (!pixmap) throw std::runtime_error("cannot make the texture pixmap");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixmap->WritePixel(x, y, paint(x, y));
    }
    const std::string path = dir.File("tex" + std::to_string(++made) + ".png");
    if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
    return path;
  }

  // One frame as a program draws it: the world, a line of text, then the back buffer is read
  // (through `check`) before Flip shows it.
  template <typename Check>
  static void Frame(Check check) {
    RenderWorld();
    BeginVex2D();
    Text(0, 104, "reopen");
    EndVex2D();
    check();
    platform::Flip(false);
  }

  CameraRef cam;
  testing::TempDir dir;
  int made = 0;
};

// Left: a buffered red square and a copy of it; right: a textured square and a copy of it. Every
// frame before and after a second Graphics3D shows all four.
TEST_F(GraphicsReopenTest, BufferedAndTexturedMeshesDrawAfterASecondGraphics3D) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1) << "the test context offers buffer objects";
  MeshRef buffered = Square(-6, 3, 1.5f, kRed, 300);
  EntityRef buffered_copy = CopyEntity(buffered);
  PositionEntity(buffered_copy, -6, -3, 10);
  MeshRef textured = Square(5, 0, 4, kWhite);
  EntityTexture(textured, QuadrantTexture());
  EntityRef textured_copy = CopyEntity(textured);
  PositionEntity(textured_copy, -1, -5.5f, 10);
  ScaleEntity(textured_copy, 0.25f, 0.25f, 0.25f);

  auto expect_scene = [] {
    EXPECT_EQ(Pixel(32, 36), kRed) << "buffered";
    EXPECT_EQ(Pixel(32, 84), kRed) << "buffered copy";
    EXPECT_EQ(Pixel(104, 44), kRed) << "texture, top-left";
    EXPECT_EQ(Pixel(136, 44), kGreen) << "texture, top-right";
    EXPECT_EQ(Pixel(104, 76), kBlue) << "texture, bottom-left";
    EXPECT_EQ(Pixel(136, 76), kWhite) << "texture, bottom-right";
    EXPECT_EQ(Pixel(68, 100), kRed) << "texture copy, top-left";
    EXPECT_EQ(Pixel(76, 108), kWhite) << "texture copy, bottom-right";
    EXPECT_EQ(Pixel(80, 10), kBlack) << "background";
  };
  for (int frame = 0; frame < 2; ++frame) Frame(expect_scene);

  Reopen();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame << " after the second Graphics3D");
    Frame(expect_scene);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program closes its window with CloseGraphics: while none is open, the commands that draw do
// nothing and say so, the world stays, and the next Graphics3D draws it, buffered and textured
// meshes alike, and starts the pointer's speed afresh. Closing the window this way is no request
// to end the program.
TEST_F(GraphicsReopenTest, CloseGraphicsStopsDrawingUntilGraphics3DOpensAWindowAgain) {
  platform::ResetInput();
  MeshRef buffered = Square(-6, 3, 1.5f, kRed, 300);
  MeshRef textured = Square(5, 0, 4, kWhite);
  EntityTexture(textured, QuadrantTexture());
  auto expect_scene = [] {
    EXPECT_EQ(Pixel(32, 36), kRed) << "buffered";
    EXPECT_EQ(Pixel(104, 44), kRed) << "texture, top-left";
    EXPECT_EQ(Pixel(136, 76), kWhite) << "texture, bottom-right";
    EXPECT_EQ(Pixel(80, 100), kBlack) << "background";
  };
  Frame(expect_scene);

  platform::CloseGraphics();
  EXPECT_FALSE(platform::GraphicsOpen());
  EXPECT_EQ(platform::GraphicsWidth(), 0);
  EXPECT_EQ(platform::GraphicsHeight(), 0);
  platform::Flip(false);
  EXPECT_EQ(platform::AppTerminate(), 0);
  const std::string shot = dir.File("closed.png");
  struct Refused {
    const char* name;
    std::function<int()> call;
    const char* says;
  };
  const Refused refused[] = {
      {"RenderWorld", [] { return RenderWorld(); }, "RenderWorld: no graphics open"},
      {"BeginVex2D", [] { return BeginVex2D(); }, "BeginVex2D: no graphics open"},
      {"Text", [] { return Text(0, 0, "closed"); }, "Text: no graphics open"},
      {"SaveScreenshot", [&] { return SaveScreenshot(shot); },
       "SaveScreenshot: no graphics window is open"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    testing::LogCapture log;
    EXPECT_EQ(r.call(), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(log.Contains(r.says)) << log.Joined();
  }
  EXPECT_FALSE(std::filesystem::exists(shot));
  platform::CloseGraphics();  // closing again does nothing
  EXPECT_EQ(CountSurfaces(buffered), 1);

  // The pointer's travel before the new window is not reported in it.
  platform::MouseXSpeed();
  platform::MouseYSpeed();
  platform::InjectMouse(150, 110);
  Reopen();
  EXPECT_EQ(platform::MouseXSpeed(), 0);
  EXPECT_EQ(platform::MouseYSpeed(), 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame << " in the new window");
    Frame(expect_scene);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  platform::ResetInput();
}

// Textures and buffers made in the new context, whose names may equal those of the old one, keep
// theirs when the old objects are freed.
TEST_F(GraphicsReopenTest, FreeingOldObjectsAfterASecondGraphics3DLeavesTheNewOnesAlone) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  TextureRef old_texture = FlatTexture(0xFFFFFF00u);
  MeshRef old_mesh = Square(-5, 0, 2, kWhite, 300);
  EntityTexture(old_mesh, old_texture);
  Frame([] { EXPECT_EQ(Pixel(40, 60), kYellow); });
  const uint32_t old_name = (*old_texture->gltex)[0];
  const uint32_t old_buffer = old_mesh->GetSurface(1)->vbo_id[0];
  ASSERT_NE(old_buffer, 0u);

  Reopen();
  // New textures and a new buffered mesh; the window's font texture and these take the lowest free
  // names, so one of them gets the name the old texture had in the old context.
  std::vector<TextureRef> fresh;
  for (uint32_t argb : {0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFFFFFFu}) {
    fresh.push_back(FlatTexture(argb));
  }
  bool clash = false;
  for (const TextureRef& t : fresh) clash = clash || (*t->gltex)[0] == old_name;
  ASSERT_TRUE(clash) << "the new context reuses the texture name " << old_name;
  MeshRef new_mesh = Square(5, 0, 2, kWhite, 300);
  HideEntity(old_mesh);
  Frame([] {});
  const uint32_t new_buffer = new_mesh->GetSurface(1)->vbo_id[0];
  ASSERT_EQ(new_buffer, old_buffer) << "the new context reuses the buffer name";

  FreeTexture(old_texture);
  FreeEntity(old_mesh);
  old_mesh.reset();
  for (const TextureRef& t : fresh) {
    EXPECT_TRUE(glIsTexture((*t->gltex)[0])) << "texture " << (*t->gltex)[0];
  }
  EXPECT_TRUE(glIsBufferARB(new_buffer));

  // Each new texture in turn on the new mesh: its own colour.
  const uint32_t colours[] = {kGreen, kBlue, kRed, kWhite};
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "new texture " << i);
    EntityTexture(new_mesh, fresh[i]);
    Frame([&] { EXPECT_EQ(Pixel(120, 60), colours[i]); });
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each frame of an animation strip is made again from its own place in the image, and a texture
// made again belongs to the new context: freeing it then deletes its new names.
TEST_F(GraphicsReopenTest, AnimationFramesAreMadeAgainFromTheirPlaceInTheStrip) {
  // Four 8 x 8 frames side by side; the texture takes the two from frame 1 on.
  const uint32_t strip[] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  const std::string path =
      ImageFile(32, 8, [&](int x, int) { return strip[static_cast<size_t>(x / 8)]; });
  TextureRef frames = LoadAnimTexture(path, kTexColor, 8, 8, 1, 2);
  ASSERT_NE(frames, nullptr);
  MeshRef left = Square(-5, 0, 2, kWhite);
  EntityTexture(left, frames, 0);
  EntityRef right = CopyEntity(left);
  PositionEntity(right, 5, 0, 10);
  EntityTexture(right, frames, 1);
  auto expect_frames = [] {
    EXPECT_EQ(Pixel(40, 60), kRed) << "frame 0";
    EXPECT_EQ(Pixel(120, 60), kGreen) << "frame 1";
  };
  Frame(expect_frames);

  Reopen();
  const auto image_set = frames->gltex;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame << " after the second Graphics3D");
    Frame(expect_frames);
  }
  EXPECT_EQ(frames->gltex, image_set) << "still the same image set for brush comparison";
  ASSERT_EQ(frames->gltex->size(), 2u);
  const std::vector<uint32_t> names = *frames->gltex;
  for (uint32_t name : names) ASSERT_TRUE(glIsTexture(name)) << name;
  FreeTexture(frames);
  for (uint32_t name : names) EXPECT_FALSE(glIsTexture(name)) << name;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// RestoreStartValues empties the engine but leaves the window and its context open. The meshes
// the program still holds keep their buffers; a mesh drawn from client memory afterwards must not
// read through a buffer the last buffered draw left bound.
TEST_F(GraphicsReopenTest, AClientMemoryMeshDrawsAfterRestoreStartValuesWithTheWindowOpen) {
  ASSERT_EQ(TGlobal::vbo_enabled, 1);
  MeshRef kept = Square(0, 0, 2, kRed, 300);
  // A frame without the 2D layer, whose bracket would put the client state back by itself.
  RenderWorld();
  EXPECT_EQ(Pixel(80, 60), kRed);
  platform::Flip(false);
  ASSERT_NE(kept->GetSurface(1)->vbo_id[0], 0u);

  RestoreStartValues();
  // The start values know no window, so the camera is held from before: its viewport is the
  // window's, and it is drawn the way RenderWorld draws each camera.
  MeshRef small = Square(0, 0, 2, kGreen);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    cam->Update();
    small->Update();
    EXPECT_EQ(Pixel(80, 60), kGreen);
    EXPECT_EQ(Pixel(80, 10), kBlack);
    platform::Flip(false);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tessel
