// Textures without an OpenGL context: start values, the texture-matrix setters, mipmap level sizes,
// power-of-two sizes, alpha from colour, filters, the search for an equal texture, file search and
// absolute names, and every way a load or create fails before anything is uploaded.
#include "engine/geometry/texture.h"

#include <gtest/gtest.h>

#include <functional>
#include <tessel.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/geometry/brush.h"
#include "platform/files.h"
#include "platform/pixmap.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using platform::PixelFormat;
using platform::Pixmap;

class TextureTest : public ::testing::Test {
 protected:
  // Both SetUp and TearDown call RestoreStartValues because the tests below add to the static
  // TTexture::tex_list and TTextureFilter::filter_list, and later assertions expect those lists to
  // hold only what the current test put there.
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }

  // Copies the shared tex_list into a vector so that a whole listing can be compared with
  // EXPECT_EQ in one step, with order kept.
  static std::vector<TextureRef> Listed() {
    std::vector<TextureRef> out;
    for (const TextureRef& t : TTexture::tex_list) out.push_back(t);
    return out;
  }

  // A fresh temporary directory for each test, used for the files that FileFind, FileAbs and the
  // loaders look for.
  testing::TempDir dir_;
};

// ---- fields and setters ----

TEST_F(TextureTest, ANewTextureHoldsTheStartValues) {
  // Without an upload, gltex already holds one zero name to match no_frames of 1, while width,
  // height and no_mipmaps stay 0.
  const TTexture t;
  EXPECT_EQ(t.file, "");
  EXPECT_EQ(t.flags, 0);
  EXPECT_EQ(t.blend, kTexBlendMultiply);
  EXPECT_EQ(t.coords, 0);
  EXPECT_EQ(t.u_scale, 1.0f);
  EXPECT_EQ(t.v_scale, 1.0f);
  EXPECT_EQ(t.u_pos, 0.0f);
  EXPECT_EQ(t.v_pos, 0.0f);
  EXPECT_EQ(t.angle, 0.0f);
  EXPECT_EQ(t.file_abs, "");
  EXPECT_EQ(t.width, 0);
  EXPECT_EQ(t.height, 0);
  EXPECT_EQ(t.pixmap, nullptr);
  ASSERT_NE(t.gltex, nullptr);
  EXPECT_EQ(*t.gltex, std::vector<uint32_t>{0u});
  EXPECT_EQ(t.no_frames, 1);
  EXPECT_EQ(t.no_mipmaps, 0);
  EXPECT_EQ(t.cube_face, 0);
  EXPECT_EQ(t.cube_mode, 1);
}

TEST_F(TextureTest, SettersStoreReciprocalScalesAndNegatedPositions) {
  TTexture t;
  // ScaleTexture stores reciprocals, so a scale of 2 and 4 gives u_scale 0.5 and v_scale 0.25;
  // PositionTexture stores the negated offset, so 0.25 becomes -0.25.
  EXPECT_EQ(t.ScaleTexture(2, 4), 0);
  EXPECT_EQ(t.u_scale, 0.5f);
  EXPECT_EQ(t.v_scale, 0.25f);
  EXPECT_EQ(t.PositionTexture(0.25f, 0), 0);
  EXPECT_EQ(t.u_pos, -0.25f);
  EXPECT_EQ(t.v_pos, 0.0f);
  EXPECT_EQ(t.RotateTexture(37.5f), 0);
  EXPECT_EQ(t.angle, 37.5f);
  // The stored values are compared with plain numbers, which checks that kTexBlendAdd and
  // kCubeNegativeZ both equal 3.
  EXPECT_EQ(t.TextureBlend(kTexBlendAdd), 0);
  EXPECT_EQ(t.blend, 3);
  EXPECT_EQ(t.SetCubeFace(kCubeNegativeZ), 0);
  EXPECT_EQ(t.cube_face, 3);
  EXPECT_EQ(t.SetCubeMode(2), 0);
  EXPECT_EQ(t.cube_mode, 2);
  t.file = "relative.png";
  t.file_abs = "/abs/relative.png";
  // TextureName answers with file_abs, so here it gives "/abs/relative.png" and not the value held
  // in file.
  EXPECT_EQ(t.TextureName(), "/abs/relative.png") << "the absolute name, not the loaded one";
}

TEST_F(TextureTest, MipmapSizesHalveDownToOneAndAreZeroOutsideTheChain) {
  struct Case {
    int width, height, no_mipmaps, level;
    int mip_width, mip_height;
  };
  // Each level halves both sides with a floor of 1, as long as the level lies within
  // 0..no_mipmaps; for 256x16, level 3 is 256>>3 by 16>>3, which is 32x2, and level 6 is 4x1
  // because the height stops at 1. Any level outside that range, including -1, gives 0x0.
  const Case cases[] = {
      {256, 256, 8, 0, 256, 256}, {256, 256, 8, 2, 64, 64}, {256, 256, 8, 8, 1, 1},
      {256, 256, 8, 9, 0, 0},     {256, 256, 8, -1, 0, 0},  {256, 16, 8, 3, 32, 2},
      {256, 16, 8, 4, 16, 1},     {256, 16, 8, 6, 4, 1},    {256, 16, 8, 8, 1, 1},
      {128, 64, 0, 0, 128, 64},   {128, 64, 0, 1, 0, 0},  // not mipmapped: level 0 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " level " << c.level);
    TTexture t;
    t.width = c.width;
    t.height = c.height;
    t.no_mipmaps = c.no_mipmaps;
    // CountMipmaps simply returns no_mipmaps as set on the line above, without working anything
    // out from the sizes.
    EXPECT_EQ(t.CountMipmaps(), c.no_mipmaps);
    EXPECT_EQ(t.MipmapWidth(c.level), c.mip_width);
    EXPECT_EQ(t.MipmapHeight(c.level), c.mip_height);
  }
}

// ---- sizes and pixmaps ----

TEST_F(TextureTest, Pow2SizeIsTheSmallestPowerOfTwoNotBelow) {
  // Any input of 1 or less gives 1. A power of two maps to itself, while 1025 moves up to 2048.
  // The largest case, 1 << 30, checks that the search does not overflow near the top of int.
  const int cases[][2] = {{-5, 1},           {0, 1},     {1, 1},       {2, 2},       {3, 4},
                          {60, 64},          {100, 128}, {1024, 1024}, {1025, 2048}, {16384, 16384},
                          {1 << 30, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(TTexture::Pow2Size(c[0]), c[1]) << "n = " << c[0];
}

TEST_F(TextureTest, AdjustPixmapKeepsPowerOfTwoPixmapsAndResizesTheRest) {
  struct Case {
    int width, height, adjusted_width, adjusted_height;
  };
  // Each side is rounded up on its own: 100x60 becomes 128x64 and 1x5 becomes 1x8. When both sides
  // are already powers of two, the same pointer comes back.
  const Case cases[] = {{64, 16, 64, 16}, {100, 60, 128, 64}, {3, 4, 4, 4}, {1, 5, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    auto pixmap = Pixmap::Create(c.width, c.height, PixelFormat::kRGBA8888);
    ASSERT_NE(pixmap, nullptr);
    auto adjusted = TTexture::AdjustPixmap(pixmap);
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(adjusted->width(), c.adjusted_width);
    EXPECT_EQ(adjusted->height(), c.adjusted_height);
    const bool unchanged = c.width == c.adjusted_width && c.height == c.adjusted_height;
    // Comparing pointers shows whether AdjustPixmap built a new pixmap or handed back the input
    // unchanged.
    EXPECT_EQ(adjusted == pixmap, unchanged) << "a copy only when a side is not a power of two";
  }
}

TEST_F(TextureTest, ApplyAlphaIsTheTruncatedThirdOfTheColourSum) {
  struct Case {
    uint32_t argb;  // as written into the source pixmap
    uint8_t alpha;  // (r + g + b) * 0.33333334f, truncated
  };
  // Worked case: (30 + 60 + 90) = 180, times 0.33333334f, gives 60.0000012, which truncates to 60.
  const Case cases[] = {
      {0xFFFFFFFFu, 255},  // 765 -> 255
      {0xFF1E3C5Au, 60},   // (30, 60, 90): 180 -> 60
      {0xFF000002u, 0},    // 2 -> 0.67
      {0xFF000000u, 0},    //
      {0xFF640000u, 33},   // 100 -> 33.3
      {0xFFFFFFFEu, 254},  // 764 -> 254.67
      {0xFF010101u, 1},    // 3 -> 1: the constant lies just above a third
      {0xFF808080u, 128},  // 384 -> 128
  };
  // Three- and four-byte layouts in both channel orders have to give the same RGBA8888 result.
  const PixelFormat formats[] = {PixelFormat::kRGB888, PixelFormat::kBGR888, PixelFormat::kRGBA8888,
                                 PixelFormat::kBGRA8888};
  for (PixelFormat format : formats) {
    SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(format));
    // One row with one pixel per case, so pixel x carries cases[x].
    auto source = Pixmap::Create(static_cast<int>(std::size(cases)), 1, format, 1);
    ASSERT_NE(source, nullptr);
    for (int x = 0; x < source->width(); ++x) {
      // A source alpha of 0x40 must not survive: the colour decides.
      source->WritePixel(x, 0, (cases[x].argb & 0x00FFFFFFu) | 0x40000000u);
    }
    // Copies the source row, pitch bytes long, so the check after ApplyAlpha can prove the source
    // was only read.
    const std::vector<uint8_t> before(source->pixels(), source->pixels() + source->pitch());

    auto out = TTexture::ApplyAlpha(source);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out, source);
    EXPECT_EQ(out->format(), PixelFormat::kRGBA8888);
    // A four-byte-per-pixel output has to keep every row a whole number of 32-bit words.
    EXPECT_EQ(out->pitch() % 4, 0);
    for (int x = 0; x < out->width(); ++x) {
      // The colour bytes pass through unchanged. Only the top byte is replaced, by the alpha
      // worked out from those colour bytes.
      const uint32_t expected = (cases[x].argb & 0x00FFFFFFu) | uint32_t{cases[x].alpha} << 24;
      EXPECT_EQ(out->ReadPixel(x, 0), expected) << "pixel " << x;
    }
    EXPECT_EQ(std::vector<uint8_t>(source->pixels(), source->pixels() + source->pitch()), before)
        << "the source stays as it was";
  }
}

TEST_F(TextureTest, ApplyAlphaOfGreyUsesTheGreyLevelThreeTimes) {
  // A one-channel grey pixmap: each grey value serves as r, g and b alike.
  auto grey = Pixmap::Create(3, 1, PixelFormat::kI8);
  ASSERT_NE(grey, nullptr);
  grey->pixels()[0] = 90;
  grey->pixels()[1] = 0;
  grey->pixels()[2] = 255;
  auto out = TTexture::ApplyAlpha(grey);
  ASSERT_NE(out, nullptr);
  // 90 × 3 = 270, times 0.33333334f, gives 90 after truncation, so all four bytes are 90 (0x5A).
  // Grey 255 likewise gives 0xFFFFFFFF.
  EXPECT_EQ(out->ReadPixel(0, 0), 0x5A5A5A5Au);
  EXPECT_EQ(out->ReadPixel(1, 0), 0x00000000u);
  EXPECT_EQ(out->ReadPixel(2, 0), 0xFFFFFFFFu);
}

TEST_F(TextureTest, NullPixmapsAreRefusedWithOneLogLine) {
  testing::LogCapture log;
  EXPECT_EQ(TTexture::ApplyAlpha(nullptr), nullptr);
  EXPECT_EQ(TTexture::AdjustPixmap(nullptr), nullptr);
  // Exactly two lines, one for each refused null, so neither call is silent and neither logs
  // twice.
  EXPECT_EQ(log.lines().size(), 2u) << log.Joined();
}

// ---- filters ----

TEST_F(TextureTest, FiltersAreKeptInOrderAndEveryMatchAddsItsFlags) {
  // Registering filters appends them in call order. The empty text is kept as its own filter
  // rather than dropped.
  EXPECT_EQ(TTexture::TextureFilter("_alpha", kTexAlpha), 0);
  EXPECT_EQ(TTexture::TextureFilter("wall", kTexClampU | kTexClampV), 0);
  EXPECT_EQ(TTexture::TextureFilter("", kTexColor), 0);
  std::vector<std::string> texts;
  std::vector<int> flags;
  for (const auto& filter : TTextureFilter::filter_list) {
    texts.push_back(filter->text);
    flags.push_back(filter->flags);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"_alpha", "wall", ""}));
  EXPECT_EQ(flags, (std::vector<int>{2, 48, 1}));

  struct Case {
    const char* file;
    int flags_before;
    int flags_after;
  };
  // Every filter whose text occurs in the name ORs in its flags; the empty text occurs in every
  // name. Worked: "wall_alpha.png" collects 1 | 2 | 48 = 51, "brick_alpha.tga" with 8 already set
  // gives 8 | 2 | 1 = 11, and "walls/moss.bmp" with 128 gives 128 | 48 | 1 = 177.
  const Case cases[] = {
      {"stone.png", 0, 1},        {"wall.png", 0, 49},
      {"wall_alpha.png", 0, 51},  {"WALL_ALPHA.png", 0, 1},  // the search is case-sensitive
      {"brick_alpha.tga", 8, 11}, {"walls/moss.bmp", 128, 177},
  };
  for (const Case& c : cases) {
    TTexture t;
    t.file = c.file;
    t.flags = c.flags_before;
    // FilterFlags returns 0 and changes only the flags field.
    EXPECT_EQ(t.FilterFlags(), 0);
    EXPECT_EQ(t.flags, c.flags_after) << c.file;
  }

  EXPECT_EQ(TTexture::ClearTextureFilters(), 0);
  // After the clear, no text matches, so flags that were set before stay as they were.
  EXPECT_TRUE(TTextureFilter::filter_list.IsEmpty());
  TTexture t;
  t.file = "wall_alpha.png";
  t.flags = 4;
  t.FilterFlags();
  EXPECT_EQ(t.flags, 4) << "no filters, nothing added";
}

// ---- the search for an equal texture ----

TEST_F(TextureTest, TexInListComparesNameFlagsAndTheTextureMatrixExactly) {
  auto listed = std::make_shared<TTexture>();
  listed->file = "sky.png";
  listed->flags = 129;
  listed->ScaleTexture(2, 2);
  listed->PositionTexture(0.5f, 0.25f);
  listed->RotateTexture(90);
  // A copy with equal fields, appended after listed, so the search has to return the earlier entry
  // even when the later one is the texture asking.
  auto twin = std::make_shared<TTexture>(*listed);  // equal, but listed second
  TTexture::tex_list.AddLast(listed);
  TTexture::tex_list.AddLast(twin);

  struct Case {
    const char* what;
    void (*change)(TTexture&);
    bool finds;
  };
  // blend and coords are left out of the comparison. The name is compared case-sensitively, and
  // flags, both scales, both offsets and the angle are compared exactly, so a change of 0.0000001
  // in u_scale already counts as a different texture.
  const Case cases[] = {
      {"equal", [](TTexture&) {}, true},
      {"other blend and coordinate set",
       [](TTexture& t) {
         t.blend = 3;
         t.coords = 1;
       },
       true},
      {"other name", [](TTexture& t) { t.file = "sky2.png"; }, false},
      {"name in other case", [](TTexture& t) { t.file = "Sky.png"; }, false},
      {"other flags", [](TTexture& t) { t.flags = 137; }, false},
      {"other u scale", [](TTexture& t) { t.u_scale = 0.5000001f; }, false},
      {"other v scale", [](TTexture& t) { t.v_scale = 1.0f; }, false},
      {"other u offset", [](TTexture& t) { t.u_pos = 0.5f; }, false},
      {"other v offset", [](TTexture& t) { t.v_pos = 0.0f; }, false},
      {"other angle", [](TTexture& t) { t.angle = 90.001f; }, false},
  };
  for (const Case& c : cases) {
    // Starts from a copy of listed, so each case differs in exactly the field its lambda changes.
    TTexture probe = *listed;
    c.change(probe);
    EXPECT_EQ(probe.TexInList(), c.finds ? listed : nullptr) << c.what;
  }
  // twin is itself in the list but comes second, so TexInList returns the first equal entry.
  EXPECT_EQ(twin->TexInList(), listed) << "the first equal texture, not itself";
}

// ---- brush layers ----

TEST_F(TextureTest, GetBrushTextureReturnsTheLayersOwnReference) {
  TBrush brush;
  auto texture = std::make_shared<TTexture>();
  brush.tex[3] = texture;
  // The result is the very shared pointer stored in the brush layer, with no copy.
  EXPECT_EQ(TTexture::GetBrushTexture(brush, 3), texture);
  EXPECT_EQ(TTexture::GetBrushTexture(brush, 0), nullptr);
  EXPECT_EQ(TTexture::GetBrushTexture(brush), nullptr);
  // -1 and 8 are refused with null and one log line, while index 0 and the default index give null
  // quietly when their layer is empty.
  for (int index : {-1, 8}) {
    testing::LogCapture log;
    EXPECT_EQ(TTexture::GetBrushTexture(brush, index), nullptr) << "index " << index;
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }
}

// ---- file search and absolute names ----

TEST_F(TextureTest, FileFindTriesTheBareNameInTheCurrentDirectory) {
  // Sets up one file directly in the temporary directory and one a level down in sub/, to tell a
  // bare-name retry apart from the path as given.
  testing::WriteBytes(dir_.File("name.png"), {1, 2, 3});
  std::filesystem::create_directory(dir_.path() / "sub");
  testing::WriteBytes(dir_.File("sub/deep.png"), {1});
  // Makes the temporary directory the current one, because every bare-name retry is resolved
  // against it.
  platform::ScopedCurrentDir here(dir_.path().string());
  ASSERT_TRUE(here.entered());

  struct Case {
    std::string file;
    int found;
    std::string after;  // the caller's name afterwards
  };
  // A name that opens as given is kept. Otherwise everything up to the last slash of either kind
  // is removed, the bare name is tried in the current directory, and that stripped name is written
  // back into the caller's string whether the retry succeeds or not.
  const Case cases[] = {
      {"name.png", 1, "name.png"},
      {"sub/deep.png", 1, "sub/deep.png"},  // opens as given: left alone
      {dir_.File("name.png"), 1, dir_.File("name.png")},
      {"no/such/dir/name.png", 1, "name.png"},
      {"C:\\art\\textures\\name.png", 1, "name.png"},
      {"mixed/dir\\sub/name.png", 1, "name.png"},
      {"back\\slash/then\\name.png", 1, "name.png"},
      {"no/such/dir/deep.png", 0, "deep.png"},  // only in sub/, not beside the program
      {"sub", 0, "sub"},                        // a directory is no texture file
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::LogCapture log;
    std::string file = c.file;
    // FileFind returns 1 when the file is found and 0 when it is not, and it changes the caller's
    // name in place.
    EXPECT_EQ(TTexture::FileFind(file), c.found);
    EXPECT_EQ(file, c.after);
    if (c.found) {
      EXPECT_TRUE(log.lines().empty()) << log.Joined();
    } else {
      // Only a failure logs, and that log line names the stripped file, not the path the caller
      // passed in.
      EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: Cannot find texture: " + c.after});
    }
  }
}

TEST_F(TextureTest, UploadingWithoutGraphicsGivesNullAndOneLogLine) {
  // 24 pixels wide is six faces of 4 pixels each, so the cube-map load does not fail on its layout
  // before it reaches the upload.
  auto image = Pixmap::Create(24, 4, PixelFormat::kRGBA8888);  // wide enough for six faces
  ASSERT_TRUE(image);
  const std::string file = dir_.File("tile.png");
  ASSERT_TRUE(platform::SavePixmapPNG(*image, file));
  // Each entry is a label paired with a call; the cube-map cases reuse LoadTexture and
  // CreateTexture with kTexCubeMap in the flags.
  const std::vector<std::pair<const char*, std::function<TextureRef()>>> calls = {
      {"LoadTexture", [&] { return TTexture::LoadTexture(file, kTexColor); }},
      {"LoadCubeMapTexture", [&] { return TTexture::LoadTexture(file, kTexCubeMap); }},
      {"CreateTexture", [] { return TTexture::CreateTexture(4, 4, kTexColor, 1); }},
      {"CreateCubeMapTexture", [] { return TTexture::CreateTexture(4, 4, kTexCubeMap, 1); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    testing::LogCapture log;
    EXPECT_EQ(call(), nullptr);
    ASSERT_EQ(log.lines().size(), 1u) << log.Joined();
    // Each failure has to report exactly one line saying why, and leave the list empty, so that no
    // half-made texture stays behind.
    EXPECT_NE(log.lines()[0].find("no graphics open"), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(TTexture::tex_list.IsEmpty());
  }
}

TEST_F(TextureTest, FileAbsPrefixesTheCurrentDirectoryAndUsesForwardSlashes) {
  platform::ScopedCurrentDir here(dir_.path().string());
  ASSERT_TRUE(here.entered());
  const std::string cwd = platform::CurrentDir();
  // Backslashes become forward slashes. A name that starts with a drive letter or a slash of
  // either kind counts as absolute and keeps its root; any other name gets the current directory
  // and "/" put in front of it.
  const std::string cases[][2] = {
      {"wall.png", cwd + "/wall.png"},
      {"textures\\stone\\wall.png", cwd + "/textures/stone/wall.png"},
      {"textures/wall.png", cwd + "/textures/wall.png"},
      {"C:\\art\\wall.png", "C:/art/wall.png"},  // a drive letter: already absolute
      {"D:/art\\wall.png", "D:/art/wall.png"},
      {"/srv/art/wall.png", "/srv/art/wall.png"},  // rooted: already absolute
      {"\\art\\wall.png", "/art/wall.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTexture::FileAbs(c[0]), c[1]) << c[0];
}

// ---- failures before any upload ----

TEST_F(TextureTest, AMissingFileGivesNullAndTheLogLineWithTheBareName) {
  using Loader = TextureRef (*)(const std::string&);
  // Each loader goes through FileFind first, so all four fail with the same log line that names
  // the stripped file.
  const std::pair<const char*, Loader> loaders[] = {
      {"LoadTexture", [](const std::string& f) { return TTexture::LoadTexture(f, 1); }},
      {"LoadAnimTexture",
       [](const std::string& f) { return TTexture::LoadAnimTexture(f, 1, 16, 16, 0, 2); }},
      {"LoadCubeMapTexture",
       [](const std::string& f) { return TTexture::LoadCubeMapTexture(f, 128); }},
      {"LoadTexture with flag 128",
       [](const std::string& f) { return TTexture::LoadTexture(f, 129); }},
  };
  // The current directory is the empty temporary one, so the retry with the bare name
  // "missing.png" cannot find a stray file of that name somewhere else.
  platform::ScopedCurrentDir here(dir_.path().string());
  for (const auto& [name, load] : loaders) {
    SCOPED_TRACE(name);
    testing::LogCapture log;
    EXPECT_EQ(load("no/such/dir/missing.png"), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: Cannot find texture: missing.png"});
    EXPECT_TRUE(TTexture::tex_list.IsEmpty());
  }
}

TEST_F(TextureTest, AFileThatIsNoImageGivesNullOneLogLineAndStaysUnlisted) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Plain text, zero bytes, and two files cut off after their first bytes: each one has to fail in
  // the image decoder.
  const Case cases[] = {
      {"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"empty.png", {}},
      {"cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
      {"cut.jpg", {0xFF, 0xD8, 0xFF}},
  };
  // Adds the kTexMipmapped flag to every file through the empty text, so each load below runs with
  // mipmapping requested.
  TTexture::TextureFilter("", kTexMipmapped);
  for (const Case& c : cases) {
    const std::string file = dir_.File(c.name);
    testing::WriteBytes(file, c.bytes);
    // Every bad file is tried once as a plain texture and once as a cube map, so both paths have
    // to refuse it.
    for (int flags : {1, 1 | kTexCubeMap}) {
      SCOPED_TRACE(::testing::Message() << c.name << " flags " << flags);
      testing::LogCapture log;
      EXPECT_EQ(TTexture::LoadTexture(file, flags), nullptr);
      EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
      EXPECT_TRUE(TTexture::tex_list.IsEmpty());
    }
  }
}

TEST_F(TextureTest, CreateTextureRefusesNegativeOrEmptySizesWithOneLogLine) {
  struct Case {
    int width, height, flags, frames;
  };
  // A negative width, height or frame count is refused, and so is a zero width or height. Zero
  // frames is absent here because the next test shows it is accepted. The last case is refused
  // because its frames are laid side by side, 8192 × 4 = 32768 pixels wide.
  const Case cases[] = {
      {-1, 16, 1, 1}, {16, -1, 1, 1},   {16, 16, 1, -1},  {-8, -8, 1, 0},
      {0, 16, 1, 1},  {16, 0, 1, 3},    {-1, 16, 129, 1}, {16, -4, 129, 1},
      {0, 0, 129, 1}, {8192, 16, 1, 4},  // a 32768-wide strip is more than a pixmap holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " flags " << c.flags << " frames " << c.frames);
    testing::LogCapture log;
    EXPECT_EQ(TTexture::CreateTexture(c.width, c.height, c.flags, c.frames), nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(TTexture::tex_list.IsEmpty());
  }
}

TEST_F(TextureTest, CreateTextureWithNoFramesIsListedAndHasNoGLNames) {
  testing::LogCapture log;
  // With zero frames nothing is uploaded, so creation succeeds even without graphics, with
  // no_frames 0 and an empty gltex.
  TextureRef t = TTexture::CreateTexture(64, 32, kTexColor, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->no_frames, 0);
  EXPECT_TRUE(t->gltex->empty());
  EXPECT_EQ(t->flags, kTexColor);
  EXPECT_EQ(Listed(), std::vector<TextureRef>{t});
  EXPECT_TRUE(log.lines().empty()) << log.Joined();

  // A texture handed in is filled, not listed.
  auto given = std::make_shared<TTexture>();
  // When a target texture is passed in, CreateTexture fills and returns that same pointer without
  // adding it to tex_list.
  EXPECT_EQ(TTexture::CreateTexture(8, 8, kTexColor, 0, given), given);
  EXPECT_EQ(Listed(), std::vector<TextureRef>{t});
}

TEST_F(TextureTest, FreeingAnUnuploadedTextureUnlistsItAndGivesItANewEmptyImageSet) {
  // Two listed textures, so the check below can show that freeing removes only a.
  TextureRef a = TTexture::CreateTexture(16, 16, kTexColor, 0);
  TextureRef b = TTexture::CreateTexture(16, 16, kTexColor, 0);
  const auto old_set = a->gltex;
  EXPECT_EQ(a->FreeTexture(), 0);
  EXPECT_EQ(Listed(), std::vector<TextureRef>{b});
  ASSERT_NE(a->gltex, nullptr);
  // gltex is swapped for a new empty array rather than cleared in place, so anything still holding
  // the old array no longer shares it with this texture.
  EXPECT_NE(a->gltex, old_set) << "a new array: brushes holding the old one no longer match";
  EXPECT_TRUE(a->gltex->empty());
  EXPECT_EQ(a->pixmap, nullptr);
  EXPECT_EQ(a->FreeTexture(), 0) << "freeing twice is harmless";
  EXPECT_EQ(Listed(), std::vector<TextureRef>{b});

  testing::LogCapture log;
  // BackBufferToTex returns 0 even here, so only the single log line shows that the freed texture
  // had no frame to copy into.
  EXPECT_EQ(a->BackBufferToTex(0, 0), 0);
  EXPECT_EQ(log.lines().size(), 1u) << "a freed texture has no frame to copy into";
}

TEST_F(TextureTest, AFreedTextureAnswersItsGettersWithZeroUntilItIsFilledAgain) {
  TextureRef t = TTexture::CreateTexture(16, 16, kTexColor, 0);
  ASSERT_NE(t, nullptr);
  // What an upload would have left behind.
  t->width = 64;
  t->height = 32;
  t->no_mipmaps = 6;
  t->file_abs = "/abs/gone.png";
  // These free functions take a TextureRef; after this call each getter below has to report that
  // the texture is freed.
  FreeTexture(t);

  struct Case {
    const char* what;
    std::function<int()> get;
  };
  // TextureName is turned into a length so that it fits the int getter; an empty name gives 0,
  // just like the other getters.
  const Case cases[] = {
      {"TextureWidth", [&] { return TextureWidth(t); }},
      {"TextureHeight", [&] { return TextureHeight(t); }},
      {"CountMipmaps", [&] { return CountMipmaps(t); }},
      {"MipmapWidth", [&] { return MipmapWidth(t, 0); }},
      {"MipmapHeight", [&] { return MipmapHeight(t, 1); }},
      {"TextureName", [&] { return static_cast<int>(TextureName(t).size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    // Each getter answers 0 and logs exactly one line, even though width, height, mipmap count and
    // file_abs still hold the values set before the free.
    EXPECT_EQ(c.get(), 0);
    EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  }

  // Filled again, it is a texture like any other.
  ASSERT_EQ(TTexture::CreateTexture(8, 8, kTexColor, 0, t), t);
  testing::LogCapture log;
  // The width stays 64 rather than 8: filling with zero frames leaves the stored sizes and name
  // alone and only makes the texture answer again.
  EXPECT_EQ(TextureWidth(t), 64);
  EXPECT_EQ(CountMipmaps(t), 6);
  EXPECT_EQ(TextureName(t), "/abs/gone.png");
  EXPECT_TRUE(log.lines().empty()) << log.Joined();
}

}  // namespace
}  // namespace tessel
