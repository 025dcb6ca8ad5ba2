// Pixmaps in memory: layout, pixel access in every format, windows, conversion, resizing, masking.
#include "platform/pixmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tessel::platform {
namespace {

// The conversion test indexes kExpected both by position in this array and, through kept, by each
// format's integer value, so this order has to match the enum's order.
constexpr PixelFormat kAllFormats[] = {PixelFormat::kA8,       PixelFormat::kI8,
                                       PixelFormat::kRGB888,   PixelFormat::kBGR888,
                                       PixelFormat::kRGBA8888, PixelFormat::kBGRA8888};

// Each case derives the pitch as width times bytes per pixel, rounded up to a multiple of
// row_align. For example, 3 RGB888 pixels are 9 bytes, which align 4 pads to 12 and align 1 leaves
// at 9. Likewise 7 I8 bytes with align 3 pad to 9, so alignments need not be powers of two.
TEST(Pixmap, CreatePadsRowsAndStartsZeroed) {
  struct Case {
    int width;
    PixelFormat format;
    int row_align;
    int pitch;
  };
  const Case cases[] = {
      {3, PixelFormat::kRGB888, 4, 12},    {3, PixelFormat::kRGB888, 1, 9},
      {5, PixelFormat::kA8, 4, 8},         {2, PixelFormat::kBGRA8888, 8, 8},
      {3, PixelFormat::kRGBA8888, 16, 16}, {7, PixelFormat::kI8, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " align " << c.row_align);
    auto pixmap = Pixmap::Create(c.width, 3, c.format, c.row_align);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->pitch(), c.pitch);
    EXPECT_EQ(pixmap->format(), c.format);
    // Rows are laid out one pitch apart, padding included, so row 2 begins 2 * pitch bytes into
    // the buffer.
    EXPECT_EQ(pixmap->Row(2) - pixmap->pixels(), 2 * c.pitch);
    // Every byte of the three rows must be zero, including the padding past each row's last pixel.
    for (int i = 0; i < 3 * c.pitch; ++i) ASSERT_EQ(pixmap->pixels()[i], 0) << "byte " << i;
  }
}

TEST(Pixmap, CreateRefusesSizesOutsideTheLimits) {
  // The refused sizes are zero or negative sides, a side one past kMaxPixmapSide, a large pair,
  // and INT_MAX on both sides, whose product would overflow int.
  const int sizes[][2] = {{0, 1},
                          {1, 0},
                          {-1, 5},
                          {kMaxPixmapSide + 1, 1},
                          {1, kMaxPixmapSide + 1},
                          {8192, 8193},
                          {INT_MAX, INT_MAX}};
  for (const auto& size : sizes) {
    EXPECT_EQ(Pixmap::Create(size[0], size[1], PixelFormat::kA8), nullptr)
        << size[0] << " x " << size[1];
  }
  // The limit itself is accepted, so kMaxPixmapSide is an inclusive bound.
  EXPECT_NE(Pixmap::Create(kMaxPixmapSide, 1, PixelFormat::kA8), nullptr);
  EXPECT_EQ(Pixmap::Create(4, 4, PixelFormat::kA8, 0), nullptr) << "row alignment of 0";
}

TEST(Pixmap, PixelsReadAndWriteInEveryFormat) {
  // a = 0x80, r = 0x40, g = 0x20, b = 0x10; grey keeps (r + g + b) / 3 = 0x25.
  const uint32_t written = 0x80402010u;
  struct Case {
    PixelFormat format;
    std::vector<uint8_t> bytes;
    uint32_t read_back;
    int bytes_per_pixel;
    bool alpha;
  };
  // Each case gives the bytes the pixel leaves in memory and the value read back from them. 24-bit
  // and grey formats read alpha as 0xFF, A8 reads its colour as white, and I8 reads its one grey
  // byte into all three channels.
  const Case cases[] = {
      {PixelFormat::kA8, {0x80}, 0x80FFFFFFu, 1, true},
      {PixelFormat::kI8, {0x25}, 0xFF252525u, 1, false},
      {PixelFormat::kRGB888, {0x40, 0x20, 0x10}, 0xFF402010u, 3, false},
      {PixelFormat::kBGR888, {0x10, 0x20, 0x40}, 0xFF402010u, 3, false},
      {PixelFormat::kRGBA8888, {0x40, 0x20, 0x10, 0x80}, 0x80402010u, 4, true},
      {PixelFormat::kBGRA8888, {0x10, 0x20, 0x40, 0x80}, 0x80402010u, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(BytesPerPixel(c.format), c.bytes_per_pixel);
    EXPECT_EQ(HasAlpha(c.format), c.alpha);
    auto pixmap = Pixmap::Create(3, 2, c.format);
    pixmap->WritePixel(2, 1, written);
    // Pixel (2, 1) starts 2 * bytes_per_pixel bytes into row 1.
    const uint8_t* stored = pixmap->Row(1) + 2 * c.bytes_per_pixel;
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + c.bytes.size()), c.bytes);
    EXPECT_EQ(pixmap->ReadPixel(2, 1), c.read_back);
    // Pixel (1, 1) was never written, so its zeroed bytes read as black except in A8, whose colour
    // always reads as white. Alpha is masked off because zeroed memory reads as alpha 0 in some
    // formats and 0xFF in others.
    EXPECT_EQ(pixmap->ReadPixel(1, 1) & 0x00FFFFFFu, c.format == PixelFormat::kA8 ? 0xFFFFFFu : 0u)
        << "the neighbour is untouched";
  }
}

TEST(Pixmap, OutOfRangeAccessReadsZeroAndWritesNothing) {
  auto pixmap = Pixmap::Create(2, 2, PixelFormat::kRGBA8888, 1);
  // This includes the extreme pair INT_MIN, INT_MAX. No coordinate in the list may be turned into
  // a byte offset.
  const int outside[][2] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT_MIN, INT_MAX}};
  for (const auto& p : outside) {
    pixmap->WritePixel(p[0], p[1], 0xFFFFFFFFu);
    EXPECT_EQ(pixmap->ReadPixel(p[0], p[1]), 0u);
  }
  // With align 1 the pitch is 2 * 4 = 8, so the two rows are exactly 16 bytes, and all of them
  // must still be zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pixmap->pixels()[i], 0) << "byte " << i;
}

// ---- windows ----

TEST(PixmapWindow, SharesPixelsAndPitchWithItsParent) {
  auto parent = Pixmap::Create(8, 6, PixelFormat::kRGB888);
  auto window = parent->Window(2, 3, 4, 2);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pitch(), parent->pitch());
  EXPECT_EQ(window->format(), parent->format());
  // RGB888 takes 3 bytes per pixel, so a window at (2, 3) begins 6 bytes into the parent's row 3.
  EXPECT_EQ(window->pixels(), parent->Row(3) + 2 * 3);

  // Window coordinates are offsets from (2, 3): window (0, 0) is parent (2, 3), window (3, 1) is
  // parent (5, 4), and parent (4, 4) is window (2, 1).
  window->WritePixel(0, 0, 0xFF112233u);
  window->WritePixel(3, 1, 0xFF445566u);
  EXPECT_EQ(parent->ReadPixel(2, 3), 0xFF112233u);
  EXPECT_EQ(parent->ReadPixel(5, 4), 0xFF445566u);
  parent->WritePixel(4, 4, 0xFF778899u);
  EXPECT_EQ(window->ReadPixel(2, 1), 0xFF778899u);
  // Writes outside the window do not reach the parent's neighbouring pixels.
  window->WritePixel(4, 0, 0xFFFFFFFFu);
  // The window is 4 wide, so its x 4 would have been parent (6, 3). That pixel stays zeroed and
  // reads as opaque black in RGB888.
  EXPECT_EQ(parent->ReadPixel(6, 3), 0xFF000000u);

  // A window into a window addresses the parent's pixels, and outlives both handles.
  auto inner = window->Window(1, 1, 10, 10);
  ASSERT_NE(inner, nullptr);
  // The inner window starts at (1, 1) of the 4 x 2 window, so the requested 10 x 10 is cut to the
  // 3 x 1 that remains.
  EXPECT_EQ(inner->width(), 3);
  EXPECT_EQ(inner->height(), 1);
  parent.reset();
  window.reset();
  // Inner (1, 0) is window (2, 1) and so parent (4, 4). The read still works after both handles
  // are released, so the inner window keeps the pixel storage alive.
  EXPECT_EQ(inner->ReadPixel(1, 0), 0xFF778899u);
}

TEST(PixmapWindow, ClipsToTheParentAndIsNullWhenEmpty) {
  auto parent = Pixmap::Create(8, 6, PixelFormat::kA8);
  for (int y = 0; y < 6; ++y) {
    // Each pixel's alpha is y * 8 + x, which makes every position in the 8 x 6 parent read back
    // differently.
    for (int x = 0; x < 8; ++x) parent->WritePixel(x, y, static_cast<uint32_t>(y * 8 + x) << 24);
  }
  struct Case {
    int x, y, w, h;
    int want_x, want_y, want_w, want_h;  // want_w == 0: Null
  };
  // Worked clips: (-2, -1, 4, 3) keeps x 0..1 and y 0..1, and (6, 4, 5, 5) keeps the 2 x 2 corner.
  // With INT_MIN origins and INT_MAX sizes the far edge lands at -1, so nothing remains. A window
  // starting at the right or bottom edge, or ending exactly at x 0, is empty too.
  const Case cases[] = {
      {2, 1, 3, 2, 2, 1, 3, 2},
      {-2, -1, 4, 3, 0, 0, 2, 2},
      {6, 4, 5, 5, 6, 4, 2, 2},
      {0, 0, INT_MAX, INT_MAX, 0, 0, 8, 6},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0},
      {8, 0, 1, 1, 0, 0, 0, 0},
      {0, 6, 1, 1, 0, 0, 0, 0},
      {3, 3, 0, 2, 0, 0, 0, 0},
      {-5, 0, 5, 1, 0, 0, 0, 0},
      {2, 2, -1, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
    auto window = parent->Window(c.x, c.y, c.w, c.h);
    if (c.want_w == 0) {
      EXPECT_EQ(window, nullptr);
      continue;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), c.want_w);
    EXPECT_EQ(window->height(), c.want_h);
    // Only the two opposite corners are compared, which is enough to pin down both the clipped
    // origin and the clipped size.
    EXPECT_EQ(window->ReadPixel(0, 0), parent->ReadPixel(c.want_x, c.want_y));
    EXPECT_EQ(window->ReadPixel(c.want_w - 1, c.want_h - 1),
              parent->ReadPixel(c.want_x + c.want_w - 1, c.want_y + c.want_h - 1));
  }
}

// ---- conversion ----

TEST(PixmapConvert, EveryPairOfFormatsCarriesThePixel) {
  // 0x80402010 as each source format holds it, then as each target format reads it back:
  // alpha-only keeps the alpha (and reads white), grey the average 0x25, 24-bit drops alpha.
  static constexpr uint32_t kExpected[6][6] = {
      // to: A8,       I8,          RGB888,      BGR888,      RGBA8888,    BGRA8888
      {0x80FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu},  // from A8
      {0xFFFFFFFFu, 0xFF252525u, 0xFF252525u, 0xFF252525u, 0xFF252525u, 0xFF252525u},  // from I8
      {0xFFFFFFFFu, 0xFF252525u, 0xFF402010u, 0xFF402010u, 0xFF402010u,
       0xFF402010u},  // from RGB888
      {0xFFFFFFFFu, 0xFF252525u, 0xFF402010u, 0xFF402010u, 0xFF402010u,
       0xFF402010u},  // from BGR888
      {0x80FFFFFFu, 0xFF252525u, 0xFF402010u, 0xFF402010u, 0x80402010u,
       0x80402010u},  // from RGBA8888
      {0x80FFFFFFu, 0xFF252525u, 0xFF402010u, 0xFF402010u, 0x80402010u,
       0x80402010u},  // from BGRA8888
  };
  for (int from = 0; from < 6; ++from) {
    for (int to = 0; to < 6; ++to) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      auto source = Pixmap::Create(3, 2, kAllFormats[from], 1);
      source->WritePixel(1, 1, 0x80402010u);
      auto converted = source->Convert(kAllFormats[to]);
      ASSERT_NE(converted, nullptr);
      EXPECT_EQ(converted->format(), kAllFormats[to]);
      EXPECT_EQ(converted->width(), 3);
      EXPECT_EQ(converted->height(), 2);
      // The source rows use align 1, yet the converted pitch is a multiple of 4, so Convert
      // chooses its own row alignment.
      EXPECT_EQ(converted->pitch() % 4, 0);
      EXPECT_EQ(converted->ReadPixel(1, 1), kExpected[from][to]);
    }
  }
  // The diagonal of kExpected holds what a format keeps of 0x80402010 when left as it is.
  auto kept = [](PixelFormat format) {
    return kExpected[static_cast<int>(format)][static_cast<int>(format)];
  };
  // Round trips through a richer format come back unchanged.
  const std::pair<PixelFormat, PixelFormat> round_trips[] = {
      {PixelFormat::kRGB888, PixelFormat::kBGR888},
      {PixelFormat::kRGBA8888, PixelFormat::kBGRA8888},
      {PixelFormat::kRGB888, PixelFormat::kRGBA8888},
      {PixelFormat::kI8, PixelFormat::kRGB888},
      {PixelFormat::kA8, PixelFormat::kBGRA8888},
      {PixelFormat::kBGR888, PixelFormat::kRGBA8888},
  };
  // Each pair leaves the first format and comes back, and the result must equal what the first
  // format held to begin with. For example, I8 via RGB888 stays grey 0x25, and A8 via BGRA8888
  // keeps alpha 0x80.
  for (const auto& [format, via] : round_trips) {
    auto source = Pixmap::Create(1, 1, format);
    source->WritePixel(0, 0, 0x80402010u);
    auto back = source->Convert(via)->Convert(format);
    EXPECT_EQ(back->ReadPixel(0, 0), kept(format))
        << static_cast<int>(format) << " via " << static_cast<int>(via);
  }
}

TEST(PixmapConvert, CopiesOnlyTheWindowAndNeverShares) {
  auto parent = Pixmap::Create(6, 4, PixelFormat::kRGBA8888);
  parent->WritePixel(2, 1, 0xFF0000FFu);
  parent->WritePixel(4, 2, 0xFFFF0000u);
  auto window = parent->Window(2, 1, 3, 2);
  // The window starts at (2, 1), so the parent's (2, 1) becomes copy (0, 0) and the parent's (4,
  // 2) becomes copy (2, 1).
  auto copy = window->Convert(PixelFormat::kRGBA8888);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->width(), 3);
  EXPECT_EQ(copy->height(), 2);
  EXPECT_EQ(copy->ReadPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(copy->ReadPixel(2, 1), 0xFFFF0000u);
  // The copy has storage of its own, so writing to it must leave the parent unchanged.
  copy->WritePixel(0, 0, 0u);
  EXPECT_EQ(parent->ReadPixel(2, 1), 0xFF0000FFu);
}

// ---- resizing ----

TEST(PixmapResize, UpscaleKeepsEndpointsAndIsMonotonic) {
  for (PixelFormat format : kAllFormats) {
    SCOPED_TRACE(static_cast<int>(format));
    auto source = Pixmap::Create(2, 1, format);
    // Every byte differs between the two pixels, so each channel either rises or falls across the
    // row in the four-byte formats. Formats that drop channels read equal values on both sides,
    // and those channels must stay constant.
    source->WritePixel(0, 0, 0x14000AC8u);
    source->WritePixel(1, 0, 0xF0C8640Au);
    auto wide = source->Resize(4, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->format(), format);
    EXPECT_EQ(wide->ReadPixel(0, 0), source->ReadPixel(0, 0));
    EXPECT_EQ(wide->ReadPixel(3, 0), source->ReadPixel(1, 0));
    // Shifts 0, 8, 16 and 24 pick out the read value's blue, green, red and alpha bytes.
    for (int shift = 0; shift < 32; shift += 8) {
      const int left = static_cast<int>(source->ReadPixel(0, 0) >> shift & 255);
      const int right = static_cast<int>(source->ReadPixel(1, 0) >> shift & 255);
      int previous = left;
      for (int x = 1; x < 4; ++x) {
        const int value = static_cast<int>(wide->ReadPixel(x, 0) >> shift & 255);
        if (left < right) {
          EXPECT_GE(value, previous) << "channel shift " << shift << " x " << x;
        }
        if (left > right) {
          EXPECT_LE(value, previous) << "channel shift " << shift << " x " << x;
        }
        if (left == right) {
          EXPECT_EQ(value, left);
        }
        previous = value;
      }
      if (left != right) {
        const int inner = static_cast<int>(wide->ReadPixel(1, 0) >> shift & 255);
        // Pixel 1 must differ from pixel 0, which rules out a widening that only repeats each
        // source pixel.
        EXPECT_NE(inner, left) << "interpolated, not repeated";
      }
    }
  }
}

TEST(PixmapResize, OnePixelFillsAnySize) {
  auto dot = Pixmap::Create(1, 1, PixelFormat::kBGRA8888);
  dot->WritePixel(0, 0, 0x7F336699u);
  // One pixel stretched to 5 x 3 must give the same value everywhere, alpha 0x7F included.
  auto filled = dot->Resize(5, 3);
  ASSERT_NE(filled, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(filled->ReadPixel(x, y), 0x7F336699u) << x << ", " << y;
  }
}

TEST(PixmapResize, HalvingAveragesPairsAndReadsOnlyTheWindow) {
  // A 4 x 2 grey window inside a bright frame: halving must average within it and never pull
  // in the frame around it.
  auto parent = Pixmap::Create(8, 6, PixelFormat::kI8);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) parent->WritePixel(x, y, 0xFFFFFFFFu);
  }
  auto window = parent->Window(2, 2, 4, 2);
  const int values[2][4] = {{0, 100, 200, 40}, {20, 120, 220, 60}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x)
      window->WritePixel(x, y, 0xFF000000u | static_cast<uint32_t>(values[y][x]) * 0x010101u);
  }
  auto half = window->Resize(2, 1);
  ASSERT_NE(half, nullptr);
  // Each output pixel averages a 2 x 2 block: (0 + 100 + 20 + 120) / 4 = 60 and (200 + 40 + 220 +
  // 60) / 4 = 130. A value pulled in from the 255 frame would change these.
  EXPECT_EQ(half->ReadPixel(0, 0) & 255, (0 + 100 + 20 + 120) / 4u);
  EXPECT_EQ(half->ReadPixel(1, 0) & 255, (200 + 40 + 220 + 60) / 4u);

  auto same = window->Resize(4, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(same->ReadPixel(x, y), window->ReadPixel(x, y));
  }
  // A zero side and a side past kMaxPixmapSide are refused, just as Create refuses them.
  EXPECT_EQ(window->Resize(0, 3), nullptr);
  EXPECT_EQ(window->Resize(kMaxPixmapSide + 1, 1), nullptr);
}

// ---- masking ----

TEST(PixmapMask, ClearsAlphaExactlyOnTheMaskColour) {
  struct Case {
    PixelFormat format;
    uint8_t red, green, blue;
    uint32_t pixel;
    uint32_t want;
  };
  // The alpha of every pixel is replaced: 0 on an exact colour match and 0xFF otherwise.
  // 0x10000001 differs from black only in blue, and 0x00FF00FE differs from magenta by one in
  // blue, so both come out opaque. The A8 pixel reads as white, so black never matches it.
  const Case cases[] = {
      {PixelFormat::kRGBA8888, 0, 0, 0, 0xC0000000u, 0x00000000u},  // existing alpha overwritten
      {PixelFormat::kRGBA8888, 0, 0, 0, 0x10000001u, 0xFF000001u},
      {PixelFormat::kBGR888, 10, 20, 30, 0xFF0A141Eu, 0x000A141Eu},
      {PixelFormat::kBGR888, 10, 20, 30, 0xFF1E140Au, 0xFF1E140Au},  // same bytes, other order
      {PixelFormat::kBGRA8888, 255, 0, 255, 0x00FF00FEu, 0xFFFF00FEu},
      {PixelFormat::kI8, 0, 0, 0, 0xFF000000u, 0x00000000u},
      {PixelFormat::kI8, 0, 0, 0, 0xFF030303u, 0xFF030303u},
      {PixelFormat::kA8, 0, 0, 0, 0x40000000u, 0xFFFFFFFFu},  // alpha-only reads as white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
    auto source = Pixmap::Create(2, 1, c.format);
    source->WritePixel(0, 0, c.pixel);
    // Grey 0x80 matches none of the mask colours used, so it shows that unmatched pixels come out
    // opaque.
    source->WritePixel(1, 0, 0xFF808080u);
    auto masked = source->Mask(c.red, c.green, c.blue);
    ASSERT_NE(masked, nullptr);
    // The result is RGBA8888 whatever the source format was, because it needs an alpha channel to
    // hold the mask.
    EXPECT_EQ(masked->format(), PixelFormat::kRGBA8888);
    EXPECT_EQ(masked->ReadPixel(0, 0), c.want);
    EXPECT_EQ(masked->ReadPixel(1, 0) >> 24, 255u);
  }
}

}  // namespace
}  // namespace tessel::platform
