// Decoding image files into pixmaps: every format round-trips known pixels, and damaged or
// forged files are refused with one debug-log line and no out-of-bounds access.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "platform/image_decode_local.h"
#include "platform/pixmap.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel::platform {
namespace {

using testing::TestImage;

// What a decoded pixmap should read back for a fixture pixel, given the format it decodes to.
uint32_t Expected(uint32_t argb, PixelFormat format) {
  switch (format) {
    case PixelFormat::kI8:
    case PixelFormat::kRGB888:
    case PixelFormat::kBGR888:
      return argb | 0xFF000000u;
    default:
      return argb;
  }
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) -
                                     static_cast<int>((b >> shift) & 255)));
  }
  return worst;
}

// ---- round trips ----

struct RoundTripCase {
  const char* name;
  TestImage image;
  std::function<std::vector<uint8_t>(const TestImage&, const std::string& scratch)> encode;
  PixelFormat decoded_format;
  int tolerance;  // per channel; 0 except for JPEG
  // For the highly compressible cases: the least pixmap bytes per file byte the fixture must
  // reach, or it no longer tests that such files are not taken for forged headers.
  double min_expansion = 0;
};

// Writes the fixture through SavePixmapPNG from a pixmap of `format`.
std::function<std::vector<uint8_t>(const TestImage&, const std::string&)> ViaSavePng(
    PixelFormat format) {
  return [format](const TestImage& image, const std::string& scratch) {
    auto pixmap = Pixmap::Create(image.width, image.height, format, 1);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) pixmap->WritePixel(x, y, image.At(x, y));
    }
    EXPECT_TRUE(SavePixmapPNG(*pixmap, scratch));
    return testing::ReadBytes(scratch);
  };
}

std::vector<RoundTripCase> RoundTripCases() {
  using testing::TgaKind;
  const TestImage colour = testing::PatternImage(5, 3, false);
  const TestImage with_alpha = testing::PatternImage(5, 3, true);
  const TestImage grey = testing::GreyImage(5, 3);
  const TestImage banded = testing::BandedImage(40, 6);
  TestImage banded_opaque = banded;
  for (uint32_t& p : banded_opaque.argb) p |= 0xFF000000u;
  TestImage grey_alpha = grey;
  for (size_t i = 0; i < grey_alpha.argb.size(); ++i) {
    grey_alpha.argb[i] = (grey_alpha.argb[i] & 0xFFFFFFu) | static_cast<uint32_t>(i * 17 % 256)
                                                                << 24;
  }
  // A8 pixmaps save as white with their alpha.
  TestImage alpha_only = with_alpha;
  for (uint32_t& p : alpha_only.argb) p |= 0x00FFFFFFu;

  auto fixed = [](std::vector<uint8_t> (*encode)(const TestImage&)) {
    return [encode](const TestImage& image, const std::string&) { return encode(image); };
  };
  auto tga = [](TgaKind kind, bool rle, bool top_down) {
    return [=](const TestImage& image, const std::string&) {
      return testing::EncodeTga(image, kind, rle, top_down);
    };
  };
  auto jpeg = [](bool grey_jpeg) {
    return [=](const TestImage& image, const std::string&) {
      return testing::EncodeJpeg(image, grey_jpeg, 95, false);
    };
  };
  auto bmp32 = [](bool top_down) {
    return [=](const TestImage& image, const std::string&) {
      return testing::EncodeBmp32(image, top_down);
    };
  };
  // Also checks that the writer really used this bit depth and colour type (IHDR bytes 24, 25).
  auto png_packed = [](testing::PngPacking packing, int depth) {
    return [=](const TestImage& image, const std::string&) {
      std::vector<uint8_t> bytes = testing::EncodePngPacked(image, packing, depth);
      EXPECT_EQ(bytes.at(24), depth);
      EXPECT_EQ(bytes.at(25), packing == testing::PngPacking::kPalette ? 3 : 0);
      return bytes;
    };
  };
  auto progressive_jpeg = [](const TestImage& image, const std::string&) {
    return testing::EncodeJpeg(image, false, 75, true);
  };
  auto baseline_jpeg = [](const TestImage& image, const std::string&) {
    return testing::EncodeJpeg(image, false, 75, false);
  };
  using testing::PngPacking;
  const std::vector<uint32_t> grey_levels_2bit = {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu,
                                                  0xFFFFFFFFu};
  std::vector<uint32_t> grey_levels_4bit, colours_4bit;
  for (uint32_t i = 0; i < 16; ++i) {
    grey_levels_4bit.push_back(0xFF000000u | (i * 17) * 0x010101u);
    colours_4bit.push_back(0xFF000000u | (i * 16 + 5) << 16 | (255 - i * 13) << 8 | (i * 71 % 256));
  }
  const uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

  return {
      {"png_rgb", colour, ViaSavePng(PixelFormat::kRGB888), PixelFormat::kRGB888, 0},
      {"png_from_bgr", colour, ViaSavePng(PixelFormat::kBGR888), PixelFormat::kRGB888, 0},
      {"png_rgba", with_alpha, ViaSavePng(PixelFormat::kRGBA8888), PixelFormat::kRGBA8888, 0},
      {"png_from_bgra", with_alpha, ViaSavePng(PixelFormat::kBGRA8888), PixelFormat::kRGBA8888, 0},
      {"png_grey", grey, ViaSavePng(PixelFormat::kI8), PixelFormat::kI8, 0},
      {"png_from_alpha_only", alpha_only, ViaSavePng(PixelFormat::kA8), PixelFormat::kRGBA8888, 0},
      {"png_grey_alpha", grey_alpha, fixed(testing::EncodePngGreyAlpha), PixelFormat::kRGBA8888, 0},
      {"png_palette", banded_opaque, fixed(testing::EncodePngPalette), PixelFormat::kRGB888, 0},
      {"bmp_24_bottom_up", colour, fixed(testing::EncodeBmp24), PixelFormat::kRGB888, 0},
      {"bmp_32_alpha_top_down", with_alpha, bmp32(true), PixelFormat::kRGBA8888, 0},
      {"bmp_32_alpha_bottom_up", with_alpha, bmp32(false), PixelFormat::kRGBA8888, 0},
      {"tga_24_bottom_up", colour, tga(TgaKind::kRgb24, false, false), PixelFormat::kRGB888, 0},
      {"tga_32_top_down", with_alpha, tga(TgaKind::kRgba32, false, true), PixelFormat::kRGBA8888,
       0},
      {"tga_grey", grey, tga(TgaKind::kGrey8, false, false), PixelFormat::kI8, 0},
      {"tga_grey_alpha", grey_alpha, tga(TgaKind::kGreyAlpha16, false, true),
       PixelFormat::kRGBA8888, 0},
      {"tga_rle_32", banded, tga(TgaKind::kRgba32, true, false), PixelFormat::kRGBA8888, 0},
      {"tga_rle_24_top_down", banded_opaque, tga(TgaKind::kRgb24, true, true), PixelFormat::kRGB888,
       0},
      {"jpeg_flat_colour", testing::FlatImage(16, 16, 0xFF3C96D2u), jpeg(false),
       PixelFormat::kRGB888, 3},
      {"jpeg_flat_grey", testing::FlatImage(16, 8, 0xFF6E6E6Eu), jpeg(true), PixelFormat::kI8, 2},
      // Below 8 bits per sample; odd widths leave part of each row's last byte unused.
      {"png_grey_1bit", testing::ColourCycleImage(13, 5, {kBlack, kWhite}),
       png_packed(PngPacking::kGrey, 1), PixelFormat::kI8, 0},
      {"png_grey_2bit", testing::ColourCycleImage(11, 4, grey_levels_2bit),
       png_packed(PngPacking::kGrey, 2), PixelFormat::kI8, 0},
      {"png_grey_4bit", testing::ColourCycleImage(9, 6, grey_levels_4bit),
       png_packed(PngPacking::kGrey, 4), PixelFormat::kI8, 0},
      {"png_palette_1bit", testing::ColourCycleImage(15, 3, {0xFF3060C0u, 0xFFE0A010u}),
       png_packed(PngPacking::kPalette, 1), PixelFormat::kRGB888, 0},
      {"png_palette_2bit",
       testing::ColourCycleImage(7, 5, {0xFF102030u, 0xFFFF8000u, 0xFF00C0FFu, 0xFF808080u}),
       png_packed(PngPacking::kPalette, 2), PixelFormat::kRGB888, 0},
      {"png_palette_4bit", testing::ColourCycleImage(10, 7, colours_4bit),
       png_packed(PngPacking::kPalette, 4), PixelFormat::kRGB888, 0},
      // Large, nearly uniform images that compress about as far as their formats allow.
      {"png_flat_rgba_1024", testing::FlatImage(1024, 1024, 0xFF204060u),
       ViaSavePng(PixelFormat::kRGBA8888), PixelFormat::kRGBA8888, 0, 500},
      {"png_grey_1bit_sparse_4096", testing::SparseImage(4096, 4096, kBlack, kWhite, 512),
       png_packed(PngPacking::kGrey, 1), PixelFormat::kI8, 0, 4096},
      {"png_palette_1bit_two_colours_1024",
       testing::ColourCycleImage(1024, 1024, {0xFF3060C0u, 0xFFE0A010u}),
       png_packed(PngPacking::kPalette, 1), PixelFormat::kRGB888, 0, 3000},
      {"jpeg_flat_1024", testing::FlatImage(1024, 1024, 0xFF204060u), baseline_jpeg,
       PixelFormat::kRGB888, 3, 150},
      {"jpeg_progressive_flat_1024", testing::FlatImage(1024, 1024, 0xFF204060u), progressive_jpeg,
       PixelFormat::kRGB888, 3, 400},
      // 128 pixels from every 2-byte packet: the most a run-length TGA can hold.
      {"tga_rle_grey_flat_2048", testing::FlatImage(2048, 2048, 0xFF5A5A5Au),
       tga(TgaKind::kGrey8, true, false), PixelFormat::kI8, 0, 63.9},
      {"tga_rle_rgba_flat_1024", testing::FlatImage(1024, 1024, 0x80204060u),
       tga(TgaKind::kRgba32, true, true), PixelFormat::kRGBA8888, 0, 100},
  };
}

TEST(ImageDecode, EveryFormatRoundTripsKnownPixels) {
  testing::TempDir dir;
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".img");
    const std::vector<uint8_t> bytes = c.encode(c.image, dir.File("scratch.png"));
    testing::WriteBytes(path, bytes);

    testing::LogCapture log;
    std::shared_ptr<Pixmap> pixmap = LoadPixmap(path);
    ASSERT_NE(pixmap, nullptr) << log.Joined();
    EXPECT_TRUE(log.lines().empty()) << log.Joined();
    EXPECT_EQ(pixmap->format(), c.decoded_format);
    ASSERT_EQ(pixmap->width(), c.image.width);
    ASSERT_EQ(pixmap->height(), c.image.height);
    int mismatches = 0;
    for (int y = 0; y < c.image.height; ++y) {
      for (int x = 0; x < c.image.width; ++x) {
        const uint32_t want = Expected(c.image.At(x, y), c.decoded_format);
        const uint32_t got = pixmap->ReadPixel(x, y);
        if (MaxChannelDifference(want, got) > c.tolerance && ++mismatches <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): want " << std::hex << want << " got "
                        << got;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    const double expansion =
        static_cast<double>(pixmap->pitch()) * pixmap->height() / static_cast<double>(bytes.size());
    EXPECT_GE(expansion, c.min_expansion) << bytes.size() << " bytes";
  }
}

TEST(ImageDecode, DecodesFromMemoryUnderTheGivenName) {
  const TestImage image = testing::PatternImage(4, 4, true);
  const std::vector<uint8_t> bytes =
      testing::EncodeTga(image, testing::TgaKind::kRgba32, false, true);
  testing::LogCapture log;
  std::shared_ptr<Pixmap> pixmap = DecodePixmap(bytes.data(), bytes.size(), "memory.tga");
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->ReadPixel(3, 2), image.At(3, 2));

  EXPECT_EQ(DecodePixmap(bytes.data(), 10, "cut-short.tga"), nullptr);
  ASSERT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_NE(log.lines()[0].find("cut-short.tga"), std::string::npos) << log.lines()[0];
}

// ---- damaged and forged files ----

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void SetBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void SetBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void SetLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// JPEG segments up to the scan: where the frame header is and where the entropy data begins.
struct JpegLayout {
  size_t frame = 0;  // the SOF marker
  size_t scan_data = 0;
};

JpegLayout FindJpegLayout(const std::vector<uint8_t>& b) {
  JpegLayout layout;
  size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    const uint8_t marker = b[pos + 1];
    const size_t length = size_t{b[pos + 2]} << 8 | b[pos + 3];
    if (marker >= 0xC0 && marker <= 0xC2) layout.frame = pos;
    if (marker == 0xDA) {
      layout.scan_data = pos + 2 + length;
      break;
    }
    pos += 2 + length;
  }
  EXPECT_NE(layout.frame, 0u);
  EXPECT_NE(layout.scan_data, 0u);
  return layout;
}

struct FormatUnderTest {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t header_end;  // first byte of pixel data
  std::function<void(std::vector<uint8_t>&, uint32_t w, uint32_t h)> forge;  // rewrite the size
  std::function<void(std::vector<uint8_t>&)> break_magic;
};

std::vector<FormatUnderTest> FormatsUnderTest(const std::string& scratch) {
  using testing::TgaKind;
  const TestImage image = testing::PatternImage(32, 24, true);
  std::vector<FormatUnderTest> formats;

  {
    auto pixmap = Pixmap::Create(image.width, image.height, PixelFormat::kRGB888);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) pixmap->WritePixel(x, y, image.At(x, y));
    }
    EXPECT_TRUE(SavePixmapPNG(*pixmap, scratch));
    // The size lives in IHDR, whose checksum must be made right again or libpng stops at that.
    auto forge = [](std::vector<uint8_t>& b, uint32_t w, uint32_t h) {
      SetBe32(b, 16, w);
      SetBe32(b, 20, h);
      SetBe32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));
    };
    formats.push_back({"png", testing::ReadBytes(scratch), 33, forge,
                       [](std::vector<uint8_t>& b) { b[1] = 'X'; }});
  }
  for (bool progressive : {false, true}) {
    std::vector<uint8_t> bytes = testing::EncodeJpeg(image, false, 90, progressive);
    const JpegLayout layout = FindJpegLayout(bytes);
    auto forge = [frame = layout.frame](std::vector<uint8_t>& b, uint32_t w, uint32_t h) {
      SetBe16(b, frame + 5, h);
      SetBe16(b, frame + 7, w);
    };
    formats.push_back({progressive ? "jpeg_progressive" : "jpeg", bytes, layout.scan_data, forge,
                       [](std::vector<uint8_t>& b) { b[1] = 0xD9; }});
  }
  auto forge_bmp = [](std::vector<uint8_t>& b, uint32_t w, uint32_t h) {
    SetLe(b, 18, w, 4);
    SetLe(b, 22, h, 4);
  };
  auto break_bmp = [](std::vector<uint8_t>& b) { b[1] = 'X'; };
  formats.push_back({"bmp_24", testing::EncodeBmp24(image), 54, forge_bmp, break_bmp});
  formats.push_back({"bmp_32", testing::EncodeBmp32(image, false), 122, forge_bmp, break_bmp});

  auto forge_tga = [](std::vector<uint8_t>& b, uint32_t w, uint32_t h) {
    SetLe(b, 12, w, 2);
    SetLe(b, 14, h, 2);
  };
  auto break_tga = [](std::vector<uint8_t>& b) { b[1] = 7; };  // no such colour map type
  formats.push_back({"tga_24", testing::EncodeTga(image, TgaKind::kRgb24, false, false), 18,
                     forge_tga, break_tga});
  formats.push_back({"tga_32", testing::EncodeTga(image, TgaKind::kRgba32, false, true), 18,
                     forge_tga, break_tga});
  formats.push_back(
      {"tga_rle", testing::EncodeTga(testing::BandedImage(32, 24), TgaKind::kRgba32, true, false),
       18, forge_tga, break_tga});
  return formats;
}

// Loads `bytes` from a file and expects Null and exactly one log line that names the file and
// contains `cause` (when given).
void ExpectRefused(const testing::TempDir& dir, const std::string& label,
                   const std::vector<uint8_t>& bytes, const std::string& cause = {}) {
  SCOPED_TRACE(label);
  const std::string path = dir.File(label);
  testing::WriteBytes(path, bytes);
  testing::LogCapture log;
  EXPECT_EQ(LoadPixmap(path), nullptr);
  ASSERT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
  if (!cause.empty()) {
    EXPECT_NE(log.lines()[0].find(cause), std::string::npos) << log.lines()[0];
  }
}

TEST(ImageDecode, FixturesForDamageTestsAreValid) {
  testing::TempDir dir;
  testing::LogCapture log;
  for (const FormatUnderTest& format : FormatsUnderTest(dir.File("scratch.png"))) {
    SCOPED_TRACE(format.name);
    std::shared_ptr<Pixmap> pixmap =
        DecodePixmap(format.bytes.data(), format.bytes.size(), format.name);
    ASSERT_NE(pixmap, nullptr) << log.Joined();
    EXPECT_EQ(pixmap->width(), 32);
    EXPECT_EQ(pixmap->height(), 24);
    EXPECT_LT(format.header_end, format.bytes.size());
  }
}

TEST(ImageDecode, TruncatedFilesAreRefused) {
  testing::TempDir dir;
  for (const FormatUnderTest& format : FormatsUnderTest(dir.File("scratch.png"))) {
    const size_t size = format.bytes.size();
    const std::pair<const char*, size_t> cuts[] = {
        {"magic_only", 2},
        {"half_header", format.header_end / 2},
        {"header_only", format.header_end},
        {"half_data", format.header_end + (size - format.header_end) / 2},
        {"one_byte_short", size - 1},
    };
    for (const auto& [cut_name, length] : cuts) {
      std::vector<uint8_t> cut(format.bytes.begin(),
                               format.bytes.begin() + static_cast<ptrdiff_t>(length));
      ExpectRefused(dir, std::string(format.name) + "_" + cut_name, cut);
    }
  }
}

TEST(ImageDecode, ForgedSizesAreRefusedBeforeDecoding) {
  testing::TempDir dir;
  // Beyond the side limit, beyond the pixel limit, and within both but far more than the file
  // holds.
  const uint32_t sizes[][2] = {{60000, 60000}, {16384, 16384}, {8000, 8000}};
  for (const FormatUnderTest& format : FormatsUnderTest(dir.File("scratch.png"))) {
    for (const auto& size : sizes) {
      std::vector<uint8_t> forged = format.bytes;
      format.forge(forged, size[0], size[1]);
      const std::string dims = std::to_string(size[0]) + " x " + std::to_string(size[1]);
      ExpectRefused(dir, std::string(format.name) + "_" + std::to_string(size[0]), forged, dims);
    }
  }
}

void FixPngHeaderChecksum(std::vector<uint8_t>& b) {
  SetBe32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));
}

// Each format's bound on what its data can hold, met by a genuine file and exceeded by the same
// file with a header claiming a little more. The claim must be refused before decoding, for the
// reason given.
TEST(ImageDecode, ClaimsBeyondWhatTheDataHoldsAreRefusedBeforeDecoding) {
  using testing::TgaKind;
  const TestImage pattern = testing::PatternImage(32, 24, true);
  auto set_bmp_height = [](uint32_t h) {
    return [h](std::vector<uint8_t>& b) { SetLe(b, 22, h, 4); };
  };
  auto set_tga_height = [](uint32_t h) {
    return [h](std::vector<uint8_t>& b) { SetLe(b, 14, h, 2); };
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> genuine;
    std::function<void(std::vector<uint8_t>&)> forge;
    std::string cause;
  };
  const Case cases[] = {
      // A 1-bit image is 1/8 of its pixels before deflate; read as 8-bit, the same file would
      // have to inflate eight times further than deflate can.
      {"png_1bit_claimed_as_8bit",
       testing::EncodePngPacked(testing::SparseImage(1024, 1024, 0xFF000000u, 0xFFFFFFFFu, 256),
                                testing::PngPacking::kGrey, 1),
       [](std::vector<uint8_t>& b) {
         b[24] = 8;
         FixPngHeaderChecksum(b);
       },
       "1024 x 1024 pixels, more than the file can hold"},
      {"bmp_24_one_row_more", testing::EncodeBmp24(pattern), set_bmp_height(25),
       "32 x 25 pixels need"},
      {"bmp_32_one_row_more", testing::EncodeBmp32(pattern, false), set_bmp_height(25),
       "32 x 25 pixels need"},
      {"tga_24_one_row_more", testing::EncodeTga(pattern, TgaKind::kRgb24, false, false),
       set_tga_height(25), "32 x 25 pixels need"},
      {"tga_grey_alpha_one_row_more",
       testing::EncodeTga(pattern, TgaKind::kGreyAlpha16, false, true), set_tga_height(25),
       "32 x 25 pixels need"},
      // Flat images: every packet is a full run of 128, the most a packet can stand for.
      {"tga_rle_grey_one_row_more",
       testing::EncodeTga(testing::FlatImage(256, 256, 0xFF777777u), TgaKind::kGrey8, true, false),
       set_tga_height(257), "256 x 257 pixels, more than the file can hold"},
      {"tga_rle_rgba_one_row_more",
       testing::EncodeTga(testing::FlatImage(128, 128, 0x807060FFu), TgaKind::kRgba32, true, true),
       set_tga_height(129), "128 x 129 pixels, more than the file can hold"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    EXPECT_NE(DecodePixmap(c.genuine.data(), c.genuine.size(), c.name), nullptr) << log.Joined();
    std::vector<uint8_t> forged = c.genuine;
    c.forge(forged);
    ExpectRefused(dir, c.name, forged, c.cause);
  }
}

// A JPEG decoded in several scans keeps all of its coefficients in memory, two bytes each, so
// the claimed size is held to what the scans can describe and to a memory limit.
TEST(ImageDecode, ProgressiveJpegClaimsAreBoundedByCoefficientMemory) {
  using image_detail::kExpansionAllowance;
  using image_detail::kJpegMaxExpansion;
  const TestImage image = testing::PatternImage(32, 24, false);
  // Comment segments after the start marker: a file of the given size around a tiny image.
  auto padded = [](std::vector<uint8_t> jpeg, size_t extra) {
    std::vector<uint8_t> padding;
    while (padding.size() < extra) {
      const size_t chunk = std::min<size_t>(65533, extra - padding.size());
      padding.insert(padding.end(), {0xFF, 0xFE, static_cast<uint8_t>((chunk + 2) >> 8),
                                     static_cast<uint8_t>(chunk + 2)});
      padding.resize(padding.size() + chunk, 'x');
    }
    jpeg.insert(jpeg.begin() + 2, padding.begin(), padding.end());
    return jpeg;
  };
  struct Case {
    const char* name;
    size_t padding;
    bool full_chroma;  // no chroma subsampling: 6 coefficient bytes per pixel instead of 3
    std::string cause;
  };
  const Case cases[] = {
      {"tiny_body", 0, false, "8192 x 8192 pixels"},
      {"100k_file", 100 << 10, false, "8192 x 8192 pixels, more than the file can hold"},
      {"400k_file_full_chroma", 400 << 10, true, "8192 x 8192 pixels, whose 384 MiB"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = padded(testing::EncodeJpeg(image, false, 90, true), c.padding);
    const JpegLayout layout = FindJpegLayout(bytes);
    ASSERT_EQ(bytes[layout.frame + 1], 0xC2) << "not a progressive frame";
    SetBe16(bytes, layout.frame + 5, 8192);
    SetBe16(bytes, layout.frame + 7, 8192);
    if (c.full_chroma) bytes[layout.frame + 11] = 0x11;  // the first component's sampling
    if (c.padding > 0) {
      // Only the coefficient bound can stop these: the decoded pixels alone would pass.
      EXPECT_LE(int64_t{8192} * 8192 * 3,
                kJpegMaxExpansion * static_cast<int64_t>(bytes.size()) + kExpansionAllowance);
    }
    ExpectRefused(dir, std::string(c.name) + ".jpg", bytes, c.cause);
  }
}

// Scans in a JPEG: every 0xFF in entropy-coded data is followed by a stuffed zero, so each FF DA
// is a scan header.
int64_t CountJpegScans(const std::vector<uint8_t>& b) {
  int64_t scans = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) scans += b[i] == 0xFF && b[i + 1] == 0xDA;
  return scans;
}

// Each scan of a multi-scan JPEG walks every block it covers, however few bytes it holds. The
// blocks walked are counted, and a file is held to a number of them proportional to its size:
// genuine files are far inside that, and a file of thousands of repeated tiny scans is refused
// at the scan that would go past it, not after walking them all.
TEST(ImageDecode, JpegScansWalkBlocksInProportionToTheFileSize) {
  using image_detail::JpegBlockVisitLimit;
  using image_detail::LastDecodeStats;
  // 2048 x 2048: 65,536 blocks of luminance, and 16,384 of each chroma component at 2 x 2
  // subsampling. An interleaved scan (both DC scans of the colour file) walks all 98,304.
  constexpr int64_t kGreyBlocks = 65536;
  const std::vector<uint8_t> grey =
      testing::EncodeJpeg(testing::FlatImage(2048, 2048, 0xFF606060u), true, 75, true);
  const std::vector<uint8_t> colour =
      testing::EncodeJpeg(testing::FlatImage(2048, 2048, 0xFF306090u), false, 75, true);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t block_visits;  // all the scans' blocks; 0 for a file that must be refused
  };
  const Case cases[] = {
      {"grey_6_scans", grey, 6 * kGreyBlocks},
      // DC twice over everything, four luminance scans and two of each chroma component.
      {"colour_10_scans", colour, 2 * 98304 + 4 * kGreyBlocks + 4 * 16384},
      {"grey_26_scans", testing::RepeatLastJpegScan(grey, 20), 26 * kGreyBlocks},
      {"grey_3006_scans", testing::RepeatLastJpegScan(grey, 3000), 0},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t limit = JpegBlockVisitLimit(c.bytes.size());
    const int64_t scans_in_file = CountJpegScans(c.bytes);
    if (c.block_visits > 0) {
      testing::LogCapture log;
      std::shared_ptr<Pixmap> pixmap = DecodePixmap(c.bytes.data(), c.bytes.size(), c.name);
      ASSERT_NE(pixmap, nullptr) << log.Joined();
      EXPECT_EQ(LastDecodeStats().jpeg_scans, scans_in_file);
      EXPECT_EQ(LastDecodeStats().jpeg_block_visits, c.block_visits);
      EXPECT_LE(c.block_visits, limit);
      // Extra scans repeat refinement data that is all zero: the pixels come out unchanged.
      const uint32_t expected = pixmap->format() == PixelFormat::kI8 ? 0xFF606060u : 0xFF306090u;
      EXPECT_LE(MaxChannelDifference(pixmap->ReadPixel(1000, 1500), expected), 2);
    } else {
      ExpectRefused(dir, std::string(c.name) + ".jpg", c.bytes, "too many scans");
      // Stopped at the first scan that would go past the limit, long before the file's end.
      const int64_t visits = LastDecodeStats().jpeg_block_visits;
      EXPECT_GT(visits, limit);
      EXPECT_LE(visits - kGreyBlocks, limit);
      EXPECT_EQ(LastDecodeStats().jpeg_scans * kGreyBlocks, visits);
      EXPECT_LT(LastDecodeStats().jpeg_scans, scans_in_file / 4);
    }
  }
}

// libpng keeps every text chunk, inflating the compressed ones, though no texture reads them.
// Such chunks never reach it: the image decodes the same, and libpng is handed only the chunks
// that make the pixels. Those still count: a gamma chunk changes what the pixels decode to.
TEST(ImageDecode, PngChunksThatHoldNoPixelsAreNotDecoded) {
  using image_detail::LastDecodeStats;
  // One grey pixel, and no colour-space chunks of its own for the gamma case to contend with.
  const std::vector<uint8_t> base = testing::EncodePngPacked(testing::FlatImage(1, 1, 0xFF404040u),
                                                             testing::PngPacking::kGrey, 8);
  // An ICC profile header that claims nothing (libpng drops it with a warning); a second one is
  // against the format and never looked at.
  std::vector<uint8_t> profile = testing::CompressedTextChunk(132);
  profile[0] = 'i';

  struct Case {
    const char* name;
    std::string type;
    std::vector<uint8_t> data;
    int copies;
    int64_t skipped;
    size_t kept_bytes;  // beyond the plain file's
    uint32_t pixel;
  };
  const std::vector<uint8_t> text = {'T', 'i', 't', 'l', 'e', 0, 'a', 'b', 'c'};
  const std::vector<uint8_t> gamma_1 = {0, 1, 0x86, 0xA0};  // 100000: linear samples
  const Case cases[] = {
      // 60 chunks, each a megabyte of text in about a kilobyte of file.
      {"compressed_text_x60", "zTXt", testing::CompressedTextChunk(1 << 20), 60, 60, 0,
       0xFF404040u},
      {"text_x1000", "tEXt", text, 1000, 1000, 0, 0xFF404040u},
      {"international_text", "iTXt", {'T', 0, 0, 0, 0, 0, 'x'}, 3, 3, 0, 0xFF404040u},
      {"private_chunk", "prVt", text, 5, 5, 0, 0xFF404040u},
      {"two_profiles", "iCCP", profile, 2, 1, 12 + profile.size(), 0xFF404040u},
      // Linear 0x40 is sRGB 0x89.
      {"gamma", "gAMA", gamma_1, 1, 0, 16, 0xFF898989u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = testing::InsertPngChunks(base, c.type, c.data, c.copies);
    testing::LogCapture log;
    std::shared_ptr<Pixmap> decoded = DecodePixmap(bytes.data(), bytes.size(), c.name);
    ASSERT_NE(decoded, nullptr) << log.Joined();
    EXPECT_LE(MaxChannelDifference(decoded->ReadPixel(0, 0), c.pixel), 1)
        << std::hex << decoded->ReadPixel(0, 0);
    EXPECT_EQ(LastDecodeStats().png_chunks_skipped, c.skipped);
    EXPECT_EQ(LastDecodeStats().png_bytes_decoded,
              static_cast<int64_t>(base.size() + c.kept_bytes));
  }
}

TEST(ImageDecode, WrongMagicAndOtherGarbageAreRefused) {
  testing::TempDir dir;
  for (const FormatUnderTest& format : FormatsUnderTest(dir.File("scratch.png"))) {
    std::vector<uint8_t> broken = format.bytes;
    format.break_magic(broken);
    ExpectRefused(dir, std::string(format.name) + "_wrong_magic", broken);
  }
  ExpectRefused(dir, "empty.png", {});
  ExpectRefused(dir, "text.tga", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  ExpectRefused(dir, "zeros.bmp", std::vector<uint8_t>(4096, 0));
  // Run-length BMPs are not decoded at all (their runs and skips cannot be bounded usefully).
  std::vector<uint8_t> rle_bmp = testing::EncodeBmp24(testing::PatternImage(8, 8, false));
  SetLe(rle_bmp, 28, 8, 2);  // 8 bits per pixel, run-length coded
  SetLe(rle_bmp, 30, 1, 4);
  ExpectRefused(dir, "rle.bmp", rle_bmp, "RLE");
}

TEST(ImageDecode, CorruptPngDataIsRefused) {
  testing::TempDir dir;
  const std::vector<uint8_t> png = FormatsUnderTest(dir.File("scratch.png")).front().bytes;
  size_t idat = 8;
  while (idat + 8 <= png.size() && Be32(png, idat + 4) != 0x49444154u) idat += 12 + Be32(png, idat);
  ASSERT_LT(idat + 20, png.size()) << "no image data chunk";

  std::vector<uint8_t> bad_checksum = png;
  bad_checksum[idat + 8 + 10] ^= 0x5A;
  ExpectRefused(dir, "bad_checksum.png", bad_checksum);

  std::vector<uint8_t> overlong_chunk = png;
  SetBe32(overlong_chunk, idat, 0x7FFFFFF0u);
  ExpectRefused(dir, "overlong_chunk.png", overlong_chunk);
}

TEST(ImageDecode, MissingFileIsRefusedWithOneLine) {
  testing::TempDir dir;
  const std::string path = dir.File("no-such-image.png");
  testing::LogCapture log;
  EXPECT_EQ(LoadPixmap(path), nullptr);
  ASSERT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_NE(log.lines()[0].find(path), std::string::npos);
  EXPECT_EQ(LoadPixmap(dir.path().string()), nullptr) << "a directory is not an image";
  EXPECT_EQ(log.lines().size(), 2u) << log.Joined();
}

TEST(ImageDecode, SaveFailureIsReported) {
  testing::TempDir dir;
  auto pixmap = Pixmap::Create(2, 2, PixelFormat::kRGB888);
  testing::LogCapture log;
  EXPECT_FALSE(SavePixmapPNG(*pixmap, dir.File("missing-dir/out.png")));
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
}

// Damage each fixture in many small random ways. Whatever the decoder makes of it, it must stay
// inside its buffers (the sanitizer build checks that) and report the outcome consistently: a
// pixmap and silence, or Null and one line.
constexpr int kDamageRounds = 1000;

TEST(ImageDecode, RandomlyDamagedFilesFailCleanly) {
  testing::TempDir dir;
  std::mt19937 random(20240611);
  for (const FormatUnderTest& format : FormatsUnderTest(dir.File("scratch.png"))) {
    SCOPED_TRACE(format.name);
    for (int round = 0; round < kDamageRounds; ++round) {
      std::vector<uint8_t> bytes = format.bytes;
      const int damage = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < damage; ++i) {
        const size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0:
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
          case 1:
            bytes[at] = static_cast<uint8_t>(random());
            break;
          default:
            bytes.resize(std::max<size_t>(at, 1));
            break;
        }
      }
      testing::LogCapture log;
      std::shared_ptr<Pixmap> pixmap = DecodePixmap(bytes.data(), bytes.size(), "damaged");
      if (pixmap) {
        ASSERT_TRUE(log.lines().empty()) << "round " << round << ": " << log.Joined();
        ASSERT_LE(int64_t{pixmap->width()} * pixmap->height(), kMaxPixmapPixels);
      } else {
        ASSERT_EQ(log.lines().size(), 1u) << "round " << round << ": " << log.Joined();
      }
    }
  }
}

}  // namespace
}  // namespace tessel::platform
