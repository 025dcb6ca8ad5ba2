/*
 * Builds small synthetic ARGB images and encodes them byte by byte into BMP, TGA, PNG and JPEG,
 * and also alters encoded files by repeating a JPEG scan or inserting PNG chunks. Generators fill
 * TestImage::argb row by row with one 0xAARRGGBB value per pixel. The encoders write rows in file
 * order themselves: libpng's simplified API for grey-alpha and palette PNGs, its classic write API
 * for packed bit depths, libjpeg for JPEG, and zlib for chunk CRCs and deflated text. Input an
 * encoder cannot represent, and failures reported by these libraries, surface as
 * std::runtime_error.
 */
#include "support/image_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

// jpeglib.h uses FILE and size_t without declaring them, so it must follow <cstdio>.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace tessel::testing {

namespace {

uint8_t Alpha(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }
uint8_t Red(uint32_t argb) { return static_cast<uint8_t>(argb >> 16); }
uint8_t Green(uint32_t argb) { return static_cast<uint8_t>(argb >> 8); }
uint8_t Blue(uint32_t argb) { return static_cast<uint8_t>(argb); }

// Little-endian, as BMP and TGA headers need: 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Low half first, so 32-bit values are little-endian too.
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

TestImage PatternImage(int width, int height, bool alpha) {
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each channel is a different linear function of x and y masked to 0..255, so neighbouring
      // pixels differ in every channel; pixel (0,0) is a 17, r 5, g 90, b 200, and a is 255 when
      // alpha is off.
      const uint32_t a = alpha ? (x * 53 + y * 29 + 17) & 255 : 255;
      const uint32_t r = (x * 37 + y * 11 + 5) & 255;
      const uint32_t g = (x * 7 + y * 61 + 90) & 255;
      const uint32_t b = (x * 101 + y * 3 + 200) & 255;
      image.argb.push_back(a << 24 | r << 16 | g << 8 | b);
    }
  }
  return image;
}

TestImage GreyImage(int width, int height) {
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // All three channels share v and alpha is opaque; pixel (1,0) is 48 in each channel.
      const uint32_t v = (x * 41 + y * 23 + 7) & 255;
      image.argb.push_back(0xFF000000u | v << 16 | v << 8 | v);
    }
  }
  return image;
}

TestImage FlatImage(int width, int height, uint32_t argb) {
  return TestImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb)};
}

TestImage ColourCycleImage(int width, int height, const std::vector<uint32_t>& colours) {
  TestImage image{width, height, {}};
  const size_t count = colours.size();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index mixes x and y so colours do not line up in plain stripes; with three colours,
      // (5,1) gives 15 + 5 + 1 = 21, which is colour 0. colours must not be empty.
      image.argb.push_back(colours[static_cast<size_t>(x * 3 + y * 5 + x / 4) % count]);
    }
  }
  return image;
}

TestImage SparseImage(int width, int height, uint32_t background, uint32_t dot, int spacing) {
  TestImage image = FlatImage(width, height, background);
  // Dots start at (spacing / 3, spacing / 2) and repeat every spacing pixels; spacing 6 puts them
  // at x 2, 8, ... and y 3, 9, ....
  for (int y = spacing / 2; y < height; y += spacing) {
    for (int x = spacing / 3; x < width; x += spacing)
      image.argb[static_cast<size_t>(y) * width + x] = dot;
  }
  return image;
}

TestImage BandedImage(int width, int height) {
  static constexpr uint32_t kBands[] = {0xFF102030u, 0x80FF8000u, 0xFF00C0FFu};
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bands two rows high cycle through three colours, the middle one half transparent.
      uint32_t v = kBands[(y / 2) % 3];
      // Scattered pixels with alpha 0x40 override the band; x * 20 + y is shifted into green and
      // carries into red once it passes 255, and pixel (0,0) is always one of them.
      if ((x * 7 + y * 3) % 11 == 0) v = 0x40000000u | static_cast<uint32_t>(x * 20 + y) << 8;
      image.argb.push_back(v);
    }
  }
  return image;
}

std::vector<uint8_t> EncodeBmp24(const TestImage& image) {
  // Each BMP row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, stored as 16.
  const uint32_t row_bytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row_bytes * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> out = {'B', 'M'};
  // 54 bytes of headers, a 14-byte file header and a 40-byte info header, come before the pixel
  // data.
  Put32(out, 54 + data_size);
  Put32(out, 0);
  Put32(out, 54);  // pixel data offset
  Put32(out, 40);  // info header size
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));  // positive: bottom-up
  Put16(out, 1);                                    // planes
  Put16(out, 24);
  Put32(out, 0);  // uncompressed
  Put32(out, data_size);
  // Horizontal and vertical resolution in pixels per metre, then the palette colour counts, both
  // zero.
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height means bottom-up storage, so the last image row is written first.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      out.insert(out.end(), {Blue(p), Green(p), Red(p)});
    }
    // Zero bytes fill the row out to row_bytes.
    out.resize(out.size() + (row_bytes - static_cast<uint32_t>(image.width) * 3), 0);
  }
  return out;
}

std::vector<uint8_t> EncodeBmp32(const TestImage& image, bool top_down) {
  // At four bytes per pixel every row is already a multiple of 4, so no padding is needed.
  const uint32_t data_size = static_cast<uint32_t>(image.width * image.height) * 4;
  // A 14-byte file header followed by a 108-byte version 4 info header.
  const uint32_t offset = 14 + 108;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, offset + data_size);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 108);  // version 4 info header
  Put32(out, static_cast<uint32_t>(image.width));
  // A negative height marks top-down rows; converted to uint32_t, a height of 3 becomes
  // 0xFFFFFFFD.
  Put32(out, static_cast<uint32_t>(top_down ? -image.height : image.height));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 3);  // bit fields
  Put32(out, data_size);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0x00FF0000u);  // red, green, blue, alpha masks
  Put32(out, 0x0000FF00u);
  Put32(out, 0x000000FFu);
  Put32(out, 0xFF000000u);
  Put32(out, 0x73524742u);              // colour space "sRGB"
  // The 36 bytes of end points and 12 of gamma complete the 108-byte header, so the pixels start
  // exactly at offset.
  out.resize(out.size() + 36 + 12, 0);  // end points and gamma, unused
  for (int row = 0; row < image.height; ++row) {
    const int y = top_down ? row : image.height - 1 - row;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      out.insert(out.end(), {Blue(p), Green(p), Red(p), Alpha(p)});
    }
  }
  return out;
}

std::vector<uint8_t> EncodeTga(const TestImage& image, TgaKind kind, bool rle, bool top_down) {
  const bool grey = kind == TgaKind::kGrey8 || kind == TgaKind::kGreyAlpha16;
  const bool alpha = kind == TgaKind::kRgba32 || kind == TgaKind::kGreyAlpha16;
  const int bytes = kind == TgaKind::kGrey8         ? 1
                    : kind == TgaKind::kGreyAlpha16 ? 2
                    : kind == TgaKind::kRgb24       ? 3
                                                    : 4;
  std::vector<uint8_t> out;
  out.push_back(0);  // no image id
  out.push_back(0);  // no colour map
  // Image type 2 is true colour and 3 is greyscale; adding 8 selects the run-length form, giving
  // 10 or 11.
  out.push_back(static_cast<uint8_t>((grey ? 3 : 2) + (rle ? 8 : 0)));
  out.resize(out.size() + 5, 0);  // colour map: first entry, length, entry size
  Put16(out, 0);                  // x and y origin
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(image.width));
  Put16(out, static_cast<uint32_t>(image.height));
  out.push_back(static_cast<uint8_t>(bytes * 8));
  // Bits 0 to 3 give the alpha bit count, 8 here, and bit 5 marks rows stored from the top.
  out.push_back(static_cast<uint8_t>((alpha ? 8 : 0) | (top_down ? 0x20 : 0)));

  // Pixels in file order, each as its `bytes` stored bytes.
  std::vector<uint8_t> pixels;
  pixels.reserve(image.argb.size() * static_cast<size_t>(bytes));
  for (int row = 0; row < image.height; ++row) {
    const int y = top_down ? row : image.height - 1 - row;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      // Grey kinds store only the red channel, so the image is expected to be grey already.
      if (kind == TgaKind::kGrey8) pixels.push_back(Red(p));
      if (kind == TgaKind::kGreyAlpha16) pixels.insert(pixels.end(), {Red(p), Alpha(p)});
      if (kind == TgaKind::kRgb24) pixels.insert(pixels.end(), {Blue(p), Green(p), Red(p)});
      if (kind == TgaKind::kRgba32)
        pixels.insert(pixels.end(), {Blue(p), Green(p), Red(p), Alpha(p)});
    }
  }
  if (!rle) {
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
  const size_t count = image.argb.size();
  // Returns an iterator to the first stored byte of pixel i.
  const auto pixel = [&](size_t i) { return pixels.begin() + static_cast<ptrdiff_t>(i * bytes); };
  const auto same = [&](size_t i, size_t j) {
    return std::equal(pixel(i), pixel(i + 1), pixel(j));
  };
  // Packets of up to 128 pixels: a run of one repeated pixel, or a stretch of literal pixels.
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && same(i + run, i)) ++run;
    if (run >= 2) {
      // A run packet has the high bit set, the run length minus one in the low seven bits, then
      // one pixel; five equal pixels give 0x84.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), pixel(i), pixel(i + 1));
      i += run;
      continue;
    }
    size_t literal = 1;
    while (i + literal < count && literal < 128 &&
           !(i + literal + 1 < count && same(i + literal, i + literal + 1))) {
      ++literal;
    }
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), pixel(i), pixel(i + literal));
    i += literal;
  }
  return out;
}

namespace {

std::vector<uint8_t> WritePngToMemory(png_image& image, const void* buffer, const void* colormap) {
  png_alloc_size_t size = 0;
  // The first call only measures the encoded size; the second encodes into a buffer of that size,
  // which is then trimmed to the bytes actually written.
  if (!png_image_write_get_memory_size(image, size, 0, buffer, 0, colormap)) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0, colormap)) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePngGreyAlpha(const TestImage& image) {
  png_image png;
  // The simplified API needs the structure zeroed apart from version and the fields set below.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GA;
  std::vector<uint8_t> samples;
  // Two bytes per pixel: grey taken from the red channel, then alpha.
  for (uint32_t p : image.argb) samples.insert(samples.end(), {Red(p), Alpha(p)});
  return WritePngToMemory(png, samples.data(), nullptr);
}

std::vector<uint8_t> EncodePngPalette(const TestImage& image) {
  std::map<uint32_t, uint8_t> index_of;
  std::vector<uint8_t> colormap, indices;
  for (uint32_t p : image.argb) {
    // The palette is keyed by RGB with alpha dropped, and indices are given in the order colours
    // first appear; more than 256 distinct colours is refused below.
    const uint32_t rgb = p & 0xFFFFFFu;
    auto [it, added] = index_of.emplace(rgb, static_cast<uint8_t>(index_of.size()));
    if (added) colormap.insert(colormap.end(), {Red(p), Green(p), Blue(p)});
    indices.push_back(it->second);
  }
  if (index_of.size() > 256) throw std::runtime_error("palette image needs at most 256 colours");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = static_cast<png_uint_32>(index_of.size());
  return WritePngToMemory(png, indices.data(), colormap.data());
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, size_t length) {
  // The io pointer is the output vector passed to png_set_write_fn.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Every libpng call that can fail is made here: an error longjmps back to the setjmp, and this
// frame holds nothing that would need destroying.
bool WritePackedPng(png_structp png, png_infop info, std::vector<uint8_t>* out, png_uint_32 width,
                    png_uint_32 height, int bit_depth, int colour_type, const png_color* palette,
                    int palette_size, png_bytepp rows) {
  // setjmp returns nonzero when a libpng error longjmps back here, which is reported as false.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette_size > 0) png_set_PLTE(png, info, palette, palette_size);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePngPacked(const TestImage& image, PngPacking packing, int bit_depth) {
  if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4 && bit_depth != 8) {
    throw std::runtime_error("PNG bit depth must be 1, 2, 4 or 8");
  }
  // For bit depth 2, top is 3, so samples run from 0 to 3.
  const uint32_t top = (1u << bit_depth) - 1;  // the largest sample
  std::map<uint32_t, uint32_t> index_of;
  std::vector<png_color> palette;
  const auto sample = [&](uint32_t p) -> uint32_t {
    if (Alpha(p) != 255) throw std::runtime_error("packed PNG fixtures are opaque");
    if (packing == PngPacking::kPalette) {
      // Palette indices follow first appearance; a colour whose index exceeds top cannot be stored
      // at this depth and is refused.
      auto [it, added] = index_of.emplace(p, static_cast<uint32_t>(index_of.size()));
      if (added) palette.push_back({Red(p), Green(p), Blue(p)});
      if (it->second > top) throw std::runtime_error("too many colours for the bit depth");
      return it->second;
    }
    const uint32_t level = Red(p);
    // The level is scaled to the depth and must map back exactly: at depth 2, level 170 gives 2,
    // and 2 * 255 / 3 = 170 passes, while level 100 gives 1, maps back to 85 and throws.
    const uint32_t value = level * top / 255;
    if (Green(p) != level || Blue(p) != level || value * 255 / top != level) {
      throw std::runtime_error("grey level not exact at this bit depth");
    }
    return value;
  };
  // Samples packed from the high bits of each byte down, every row starting on a fresh byte.
  const size_t row_bytes = (static_cast<size_t>(image.width) * bit_depth + 7) / 8;
  std::vector<uint8_t> packed(row_bytes * static_cast<size_t>(image.height), 0);
  std::vector<png_bytep> rows;
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = packed.data() + row_bytes * static_cast<size_t>(y);
    rows.push_back(row);
    for (int x = 0; x < image.width; ++x) {
      const size_t bit = static_cast<size_t>(x) * bit_depth;
      // Pixel 1 at depth 2 starts at bit 2 and is shifted by 8 - 2 - 2 = 4 into the byte's
      // second-highest pair of bits.
      row[bit / 8] |= static_cast<uint8_t>(sample(image.At(x, y)) << (8 - bit_depth - bit % 8));
    }
  }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // An info structure is created only when the write structure was.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> out;
  const bool written =
      info != nullptr &&
      WritePackedPng(png, info, &out, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), bit_depth,
                     packing == PngPacking::kPalette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
                     palette.data(), static_cast<int>(palette.size()), rows.data());
  // Both structures are destroyed whether or not writing succeeded, before any throw.
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("libpng could not write the packed PNG");
  return out;
}

std::vector<uint8_t> EncodeJpeg(const TestImage& image, bool grey, int quality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and grows it as needed; it is freed with free once copied
  // below.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE restricts the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  while (info.next_scanline < info.image_height) {
    row.clear();
    for (int x = 0; x < image.width; ++x) {
      // next_scanline is the row libjpeg expects next, so rows go in order from the top.
      const uint32_t p = image.At(x, static_cast<int>(info.next_scanline));
      if (grey) {
        // Grey output takes the red channel.
        row.push_back(Red(p));
      } else {
        row.insert(row.end(), {Red(p), Green(p), Blue(p)});
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> RepeatLastJpegScan(const std::vector<uint8_t>& jpeg, int copies) {
  // Entropy-coded data stuffs a zero after every 0xFF, so the last FF DA is the last scan's
  // header; the scan runs from there to the end marker.
  size_t sos = jpeg.size();
  // Searching backward from the second-to-last byte finds the last FF DA.
  for (size_t i = jpeg.size() - 1; i-- > 0;) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  }
  // The file is expected to end with the FF D9 end marker, which the next check confirms.
  const size_t eoi = jpeg.size() - 2;
  if (sos >= eoi || jpeg[eoi] != 0xFF || jpeg[eoi + 1] != 0xD9) {
    throw std::runtime_error("RepeatLastJpegScan: no scan before the end marker");
  }
  // Everything before the end marker is kept, copies more copies of the last scan are appended,
  // then the end marker; copies 2 makes that scan appear three times.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(eoi));
  for (int i = 0; i < copies; ++i) {
    out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(sos),
               jpeg.begin() + static_cast<ptrdiff_t>(eoi));
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

std::vector<uint8_t> InsertPngChunks(const std::vector<uint8_t>& png, const std::string& type,
                                     const std::vector<uint8_t>& data, int copies) {
  // 33 bytes are the 8-byte signature plus IHDR: 4 length, 4 type, 13 data and 4 CRC bytes.
  if (type.size() != 4 || png.size() < 33) throw std::runtime_error("InsertPngChunks");
  std::vector<uint8_t> chunk;
  auto put_be32 = [&chunk](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(v >> shift));
  };
  put_be32(static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length field.
  put_be32(static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
  std::vector<uint8_t> out(png.begin(), png.begin() + 33);  // signature and IHDR
  // All copies go right after IHDR, ahead of every other chunk.
  for (int i = 0; i < copies; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

std::vector<uint8_t> CompressedTextChunk(size_t text_size) {
  // A text of spaces deflates to very few bytes even when text_size is large.
  const std::vector<uint8_t> text(text_size, ' ');
  uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, text.data(), static_cast<uLong>(text.size()), 9) !=
      Z_OK) {
    throw std::runtime_error("CompressedTextChunk: deflate failed");
  }
  // The body is the keyword, its null terminator, and compression method 0, followed by the
  // deflated text.
  std::vector<uint8_t> body = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, method
  body.insert(body.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packed_size));
  return body;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tessel::testing
