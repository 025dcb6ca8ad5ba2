#include "platform/pixmap.h"

#include <algorithm>
#include <cmath>

namespace tessel::platform {

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kA8:
    case PixelFormat::kI8:
      return 1;
    case PixelFormat::kRGB888:
    case PixelFormat::kBGR888:
      return 3;
    case PixelFormat::kRGBA8888:
    case PixelFormat::kBGRA8888:
      return 4;
  }
  return 4;
}

bool HasAlpha(PixelFormat format) {
  return format == PixelFormat::kA8 || format == PixelFormat::kRGBA8888 ||
         format == PixelFormat::kBGRA8888;
}

namespace {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// One pixel in any format to 0xAARRGGBB. Intensity is grey and opaque; alpha-only is white.
uint32_t LoadPixel(const uint8_t* p, PixelFormat format) {
  switch (format) {
    case PixelFormat::kA8:
      return Argb(p[0], 255, 255, 255);
    case PixelFormat::kI8:
      return Argb(255, p[0], p[0], p[0]);
    case PixelFormat::kRGB888:
      return Argb(255, p[0], p[1], p[2]);
    case PixelFormat::kBGR888:
      return Argb(255, p[2], p[1], p[0]);
    case PixelFormat::kRGBA8888:
      return Argb(p[3], p[0], p[1], p[2]);
    case PixelFormat::kBGRA8888:
      return Argb(p[3], p[2], p[1], p[0]);
  }
  return 0;
}

// 0xAARRGGBB into one pixel. Formats without a channel drop it: alpha-only keeps just the alpha,
// intensity keeps the truncated average of red, green and blue, 24-bit formats drop the alpha.
void StorePixel(uint8_t* p, PixelFormat format, uint32_t argb) {
  const uint8_t a = static_cast<uint8_t>(argb >> 24);
  const uint8_t r = static_cast<uint8_t>(argb >> 16);
  const uint8_t g = static_cast<uint8_t>(argb >> 8);
  const uint8_t b = static_cast<uint8_t>(argb);
  switch (format) {
    case PixelFormat::kA8:
      p[0] = a;
      break;
    case PixelFormat::kI8:
      p[0] = static_cast<uint8_t>((r + g + b) / 3);
      break;
    case PixelFormat::kRGB888:
      p[0] = r, p[1] = g, p[2] = b;
      break;
    case PixelFormat::kBGR888:
      p[0] = b, p[1] = g, p[2] = r;
      break;
    case PixelFormat::kRGBA8888:
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
      break;
    case PixelFormat::kBGRA8888:
      p[0] = b, p[1] = g, p[2] = r, p[3] = a;
      break;
  }
}

}  // namespace

// ---- creation and pixel access ----

std::shared_ptr<Pixmap> Pixmap::Create(int width, int height, PixelFormat format, int row_align) {
  if (width < 1 || height < 1 || width > kMaxPixmapSide || height > kMaxPixmapSide) return nullptr;
  if (int64_t{width} * height > kMaxPixmapPixels) return nullptr;
  // Alignments beyond a page are no use to anyone and would only inflate the pitch.
  if (row_align < 1 || row_align > 4096) return nullptr;

  const int64_t row_bytes = int64_t{width} * BytesPerPixel(format);
  const int64_t pitch = (row_bytes + row_align - 1) / row_align * row_align;

  std::shared_ptr<Pixmap> pixmap(new Pixmap());
  pixmap->width_ = width;
  pixmap->height_ = height;
  pixmap->pitch_ = static_cast<int>(pitch);
  pixmap->format_ = format;
  pixmap->storage_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(pitch * height));
  pixmap->pixels_ = pixmap->storage_->data();
  return pixmap;
}

uint32_t Pixmap::ReadPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return LoadPixel(Row(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel(format_), format_);
}

void Pixmap::WritePixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  StorePixel(Row(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel(format_), format_, argb);
}

// ---- windows ----

std::shared_ptr<Pixmap> Pixmap::Window(int x, int y, int w, int h) {
  // Clip in 64 bits so that huge or negative rectangles cannot overflow.
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, width_);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + h, height_);
  if (x1 <= x0 || y1 <= y0) return nullptr;

  std::shared_ptr<Pixmap> window(new Pixmap());
  window->width_ = static_cast<int>(x1 - x0);
  window->height_ = static_cast<int>(y1 - y0);
  window->pitch_ = pitch_;
  window->format_ = format_;
  window->storage_ = storage_;
  window->pixels_ = Row(static_cast<int>(y0)) + x0 * BytesPerPixel(format_);
  return window;
}

// ---- conversion, resizing, masking ----

std::shared_ptr<Pixmap> Pixmap::Convert(PixelFormat format) const {
  std::shared_ptr<Pixmap> out = Create(width_, height_, format, 4);
  if (!out) return nullptr;
  const int src_bpp = BytesPerPixel(format_);
  const int dst_bpp = BytesPerPixel(format);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = Row(y);
    uint8_t* dst = out->Row(y);
    for (int x = 0; x < width_; ++x, src += src_bpp, dst += dst_bpp) {
      StorePixel(dst, format, LoadPixel(src, format_));
    }
  }
  return out;
}

namespace {

// Where output pixel `i` samples the source along one axis: the two neighbouring source pixels
// and the weight of the second. Pixel centres line up, so the outermost output pixels sit on
// the outermost source pixels and an upscale never overshoots the edge.
struct Tap {
  int first;
  int second;
  float weight;
};

std::vector<Tap> Taps(int src_size, int dst_size) {
  std::vector<Tap> taps(static_cast<size_t>(dst_size));
  const double scale = static_cast<double>(src_size) / dst_size;
  for (int i = 0; i < dst_size; ++i) {
    double pos = (i + 0.5) * scale - 0.5;
    pos = std::clamp(pos, 0.0, static_cast<double>(src_size - 1));
    const int first = static_cast<int>(pos);
    const int second = std::min(first + 1, src_size - 1);
    taps[static_cast<size_t>(i)] = {first, second, static_cast<float>(pos - first)};
  }
  return taps;
}

}  // namespace

std::shared_ptr<Pixmap> Pixmap::Resize(int width, int height) const {
  std::shared_ptr<Pixmap> out = Create(width, height, format_, 4);
  if (!out) return nullptr;
  const std::vector<Tap> xs = Taps(width_, width);
  const std::vector<Tap> ys = Taps(height_, height);
  // Every format stores whole bytes per channel, so each byte is interpolated on its own.
  const int bpp = BytesPerPixel(format_);
  for (int y = 0; y < height; ++y) {
    const Tap& ty = ys[static_cast<size_t>(y)];
    const uint8_t* row0 = Row(ty.first);
    const uint8_t* row1 = Row(ty.second);
    uint8_t* dst = out->Row(y);
    for (int x = 0; x < width; ++x) {
      const Tap& tx = xs[static_cast<size_t>(x)];
      const uint8_t* p00 = row0 + tx.first * bpp;
      const uint8_t* p01 = row0 + tx.second * bpp;
      const uint8_t* p10 = row1 + tx.first * bpp;
      const uint8_t* p11 = row1 + tx.second * bpp;
      for (int c = 0; c < bpp; ++c) {
        const float top = p00[c] + (p01[c] - p00[c]) * tx.weight;
        const float bottom = p10[c] + (p11[c] - p10[c]) * tx.weight;
        const float value = top + (bottom - top) * ty.weight;
        *dst++ = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
      }
    }
  }
  return out;
}

std::shared_ptr<Pixmap> Pixmap::Mask(uint8_t red, uint8_t green, uint8_t blue) const {
  std::shared_ptr<Pixmap> out = Create(width_, height_, PixelFormat::kRGBA8888, 4);
  if (!out) return nullptr;
  const uint32_t key = Argb(0, red, green, blue);
  const int bpp = BytesPerPixel(format_);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = Row(y);
    uint8_t* dst = out->Row(y);
    for (int x = 0; x < width_; ++x, src += bpp, dst += 4) {
      const uint32_t rgb = LoadPixel(src, format_) & 0x00FFFFFFu;
      StorePixel(dst, PixelFormat::kRGBA8888, rgb | (rgb == key ? 0u : 0xFF000000u));
    }
  }
  return out;
}

}  // namespace tessel::platform
