/*
 * Builds synthetic ARGB test images and encodes them in memory as BMP, TGA, PNG or JPEG byte
 * streams, with helpers to read and write files. The generators push pixels row by row, y outer
 * and x inner, into a TestImage. The encoders read those pixels back through image.At and the
 * channel extractors, writing little-endian header fields with Put16 and Put32. PNG output goes
 * through libpng's simplified API and JPEG through libjpeg with a memory destination. Failures are
 * reported with std::runtime_error.
 */
#include "image_fixtures.h"

#include <png.h>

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

// Each extractor shifts and keeps the low byte, so 0x80FF8000 gives alpha 0x80, red 0xFF, green
// 0x80 and blue 0x00.
uint8_t Alpha(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }
uint8_t Red(uint32_t argb) { return static_cast<uint8_t>(argb >> 16); }
uint8_t Green(uint32_t argb) { return static_cast<uint8_t>(argb >> 8); }
uint8_t Blue(uint32_t argb) { return static_cast<uint8_t>(argb); }

// Writes the low byte first, the little-endian order used by BMP and TGA headers; only the low 16
// bits of v are kept.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the low half, then the high half, so 0x00FF0000 comes out as 00 00 FF 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

TestImage PatternImage(int width, int height, bool alpha) {
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each channel is a different linear function of x and y masked to 0..255, so neighbours
      // rarely match; at x=1, y=0 this gives a=70, r=42, g=97, b=45.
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
      // Red, green and blue all get the same value, so grey encoders can read red alone; pixel
      // (0,0) is 0xFF070707.
      const uint32_t v = (x * 41 + y * 23 + 7) & 255;
      image.argb.push_back(0xFF000000u | v << 16 | v << 8 | v);
    }
  }
  return image;
}

TestImage FlatImage(int width, int height, uint32_t argb) {
  // Casting to size_t before multiplying keeps the pixel count out of int arithmetic.
  return TestImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb)};
}

TestImage BandedImage(int width, int height) {
  static constexpr uint32_t kBands[] = {0xFF102030u, 0x80FF8000u, 0xFF00C0FFu};
  TestImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bands two rows tall cycle through three colours and give long runs of equal pixels.
      uint32_t v = kBands[(y / 2) % 3];
      // Some pixels are overridden: (0,0) becomes 0x40000000 and (11,0) becomes 0x4000DC00.
      if ((x * 7 + y * 3) % 11 == 0) v = 0x40000000u | static_cast<uint32_t>(x * 20 + y) << 8;
      image.argb.push_back(v);
    }
  }
  return image;
}

std::vector<uint8_t> EncodeBmp24(const TestImage& image) {
  // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, rounded up to 16.
  const uint32_t row_bytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row_bytes * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> out = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header.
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
  // Resolution in pixels per metre, followed by zero palette counts.
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // Rows are written last row first to match the positive height, each pixel as blue, green, red,
  // then its padding.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      out.insert(out.end(), {Blue(p), Green(p), Red(p)});
    }
    out.resize(out.size() + (row_bytes - static_cast<uint32_t>(image.width) * 3), 0);
  }
  return out;
}

std::vector<uint8_t> EncodeBmp32(const TestImage& image, bool top_down) {
  // Four bytes per pixel keeps every row a multiple of 4, so no padding is needed.
  const uint32_t data_size = static_cast<uint32_t>(image.width * image.height) * 4;
  // The 14-byte file header plus the 108-byte version 4 info header.
  const uint32_t offset = 14 + 108;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, offset + data_size);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 108);  // version 4 info header
  Put32(out, static_cast<uint32_t>(image.width));
  // A negative height marks top-down rows and is stored as its two's complement.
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
  // 40 base bytes, 16 of masks and 4 of colour space plus these 48 make up the 108-byte header.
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
  // Bytes per stored pixel; any other kind falls through to 4.
  const int bytes = kind == TgaKind::kGrey8         ? 1
                    : kind == TgaKind::kGreyAlpha16 ? 2
                    : kind == TgaKind::kRgb24       ? 3
                                                    : 4;
  std::vector<uint8_t> out;
  out.push_back(0);  // no image id
  out.push_back(0);  // no colour map
  // Image type 2 is truecolour and 3 is greyscale; adding 8 selects RLE.
  out.push_back(static_cast<uint8_t>((grey ? 3 : 2) + (rle ? 8 : 0)));
  out.resize(out.size() + 5, 0);  // colour map specification
  Put16(out, 0);                  // x and y origin
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(image.width));
  Put16(out, static_cast<uint32_t>(image.height));
  out.push_back(static_cast<uint8_t>(bytes * 8));
  // The descriptor holds the alpha bit count, and bit 0x20 marks a top-left origin.
  out.push_back(static_cast<uint8_t>((alpha ? 8 : 0) | (top_down ? 0x20 : 0)));

  // Pixels in file order, each as its stored bytes.
  std::vector<std::vector<uint8_t>> pixels;
  for (int row = 0; row < image.height; ++row) {
    const int y = top_down ? row : image.height - 1 - row;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      // Grey kinds store only the red byte.
      if (kind == TgaKind::kGrey8) pixels.push_back({Red(p)});
      if (kind == TgaKind::kGreyAlpha16) pixels.push_back({Red(p), Alpha(p)});
      if (kind == TgaKind::kRgb24) pixels.push_back({Blue(p), Green(p), Red(p)});
      if (kind == TgaKind::kRgba32) pixels.push_back({Blue(p), Green(p), Red(p), Alpha(p)});
    }
  }
  if (!rle) {
    for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // Packets of up to 128 pixels: a run of one repeated pixel, or a stretch of literal pixels.
  size_t i = 0;
  while (i < pixels.size()) {
    // Runs stop at 128 because the packet header holds count minus one in 7 bits.
    size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    // A run packet sets the high bit and stores one pixel, so five equal pixels give header 0x84.
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), pixels[i].begin(), pixels[i].end());
      i += run;
      continue;
    }
    size_t count = 1;
    // A literal stretch stops just before a pixel that equals its successor, leaving that pair to
    // start a run packet.
    while (i + count < pixels.size() && count < 128 &&
           !(i + count + 1 < pixels.size() && pixels[i + count] == pixels[i + count + 1])) {
      ++count;
    }
    // A literal header is count minus one without the high bit, followed by every pixel.
    out.push_back(static_cast<uint8_t>(count - 1));
    for (size_t k = 0; k < count; ++k)
      out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
    i += count;
  }
  return out;
}

namespace {

std::vector<uint8_t> WritePngToMemory(png_image& image, const void* buffer, const void* colormap) {
  png_alloc_size_t size = 0;
  // A first call only measures the encoded size and a second writes into the sized buffer; row
  // stride 0 means packed rows.
  if (!png_image_write_get_memory_size(image, size, 0, buffer, 0, colormap)) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0, colormap)) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  // The write updates size to the bytes actually used.
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePngGreyAlpha(const TestImage& image) {
  png_image png;
  // The simplified API expects a zeroed png_image with its version set.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GA;
  std::vector<uint8_t> samples;
  // Grey comes from the red channel, paired with alpha.
  for (uint32_t p : image.argb) samples.insert(samples.end(), {Red(p), Alpha(p)});
  return WritePngToMemory(png, samples.data(), nullptr);
}

std::vector<uint8_t> EncodePngPalette(const TestImage& image) {
  std::map<uint32_t, uint8_t> index_of;
  std::vector<uint8_t> colormap, indices;
  for (uint32_t p : image.argb) {
    const uint32_t rgb = p & 0xFFFFFFu;
    // Indices follow first appearance, taken from the map size before insertion; alpha is dropped
    // from the key.
    auto [it, added] = index_of.emplace(rgb, static_cast<uint8_t>(index_of.size()));
    if (added) colormap.insert(colormap.end(), {Red(p), Green(p), Blue(p)});
    indices.push_back(it->second);
  }
  // Checked after the loop: a 257th colour's index has wrapped in the uint8_t cast, but the throw
  // stops it from being encoded.
  if (index_of.size() > 256) throw std::runtime_error("palette image needs at most 256 colours");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  // The entry count must match the 3-byte RGB entries in colormap.
  png.colormap_entries = static_cast<png_uint_32>(index_of.size());
  return WritePngToMemory(png, indices.data(), colormap.data());
}

std::vector<uint8_t> EncodeJpeg(const TestImage& image, bool grey, int quality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // libjpeg's standard error manager exits the process on a fatal error instead of returning.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows buffer and stores its length in size, which the final copy and
  // free rely on.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must come after that field is set.
  jpeg_set_defaults(&info);
  // TRUE forces baseline-compatible quantisation tables.
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  // next_scanline advances with each written row and also selects the source row.
  while (info.next_scanline < info.image_height) {
    row.clear();
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, static_cast<int>(info.next_scanline));
      if (grey) {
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
  // The output is copied into a vector before the libjpeg buffer is freed.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector without an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream state after writing also reflects a failure to open the file.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tessel::testing
