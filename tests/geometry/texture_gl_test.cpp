// Textures on a real OpenGL context: what is uploaded (sizes, mipmap chains, alpha, masking,
// frames, cube faces) is read back with glGetTexImage and compared with the image the test wrote.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/geometry/texture.h"
#include "platform/files.h"
#include "platform/pixmap.h"
#include "support/gl_fixture.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using platform::PixelFormat;
using platform::Pixmap;
using testing::TestImage;

// Texels of one level of one GL image, rows in upload order (the image's top row first).
struct Texels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Reads `level` of `image_target` (GL_TEXTURE_2D or one cube face) of texture `name`.
Texels ReadTexels(GLuint name, GLenum image_target = GL_TEXTURE_2D, int level = 0) {
  // Any target other than GL_TEXTURE_2D is taken to be a cube face, so the whole cube map is bound
  // and the face enum is then passed to the per-image queries below.
  const GLenum bind_target = image_target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  glBindTexture(bind_target, name);
  Texels texels;
  // For a level that holds no image GL reports width and height 0, which is what LevelWidth and
  // the tests that probe one level past the chain rely on.
  glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_WIDTH, &texels.width);
  glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_HEIGHT, &texels.height);
  // Four bytes per texel, RGBA order. When either side is 0 the buffer is empty, the read is
  // skipped and the result has no texels.
  std::vector<uint8_t> rgba(static_cast<size_t>(texels.width) * texels.height * 4);
  if (!rgba.empty()) {
    // The pack settings are pushed and popped so the caller's pixel store is left as it was.
    // Alignment 1 and row length 0 make each row exactly width * 4 bytes with no padding between
    // rows.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(image_target, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopClientAttrib();
  }
  // This unbinds to 0 rather than restoring the earlier binding. The state test therefore checks
  // the bindings without calling this helper first.
  glBindTexture(bind_target, 0);
  // Repacks each RGBA byte quad into ARGB. For example, bytes 0x12, 0x34, 0x56, 0x78 become
  // 0x78123456, the same layout TestImage uses, so the two can be compared directly.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    texels.argb.push_back(uint32_t{rgba[i + 3]} << 24 | uint32_t{rgba[i]} << 16 |
                          uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  }
  return texels;
}

// Returns 0 for a level that was never uploaded, because ReadTexels reports the width GL gives for
// an empty level.
int LevelWidth(GLuint name, int level) { return ReadTexels(name, GL_TEXTURE_2D, level).width; }

// PNG written through the platform: 24-bit when every pixel is opaque, else 32-bit.
void WritePng(const std::string& path, const TestImage& image) {
  // Every alpha byte must be 255 for the 24-bit format to be chosen. An image with no pixels
  // counts as opaque.
  bool opaque = true;
  for (uint32_t p : image.argb) opaque = opaque && (p >> 24) == 255;
  auto pixmap = Pixmap::Create(image.width, image.height,
                               opaque ? PixelFormat::kRGB888 : PixelFormat::kRGBA8888);
  if (!pixmap) throw std::runtime_error("cannot make the fixture pixmap");
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) pixmap->WritePixel(x, y, image.At(x, y));
  }
  // A fixture that cannot be built throws, so the test fails at setup instead of loading a file
  // that is missing or stale.
  if (!platform::SavePixmapPNG(*pixmap, path)) throw std::runtime_error("cannot write " + path);
}

// Left half black, right half white.
TestImage HalfAndHalf(int width, int height) {
  // Starts from opaque black and paints columns from width / 2 to the end white. With width 4 that
  // is columns 2 and 3; with an odd width such as 5, columns 2 to 4, so the right half takes the
  // middle column.
  TestImage image = testing::FlatImage(width, height, 0xFF000000u);
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) image.argb[static_cast<size_t>(y) * width + x] = ~0u;
  }
  return image;
}

// Six flat faces side by side, in the colours of kFaceColours.
constexpr uint32_t kFaceColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                      0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
TestImage CubeStrip(int face_width, int face_height) {
  // The argb vector starts empty and is filled row by row, top row first, to match At's row-major
  // indexing.
  TestImage image{face_width * 6, face_height, {}};
  for (int y = 0; y < face_height; ++y) {
    // x / face_width picks the face colour. For example, with face_width 10, x = 25 falls in face
    // 2 and gets 0xFF0000FF.
    for (int x = 0; x < face_width * 6; ++x) image.argb.push_back(kFaceColours[x / face_width]);
  }
  return image;
}

class TextureGLTest : public testing::GLTest {
 protected:
  // Writes the image as a PNG into this test's temporary directory and returns the full path for
  // the loaders.
  std::string Png(const std::string& name, const TestImage& image) {
    const std::string path = dir_.File(name);
    WritePng(path, image);
    return path;
  }
  // Writes already encoded bytes, such as the JPEG, BMP and TGA encoders' output, unchanged into
  // the temporary directory.
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    testing::WriteBytes(path, bytes);
    return path;
  }

  // Clears the back buffer to `rest` and its top-left `corner` x `corner` pixels to `top_left`.
  static void PaintBackBuffer(uint32_t rest, uint32_t top_left, int corner) {
    // Takes a colour as 0xRRGGBB and always clears with alpha 1, so the copied texels read back
    // with alpha 255.
    const auto clear = [](uint32_t rgb) {
      glClearColor(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f,
                   1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    };
    // Each clear is limited to the scissor box: first the whole window, then the corner. GL window
    // rows count from the bottom, so a box starting at kHeight - corner lies at the top-left. A
    // corner of 0 gives an empty box, and the second clear then changes nothing.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth, kHeight);
    clear(rest);
    glScissor(0, kHeight - corner, corner, corner);
    clear(top_left);
    // The box is widened to the whole window again, but the scissor test itself stays enabled
    // after this returns.
    glScissor(0, 0, kWidth, kHeight);
  }

  // Each test gets its own fixture object, so files from one test are not seen by another.
  testing::TempDir dir_;
};

// ---- sizes and mipmaps ----

TEST_F(TextureGLTest, ImagesOfEveryFormatAreResizedToPowersOfTwo) {
  const TestImage pattern = testing::PatternImage(100, 60, false);
  struct Case {
    std::string file;
    int image_width, image_height;
    int width, height;
  };
  // Each case lists the file, the source size and the expected texture size. Each side is rounded
  // up to a power of two on its own: 100x60 becomes 128x64, 65x3 becomes 128x4 and 5x200 becomes
  // 8x256, while 64x64 and 1x1 stay as they are.
  const Case cases[] = {
      {Png("a.png", pattern), 100, 60, 128, 64},
      {File("a.jpg", testing::EncodeJpeg(pattern, false, 90, false)), 100, 60, 128, 64},
      {File("a.bmp", testing::EncodeBmp24(pattern)), 100, 60, 128, 64},
      {File("a.tga", testing::EncodeTga(pattern, testing::TgaKind::kRgba32, true, false)), 100, 60,
       128, 64},
      {Png("square.png", testing::PatternImage(64, 64, false)), 64, 64, 64, 64},
      {Png("dot.png", testing::PatternImage(1, 1, false)), 1, 1, 1, 1},
      {Png("flat.png", testing::PatternImage(65, 3, false)), 65, 3, 128, 4},
      {Png("tall.png", testing::PatternImage(5, 200, true)), 5, 200, 8, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TextureRef t = TTexture::LoadTexture(c.file, kTexColor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TextureWidth(), c.width);
    EXPECT_EQ(t->TextureHeight(), c.height);
    // One GL name per frame; a plain load has a single frame, so the set holds exactly one name.
    ASSERT_EQ(t->gltex->size(), 1u);
    const Texels level0 = ReadTexels((*t->gltex)[0]);
    EXPECT_EQ(level0.width, c.width);
    EXPECT_EQ(level0.height, c.height);
    ASSERT_NE(t->pixmap, nullptr);
    // The kept pixmap has the source size, not the rounded upload size, and is RGBA8888 whatever
    // the file format was.
    EXPECT_EQ(t->pixmap->width(), c.image_width) << "the prepared image is kept whole";
    EXPECT_EQ(t->pixmap->height(), c.image_height);
    EXPECT_EQ(t->pixmap->format(), PixelFormat::kRGBA8888);
    EXPECT_EQ(t->file, c.file);
  }
}

TEST_F(TextureGLTest, TheDefaultFilterMipmapsEveryLoadDownToOneByOne) {
  struct Case {
    int width, height;
    int mipmaps;
    std::vector<int> widths, heights;  // per level, as uploaded
  };
  // Mipmap counts are the levels after level 0, ending at 1x1, and a shorter side stays at 1 once
  // it gets there. For 256x16 the heights reach 1 at level 4 and repeat, and 100x60 is uploaded as
  // 128x64, so it has 7 levels after level 0.
  const Case cases[] = {
      {256, 256, 8, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {256, 128, 64, 32, 16, 8, 4, 2, 1}},
      {256, 16, 8, {256, 128, 64, 32, 16, 8, 4, 2, 1}, {16, 8, 4, 2, 1, 1, 1, 1, 1}},
      {100, 60, 7, {128, 64, 32, 16, 8, 4, 2, 1}, {64, 32, 16, 8, 4, 2, 1, 1}},
      {1, 1, 0, {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    TextureRef t = TTexture::LoadTexture(
        Png("mip.png", testing::PatternImage(c.width, c.height, false)), kTexColor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, kTexColor | kTexMipmapped) << "the filter Graphics3D appends";
    EXPECT_EQ(t->CountMipmaps(), c.mipmaps);
    for (int level = 0; level <= c.mipmaps; ++level) {
      SCOPED_TRACE(::testing::Message() << "level " << level);
      EXPECT_EQ(t->MipmapWidth(level), c.widths[static_cast<size_t>(level)]);
      EXPECT_EQ(t->MipmapHeight(level), c.heights[static_cast<size_t>(level)]);
      const Texels texels = ReadTexels((*t->gltex)[0], GL_TEXTURE_2D, level);
      EXPECT_EQ(texels.width, c.widths[static_cast<size_t>(level)]);
      EXPECT_EQ(texels.height, c.heights[static_cast<size_t>(level)]);
    }
    // One level past the chain is empty both in the texture's own bookkeeping and in GL.
    EXPECT_EQ(t->MipmapWidth(c.mipmaps + 1), 0);
    EXPECT_EQ(LevelWidth((*t->gltex)[0], c.mipmaps + 1), 0) << "nothing beyond the last level";
  }
}

TEST_F(TextureGLTest, EachMipmapLevelIsTheHalvedLevelAboveIt) {
  // 4x4, black left half and white right half: level 1 keeps the halves (black, white in each
  // row); level 2 is the bilinear midpoint of black and white, 127.5 rounded to 128.
  TextureRef t = TTexture::LoadTexture(Png("halves.png", HalfAndHalf(4, 4)), kTexColor);
  ASSERT_NE(t, nullptr);
  // A 4x4 image has two levels after level 0: 2x2 and 1x1.
  ASSERT_EQ(t->CountMipmaps(), 2);
  const Texels level1 = ReadTexels((*t->gltex)[0], GL_TEXTURE_2D, 1);
  // Level 1 is 2x2, read row by row: each row holds one black texel and then one white texel.
  EXPECT_EQ(level1.argb, (std::vector<uint32_t>{0xFF000000u, ~0u, 0xFF000000u, ~0u}));
  const Texels level2 = ReadTexels((*t->gltex)[0], GL_TEXTURE_2D, 2);
  EXPECT_EQ(level2.argb, std::vector<uint32_t>{0xFF808080u});
}

// ---- filters ----

TEST_F(TextureGLTest, FiltersDecideTheFlagsAtLoadOnly) {
  const TestImage image = testing::PatternImage(16, 16, false);
  TextureRef before = TTexture::LoadTexture(Png("before.png", image), kTexColor);
  ASSERT_NE(before, nullptr);
  // 16x16 halves down to 1x1 in four steps, so this load took the default mipmap filter.
  ASSERT_EQ(before->CountMipmaps(), 4);

  // After clearing the filters, new loads no longer gain kTexMipmapped, but a texture already
  // loaded keeps its flags and levels.
  EXPECT_EQ(TTexture::ClearTextureFilters(), 0);
  EXPECT_EQ(before->flags, kTexColor | kTexMipmapped) << "clearing leaves loaded textures alone";
  EXPECT_EQ(before->CountMipmaps(), 4);

  // A filter adds its flags to every load whose file name contains the given text.
  TTexture::TextureFilter("_clamp", kTexClampU | kTexClampV);
  TTexture::TextureFilter("_mip", kTexMipmapped);
  struct Case {
    const char* name;
    int flags;
    int mipmaps;
  };
  // Expected flags are 1 plus the flags of each filter whose text appears in the name. 57 is the 9
  // of stone_mip plus the 48 that stone_clamp adds to 1. The match is case-sensitive, so _MIP adds
  // nothing.
  const Case cases[] = {
      {"stone.png", 1, 0},     {"stone_clamp.png", 49, 0},
      {"stone_mip.png", 9, 4}, {"stone_mip_clamp.png", 57, 4},
      {"stone_MIP.png", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureRef t = TTexture::LoadTexture(Png(c.name, image), kTexColor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, c.flags);
    EXPECT_EQ(t->CountMipmaps(), c.mipmaps);
    // Level 1 of a 16x16 texture is 8 wide when mipmapped. Without mipmaps no level 1 exists, and
    // its width reads as 0.
    EXPECT_EQ(LevelWidth((*t->gltex)[0], 1), c.mipmaps > 0 ? 8 : 0);
  }
}

// ---- names ----

TEST_F(TextureGLTest, ANameWithAMissingDirectoryFallsBackToTheBareName) {
  // The file exists only as a bare name inside the temporary directory, which becomes the current
  // directory below.
  Png("name.png", testing::PatternImage(8, 8, false));
  platform::ScopedCurrentDir here(dir_.path().string());
  ASSERT_TRUE(here.entered());
  testing::LogCapture log;
  // The directory part is not found, so the loader keeps only the bare name, finds the file in the
  // current directory, and logs nothing while doing so.
  TextureRef t = TTexture::LoadTexture("no/such/dir/name.png", kTexColor);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->file, "name.png");
  EXPECT_EQ(t->TextureName(), platform::CurrentDir() + "/name.png");
  EXPECT_EQ(t->TextureWidth(), 8);
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

TEST_F(TextureGLTest, TextureNameIsAbsoluteWithForwardSlashesForBackslashedNames) {
  const TestImage image = testing::PatternImage(4, 4, false);
  // A back-slashed relative name: found as written (here a file whose name holds the backslash),
  // or, when it is not, by its bare name.
  Png("art\\wall.png", image);
  Png("floor.png", image);
  platform::ScopedCurrentDir here(dir_.path().string());
  ASSERT_TRUE(here.entered());
  const std::string cwd = platform::CurrentDir();
  // Each case holds the name asked for, the file name stored, and the expected TextureName.
  // Backslashes become forward slashes in TextureName, even when the file was found under its
  // literal backslashed name.
  const std::string cases[][3] = {
      {"art\\wall.png", "art\\wall.png", cwd + "/art/wall.png"},
      {"models\\art\\floor.png", "floor.png", cwd + "/floor.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    TextureRef t = TTexture::LoadTexture(c[0], kTexColor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->file, c[1]);
    EXPECT_EQ(t->TextureName(), c[2]);
  }
}

// ---- alpha and masking ----

TEST_F(TextureGLTest, AlphaComesFromColourOnlyForImagesWithoutAlpha) {
  // Colours and the alpha flag 2 gives them: (r + g + b) / 3, truncated.
  const TestImage opaque{4, 1, {0xFFFFFFFFu, 0xFF1E3C5Au, 0xFF000002u, 0xFF000000u}};
  // Worked values: (255 + 255 + 255) / 3 = 255; (0x1E + 0x3C + 0x5A) / 3 = (30 + 60 + 90) / 3 =
  // 60; (0 + 0 + 2) / 3 truncates to 0; black gives 0.
  const uint8_t from_colour[4] = {255, 60, 0, 0};
  // The same colours with alpha of their own, which flag 2 must keep.
  const TestImage translucent{4, 1, {0x0AFFFFFFu, 0xC81E3C5Au, 0x64000002u, 0xFF000000u}};

  struct Case {
    std::string file;
    int flags;
    const TestImage* image;
    bool alpha_from_colour;
  };
  // Only opaque sources loaded with kTexAlpha take alpha from colour. With kTexColor, or with
  // sources that carry their own alpha, the source alpha is expected unchanged.
  const Case cases[] = {
      {File("rgb.bmp", testing::EncodeBmp24(opaque)), kTexAlpha, &opaque, true},
      {File("rgb.tga", testing::EncodeTga(opaque, testing::TgaKind::kRgb24, false, true)),
       kTexAlpha, &opaque, true},
      {Png("rgb.png", opaque), kTexAlpha, &opaque, true},
      {Png("rgb_plain.png", opaque), kTexColor, &opaque, false},
      {File("rgba.tga", testing::EncodeTga(translucent, testing::TgaKind::kRgba32, false, true)),
       kTexAlpha, &translucent, false},
      {Png("rgba.png", translucent), kTexAlpha, &translucent, false},
      {File("rgba.bmp", testing::EncodeBmp32(translucent, true)), kTexAlpha, &translucent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " flags " << c.flags);
    TextureRef t = TTexture::LoadTexture(c.file, c.flags);
    ASSERT_NE(t, nullptr);
    const Texels texels = ReadTexels((*t->gltex)[0]);
    ASSERT_EQ(texels.argb.size(), 4u);
    for (int x = 0; x < 4; ++x) {
      const uint32_t source = c.image->At(x, 0);
      // The colour bits always pass through unchanged. Only the alpha byte differs between the two
      // kinds of case.
      const uint32_t alpha = c.alpha_from_colour ? from_colour[x] : source >> 24;
      EXPECT_EQ(texels.At(x, 0), (source & 0x00FFFFFFu) | alpha << 24) << "pixel " << x;
    }
  }
}

TEST_F(TextureGLTest, TheMaskFlagMakesPureBlackTransparentAndEverythingElseOpaque) {
  // Source alphas here vary on purpose, so the test shows that masking discards them.
  const TestImage rgba{4, 1, {0xC8000000u, 0x00000001u, 0x07FFFFFFu, 0x801E3C5Au}};
  const TestImage rgb{4, 1, {0xFF000000u, 0xFF000002u, 0xFFFFFFFFu, 0xFF1E3C5Au}};
  struct Case {
    std::string file;
    int flags;
    const TestImage* image;
  };
  const Case cases[] = {
      {File("mask32.tga", testing::EncodeTga(rgba, testing::TgaKind::kRgba32, false, true)),
       kTexMasked, &rgba},
      {Png("mask32.png", rgba), kTexMasked, &rgba},
      {File("mask24.bmp", testing::EncodeBmp24(rgb)), kTexMasked, &rgb},
      // Masking comes after alpha from colour and overwrites it: (0, 0, 2) ends up opaque.
      {File("mask24a.bmp", testing::EncodeBmp24(rgb)), kTexMasked | kTexAlpha, &rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " flags " << c.flags);
    TextureRef t = TTexture::LoadTexture(c.file, c.flags);
    ASSERT_NE(t, nullptr);
    const Texels texels = ReadTexels((*t->gltex)[0]);
    ASSERT_EQ(texels.argb.size(), 4u);
    for (int x = 0; x < 4; ++x) {
      const uint32_t rgb_bits = c.image->At(x, 0) & 0x00FFFFFFu;
      // A texel with all colour bits zero reads back as 0, and every other texel gets alpha 255.
      // For example, 0x00000001 becomes 0xFF000001, and 0xC8000000 becomes 0.
      EXPECT_EQ(texels.At(x, 0), rgb_bits | (rgb_bits == 0 ? 0u : 0xFF000000u)) << "pixel " << x;
    }
  }
}

// ---- animation frames ----

TEST_F(TextureGLTest, AnimationFramesAreCutRowByRowFromTheFirstFrame) {
  struct Origin {
    int x, y;
  };
  struct Case {
    const char* what;
    int image_width, image_height;
    int frame_width, frame_height, first, count;
    std::vector<Origin> origins;  // top-left corner of each frame in the image
    int log_lines;
  };
  // Frames are numbered left to right, then top to bottom, over image_width / frame_width columns.
  // A 128-wide image with 64-wide frames has 2 columns, so frame 3 sits at (64, 64). A 200-wide
  // image has 3 columns, and the last 8 columns are never used. Frame size 0 by 0 means the whole
  // image. A 256-wide strip holds 4 frames, so asking for 5 starting at frame 2 yields only frames
  // 2 and 3, with one log line.
  const Case cases[] = {
      {"strip from frame 1", 256, 64, 64, 64, 1, 3, {{64, 0}, {128, 0}, {192, 0}}, 0},
      {"grid, bottom row", 128, 128, 64, 64, 2, 2, {{0, 64}, {64, 64}}, 0},
      {"grid, wrapping a row", 128, 128, 64, 64, 1, 3, {{64, 0}, {0, 64}, {64, 64}}, 0},
      {"whole image", 128, 64, 0, 0, 0, 1, {{0, 0}}, 0},
      {"spare columns on the right", 200, 32, 64, 32, 0, 3, {{0, 0}, {64, 0}, {128, 0}}, 0},
      {"more frames than the strip holds", 256, 64, 64, 64, 2, 5, {{128, 0}, {192, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestImage image = testing::PatternImage(c.image_width, c.image_height, false);
    testing::LogCapture log;
    TextureRef t = TTexture::LoadAnimTexture(Png("anim.png", image), kTexColor, c.frame_width,
                                             c.frame_height, c.first, c.count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(log.lines().size(), static_cast<size_t>(c.log_lines)) << log.Joined();
    const int frames = static_cast<int>(c.origins.size());
    EXPECT_EQ(t->no_frames, frames);
    ASSERT_EQ(t->gltex->size(), c.origins.size());
    // A zero frame size stands for the whole image, so the expected size falls back to the
    // image's.
    const int w = c.frame_width ? c.frame_width : c.image_width;
    const int h = c.frame_height ? c.frame_height : c.image_height;
    EXPECT_EQ(t->TextureWidth(), w);
    EXPECT_EQ(t->TextureHeight(), h);
    for (int i = 0; i < frames; ++i) {
      SCOPED_TRACE(::testing::Message() << "frame " << i);
      const GLuint name = (*t->gltex)[static_cast<size_t>(i)];
      EXPECT_NE(name, 0u);
      // Every frame must have its own GL name, different from the names of all earlier frames.
      for (int j = 0; j < i; ++j) EXPECT_NE(name, (*t->gltex)[static_cast<size_t>(j)]);
      const Texels texels = ReadTexels(name);
      ASSERT_EQ(texels.width, w);
      ASSERT_EQ(texels.height, h);
      const Origin o = c.origins[static_cast<size_t>(i)];
      int wrong = 0;
      for (int y = 0; y < h; ++y) {
        // The frame sizes here are already powers of two, so each texel should equal the source
        // pixel at the frame's origin plus its offset.
        for (int x = 0; x < w; ++x) wrong += texels.At(x, y) != image.At(o.x + x, o.y + y);
      }
      EXPECT_EQ(wrong, 0) << "texels differing from the image at (" << o.x << ", " << o.y << ")";
    }
  }
}

TEST_F(TextureGLTest, FrameArgumentsWithNoFrameInsideTheImageGiveNull) {
  const std::string strip = Png("strip.png", testing::PatternImage(256, 64, false));
  struct Case {
    const char* what;
    int frame_width, frame_height, first, count;
  };
  // Every case must give null, log exactly one line, and leave the texture list empty. A 0 in only
  // one dimension is rejected, even though 0 in both means the whole image.
  const Case cases[] = {
      {"frame wider than the image", 512, 64, 0, 1},
      {"frame taller than the image", 64, 128, 0, 1},
      {"only the width 0", 0, 64, 0, 1},
      {"only the height 0", 64, 0, 0, 1},
      {"negative frame size", -64, 64, 0, 1},
      {"first frame past the grid", 64, 64, 4, 1},
      {"negative first frame", 64, 64, -1, 2},
      {"negative frame count", 64, 64, 0, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    EXPECT_EQ(TTexture::LoadAnimTexture(strip, kTexColor, c.frame_width, c.frame_height, c.first,
                                        c.count),
              nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(TTexture::tex_list.IsEmpty());
  }
}

TEST_F(TextureGLTest, NoFramesAskedGivesATextureWithoutImages) {
  const std::string strip = Png("strip.png", testing::PatternImage(256, 64, false));
  testing::LogCapture log;
  // A frame count of 0 is not an error: a listed texture with no GL images comes back, and nothing
  // is logged.
  const TextureRef texture = TTexture::LoadAnimTexture(strip, kTexColor, 64, 64, 0, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->no_frames, 0);
  EXPECT_TRUE(texture->gltex->empty());
  EXPECT_TRUE(TTexture::tex_list.Contains(texture));
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

TEST_F(TextureGLTest, ReloadingIntoATextureReplacesItsImageSet) {
  const std::string file = Png("one.png", testing::PatternImage(16, 16, false));
  const TextureRef texture = TTexture::LoadTexture(file, kTexColor);
  ASSERT_NE(texture, nullptr);
  // The set and its first name are saved before reloading so they can be compared with what the
  // texture holds afterwards.
  const auto first_set = texture->gltex;
  const GLuint first_name = (*first_set)[0];
  ASSERT_TRUE(glIsTexture(first_name));
  // Passing the existing texture as the third argument loads into it and returns that same
  // texture.
  ASSERT_EQ(TTexture::LoadTexture(file, kTexColor, texture), texture);
  // The old image is released and the texture gets a new image set.
  EXPECT_NE(texture->gltex, first_set);
  EXPECT_FALSE(glIsTexture(first_name));
  // Reloading into a texture does not add a second entry to the list.
  EXPECT_EQ(TTexture::tex_list.Count(), 1u);
}

// ---- cube maps ----

TEST_F(TextureGLTest, CubeMapFacesStandSideBySideInTheImage) {
  // The GL faces BackBufferToTex writes for the same cube_face: drawing flips y, so the images of
  // the views up (4) and down (5) go to the GL faces named the other way round.
  constexpr GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
                                GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                                GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y};
  struct Case {
    int face_size, texture_size;
  };
  // Faces of 10x10 are rounded up to a 16x16 texture. A flat colour per face stays exact after the
  // resize.
  for (const Case c : {Case{8, 8}, Case{10, 16}}) {
    SCOPED_TRACE(::testing::Message() << "faces of " << c.face_size);
    const std::string file =
        Png("cube" + std::to_string(c.face_size) + ".png", CubeStrip(c.face_size, c.face_size));
    TextureRef t = TTexture::LoadCubeMapTexture(file, kTexColor | kTexCubeMap);
    ASSERT_NE(t, nullptr);
    // The mipmapped flag is still added here, yet the chain stays empty.
    EXPECT_EQ(t->flags, kTexColor | kTexCubeMap | kTexMipmapped);
    EXPECT_EQ(t->CountMipmaps(), 0) << "cube maps have no mipmap chain";
    EXPECT_EQ(t->no_frames, 1);
    EXPECT_EQ(t->TextureWidth(), c.texture_size);
    EXPECT_EQ(t->TextureHeight(), c.texture_size);
    ASSERT_EQ(t->gltex->size(), 1u);
    for (int face = 0; face < 6; ++face) {
      SCOPED_TRACE(::testing::Message() << "face " << face);
      // kFaces[face] is the GL face expected to hold strip face number face.
      const Texels texels = ReadTexels((*t->gltex)[0], kFaces[face]);
      EXPECT_EQ(texels.width, c.texture_size);
      EXPECT_EQ(texels.argb,
                std::vector<uint32_t>(static_cast<size_t>(c.texture_size) * c.texture_size,
                                      kFaceColours[face]));
    }
  }
}

TEST_F(TextureGLTest, AnEqualCubeMapIsReusedButA2DTextureIsLoadedAgain) {
  const std::string cube = Png("sky.png", CubeStrip(4, 4));
  // Cube maps are shared: a second load of the same file with the same flags returns the listed
  // texture, and so does LoadTexture when the flags include kTexCubeMap.
  TextureRef first = TTexture::LoadCubeMapTexture(cube, kTexCubeMap);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TTexture::LoadCubeMapTexture(cube, kTexCubeMap), first);
  EXPECT_EQ(TTexture::LoadTexture(cube, kTexCubeMap), first) << "flag 128 hands over to the cube";
  EXPECT_EQ(TTexture::tex_list.Count(), 1u);

  TextureRef masked = TTexture::LoadCubeMapTexture(cube, kTexCubeMap | kTexMasked);
  ASSERT_NE(masked, nullptr);
  EXPECT_NE(masked, first) << "other flags";
  auto scaled = std::make_shared<TTexture>();
  // A texture handed in with a different scale is loaded into rather than swapped for the listed
  // cube, which brings the list to three.
  scaled->ScaleTexture(2, 2);
  EXPECT_EQ(TTexture::LoadCubeMapTexture(cube, kTexCubeMap, scaled), scaled)
      << "a texture handed in with another scale is not equal to the listed ones";
  EXPECT_EQ(TTexture::tex_list.Count(), 3u);

  const std::string flat = Png("flat.png", testing::PatternImage(8, 8, false));
  // 2D loads are never shared: the same file and flags give two textures, each with its own image
  // set.
  TextureRef a = TTexture::LoadTexture(flat, kTexColor);
  TextureRef b = TTexture::LoadTexture(flat, kTexColor);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->gltex, b->gltex);
  EXPECT_EQ(TTexture::tex_list.Count(), 5u);
}

// ---- creating blank textures ----

TEST_F(TextureGLTest, CreateTextureUploadsBlankFramesWithTheFlagsAsGiven) {
  struct Case {
    int width, height, flags, frames;
    int texture_width, texture_height, mipmaps;
  };
  // 100x60 is rounded up to 128x64. 32x32 with mipmaps has 5 levels after level 0. The pixmap
  // holds all frames side by side, so it is width * frames wide.
  const Case cases[] = {
      {100, 60, kTexColor, 1, 128, 64, 0},
      {32, 32, kTexColor | kTexMipmapped, 3, 32, 32, 5},
      {16, 8, kTexAlpha, 2, 16, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " x" << c.frames);
    TextureRef t = TTexture::CreateTexture(c.width, c.height, c.flags, c.frames);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, c.flags) << "no filters apply to created textures";
    EXPECT_EQ(t->no_frames, c.frames);
    EXPECT_EQ(t->TextureWidth(), c.texture_width);
    EXPECT_EQ(t->TextureHeight(), c.texture_height);
    EXPECT_EQ(t->CountMipmaps(), c.mipmaps);
    ASSERT_NE(t->pixmap, nullptr);
    EXPECT_EQ(t->pixmap->width(), c.width * c.frames);
    EXPECT_EQ(t->pixmap->height(), c.height);
    ASSERT_EQ(t->gltex->size(), static_cast<size_t>(c.frames));
    for (uint32_t name : *t->gltex) {
      // The deepest level is read. Its width is the texture width shifted right by the level
      // count, clamped at 1; for example, 32 >> 5 is 1.
      const Texels texels = ReadTexels(name, GL_TEXTURE_2D, c.mipmaps);
      EXPECT_EQ(texels.width, std::max(1, c.texture_width >> c.mipmaps));
      EXPECT_EQ(texels.argb, std::vector<uint32_t>(texels.argb.size(), 0u)) << "blank";
    }
    EXPECT_TRUE(TTexture::tex_list.Contains(t));
  }

  // A created cube map gets no mipmap chain even when kTexMipmapped is asked for. Its pixmap holds
  // six faces side by side: 16 * 6 = 96.
  TextureRef cube = TTexture::CreateTexture(16, 16, kTexCubeMap | kTexMipmapped, 1);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->gltex->size(), 1u);
  EXPECT_EQ(cube->CountMipmaps(), 0);
  EXPECT_EQ(cube->pixmap->width(), 96);
  EXPECT_EQ(ReadTexels((*cube->gltex)[0], GL_TEXTURE_CUBE_MAP_NEGATIVE_Y).width, 16);
}

// ---- copying the back buffer ----

TEST_F(TextureGLTest, BackBufferToTexCopiesTheTopLeftPixelsIntoTheChosenFrame) {
  TextureRef t = TTexture::CreateTexture(32, 32, kTexColor, 2);
  ASSERT_NE(t, nullptr);
  // Paints the back buffer blue with a red 16x16 block in its top-left corner, then copies into
  // frame 1 only.
  PaintBackBuffer(0x0000FF, 0xFF0000, 16);
  EXPECT_EQ(t->BackBufferToTex(0, 1), 0);

  const Texels untouched = ReadTexels((*t->gltex)[0]);
  EXPECT_EQ(untouched.argb, std::vector<uint32_t>(32 * 32, 0u)) << "frame 0 stays blank";
  // GL rows run bottom-up, so the copied window's top rows (the red corner) are rows 16-31.
  const Texels copied = ReadTexels((*t->gltex)[1]);
  ASSERT_EQ(copied.argb.size(), 32u * 32u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Rows read back in GL order, so the red corner shows in the left half of rows 16 to 31.
      const uint32_t expected = x < 16 && y >= 16 ? 0xFFFF0000u : 0xFF0000FFu;
      ASSERT_EQ(copied.At(x, y), expected) << "texel (" << x << ", " << y << ")";
    }
  }

  // For a two-frame texture, frames 2 and -1 are out of range. The call still returns 0 but logs
  // one line.
  for (int frame : {2, -1}) {
    testing::LogCapture log;
    EXPECT_EQ(t->BackBufferToTex(0, frame), 0);
    EXPECT_EQ(log.lines().size(), 1u) << "frame " << frame;
  }
}

TEST_F(TextureGLTest, BackBufferToTexWritesTheCubeFaceChosenByCubeFace) {
  struct Case {
    int cube_face;
    GLenum written;  // 0: nothing written
  };
  const Case cases[] = {
      {0, GL_TEXTURE_CUBE_MAP_NEGATIVE_X},
      {1, GL_TEXTURE_CUBE_MAP_POSITIVE_Z},
      {2, GL_TEXTURE_CUBE_MAP_POSITIVE_X},
      {3, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
      {4, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y},
      {5, GL_TEXTURE_CUBE_MAP_POSITIVE_Y},
      {6, 0},
      {-1, 0},
  };
  constexpr GLenum kAllFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
  // A corner of 0 leaves the whole back buffer green.
  PaintBackBuffer(0x00FF00, 0x00FF00, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cube_face " << c.cube_face);
    // Each case gets a new cube map so that faces written in earlier cases cannot show up.
    TextureRef t = TTexture::CreateCubeMapTexture(16, 16, kTexCubeMap);
    ASSERT_NE(t, nullptr);
    // SetCubeFace accepts any value, including 6 and -1. An out-of-range face only shows later, as
    // one log line and no face written.
    EXPECT_EQ(t->SetCubeFace(c.cube_face), 0);
    testing::LogCapture log;
    EXPECT_EQ(t->BackBufferToTex(), 0);
    EXPECT_EQ(log.lines().size(), c.written ? 0u : 1u) << log.Joined();
    for (GLenum face : kAllFaces) {
      // Only the mapped face may be green; every other face must stay blank.
      const uint32_t expected = face == c.written ? 0xFF00FF00u : 0u;
      EXPECT_EQ(ReadTexels((*t->gltex)[0], face).argb, std::vector<uint32_t>(16 * 16, expected))
          << "face 0x" << std::hex << face;
    }
  }
}

// ---- freeing ----

TEST_F(TextureGLTest, FreeTextureDeletesTheGLNamesAndUnlistsTheTexture) {
  // A second texture is kept so the test can check that freeing one texture leaves the others
  // intact.
  TextureRef keep = TTexture::CreateTexture(8, 8, kTexColor, 1);
  TextureRef t = TTexture::LoadAnimTexture(Png("two.png", testing::PatternImage(32, 16, false)),
                                           kTexColor, 16, 16, 0, 2);
  ASSERT_NE(t, nullptr);
  // The names are copied first, because freeing swaps the texture's set for a new, empty one.
  const std::vector<uint32_t> names = *t->gltex;
  ASSERT_EQ(names.size(), 2u);
  for (uint32_t name : names) ASSERT_TRUE(glIsTexture(name)) << name;
  const auto old_set = t->gltex;

  // Freeing deletes every frame's GL name, drops the pixmap and takes the texture off the list,
  // while the texture object itself stays usable.
  EXPECT_EQ(t->FreeTexture(), 0);
  for (uint32_t name : names) EXPECT_FALSE(glIsTexture(name)) << name;
  EXPECT_TRUE(t->gltex->empty());
  EXPECT_NE(t->gltex, old_set);
  EXPECT_EQ(t->pixmap, nullptr);
  EXPECT_FALSE(TTexture::tex_list.Contains(t));
  EXPECT_TRUE(TTexture::tex_list.Contains(keep));
  EXPECT_TRUE(glIsTexture((*keep->gltex)[0])) << "other textures keep theirs";
}

// ---- drawing state ----

TEST_F(TextureGLTest, UploadsLeaveTheBindingsAndTheUnpackStateAsTheyWere) {
  // Non-default bindings and unpack settings are set before any upload, so restoring them can be
  // checked afterwards.
  GLuint bound[2] = {};
  glGenTextures(2, bound);
  glBindTexture(GL_TEXTURE_2D, bound[0]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, bound[1]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
  // Each glGetError call returns and clears one error flag. The loop drains them all so that the
  // later check sees only errors raised by the uploads.
  while (glGetError() != GL_NO_ERROR) {
  }

  const std::string flat = Png("state.png", testing::PatternImage(20, 12, true));
  const std::string cube = Png("state_cube.png", CubeStrip(6, 6));
  EXPECT_NE(TTexture::LoadTexture(flat, kTexColor), nullptr);
  // A 20x12 image with 10x6 frames forms a 2x2 grid, and frames 1 to 3 are taken.
  EXPECT_NE(TTexture::LoadAnimTexture(flat, kTexColor, 10, 6, 1, 3), nullptr);
  EXPECT_NE(TTexture::LoadCubeMapTexture(cube, kTexCubeMap), nullptr);
  EXPECT_NE(TTexture::CreateTexture(12, 12, kTexColor, 2), nullptr);
  TextureRef faces = TTexture::CreateCubeMapTexture(8, 8, kTexCubeMap);
  ASSERT_NE(faces, nullptr);
  faces->BackBufferToTex();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Each value must equal what was set before the uploads, not the 0 or the default that an upload
  // could leave behind.
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(bound[0]));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<int>(bound[1]));
  EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 8);
  EXPECT_EQ(Integer(GL_UNPACK_ROW_LENGTH), 3);
  // Deletes the two textures created at the start of this test.
  glDeleteTextures(2, bound);
}

}  // namespace
}  // namespace tessel
