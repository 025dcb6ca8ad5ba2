// Pixmaps: images in memory, their decoders, and the operations textures need.
//
// A pixmap has a width, a height, a pitch in bytes, a pixel format and its pixels. A window made by
// Window() shares the pixels of the pixmap it looks into and keeps its pitch, so writing through
// either is seen by both.
//
// Decoding never trusts the file: a missing, empty, truncated or corrupt image, or a header that
// claims more pixels than the file can hold, gives Null and one debug-log line. PNG is read with
// libpng, JPEG with libjpeg, BMP and TGA with stb_image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel::platform {

enum class PixelFormat {
  kA8,        // 8-bit alpha
  kI8,        // 8-bit intensity (grey)
  kRGB888,    // 24-bit, bytes R, G, B
  kBGR888,    // 24-bit, bytes B, G, R
  kRGBA8888,  // 32-bit, bytes R, G, B, A
  kBGRA8888,  // 32-bit, bytes B, G, R, A
};

int BytesPerPixel(PixelFormat format);
bool HasAlpha(PixelFormat format);  // kA8, kRGBA8888, kBGRA8888

// The largest side and pixel count a decoder accepts.
inline constexpr int kMaxPixmapSide = 16384;
inline constexpr int64_t kMaxPixmapPixels = int64_t{1} << 26;

class Pixmap {
 public:
  // A blank (zeroed) pixmap; rows are padded to a multiple of `row_align` bytes. Null for sizes
  // below 1 or above the limits.
  static std::shared_ptr<Pixmap> Create(int width, int height, PixelFormat format, int row_align = 4);

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  PixelFormat format() const { return format_; }
  uint8_t* pixels() { return pixels_; }
  const uint8_t* pixels() const { return pixels_; }
  uint8_t* Row(int y) { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
  const uint8_t* Row(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }

  // Pixel as 0xAARRGGBB whatever the format (intensity spreads to r, g, b with alpha 255; alpha-only
  // gives white with that alpha). Out-of-range coordinates read 0 and write nothing.
  uint32_t ReadPixel(int x, int y) const;
  void WritePixel(int x, int y, uint32_t argb);

  // A view of the rectangle (x, y, w, h) sharing these pixels and this pitch; the rectangle is
  // clipped to the pixmap, and Null is returned when nothing of it lies inside.
  std::shared_ptr<Pixmap> Window(int x, int y, int w, int h);

  // A new pixmap in `format` (always a copy, rows aligned to 4 bytes).
  std::shared_ptr<Pixmap> Convert(PixelFormat format) const;

  // A new pixmap of the given size, resampled bilinearly (pixel centres aligned), same format.
  std::shared_ptr<Pixmap> Resize(int width, int height) const;

  // A new 32-bit RGBA pixmap: alpha 0 where red, green and blue equal the mask colour, 255 elsewhere.
  std::shared_ptr<Pixmap> Mask(uint8_t red, uint8_t green, uint8_t blue) const;

 private:
  Pixmap() = default;
  int width_ = 0, height_ = 0, pitch_ = 0;
  PixelFormat format_ = PixelFormat::kRGBA8888;
  std::shared_ptr<std::vector<uint8_t>> storage_;  // shared with windows
  uint8_t* pixels_ = nullptr;
};

// Decodes a PNG, JPEG, BMP or TGA file (chosen by content, not by name). Grey images give kI8,
// grey with alpha and colour with alpha give kRGBA8888, colour without alpha kRGB888.
std::shared_ptr<Pixmap> LoadPixmap(const std::string& path);
std::shared_ptr<Pixmap> DecodePixmap(const uint8_t* data, size_t size, const std::string& name_for_log);

// Encodes a pixmap as PNG (used for screenshots and test fixtures); false on failure.
bool SavePixmapPNG(const Pixmap& pixmap, const std::string& path);

}  // namespace tessel::platform
