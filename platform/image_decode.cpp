// Image files to pixmaps and back.
//
// [SECTION] size checks shared by every decoder
// [SECTION] PNG (libpng, simplified API)
// [SECTION] BMP and TGA (stb_image)
// [SECTION] choosing a decoder, loading, saving
#include <png.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/image_decode_local.h"
#include "platform/pixmap.h"

// stb_image is compiled here, and only here, with just the two formats we hand to it. Its
// functions are static so they cannot clash with another copy linked into a program.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == tessel::platform::kMaxPixmapSide);

namespace tessel::platform {

// ---- [SECTION] size checks shared by every decoder ----

namespace image_detail {

std::string CheckClaimedSize(int64_t width, int64_t height, int channels, size_t file_size) {
  if (width < 1 || height < 1) return "no pixels";
  if (width > kMaxPixmapSide || height > kMaxPixmapSide || width * height > kMaxPixmapPixels) {
    return "image of " + std::to_string(width) + " x " + std::to_string(height) +
           " is larger than a pixmap may be";
  }
  const int64_t decoded = width * height * channels;
  const int64_t plausible = kMaxExpansion * static_cast<int64_t>(file_size) + kExpansionAllowance;
  if (decoded > plausible) {
    return "header claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the file can hold";
  }
  return {};
}

}  // namespace image_detail

namespace {

using image_detail::CheckClaimedSize;

// ---- [SECTION] PNG (libpng, simplified API) ----

// libpng's simplified reader stops once it has the pixels and never looks at the closing chunk,
// so a file cut off after its image data would pass. Walking the chunk lengths up to a whole
// IEND catches that, without trusting any length to stay inside the buffer.
bool PngChunksComplete(const uint8_t* data, size_t size) {
  size_t pos = 8;
  while (size - pos >= 12) {
    const size_t length = size_t{data[pos]} << 24 | size_t{data[pos + 1]} << 16 |
                          size_t{data[pos + 2]} << 8 | size_t{data[pos + 3]};
    if (size - pos - 12 < length) return false;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
    pos += 12 + length;
  }
  return false;
}

// The simplified API reports failure through return values, so no setjmp is needed here.
std::shared_ptr<Pixmap> DecodePng(const uint8_t* data, size_t size, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  struct Release {
    png_image* image;
    ~Release() { png_image_free(image); }  // harmless once libpng has freed it itself
  } release{&image};

  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = image.message;
    return nullptr;
  }
  if (!PngChunksComplete(data, size)) {
    error = "truncated: the file ends inside a chunk or before IEND";
    return nullptr;
  }
  // Palettes are expanded; grey with alpha has no pixmap format of its own and becomes RGBA.
  PixelFormat format = PixelFormat::kI8;
  png_uint_32 wanted = PNG_FORMAT_GRAY;
  if (image.format & PNG_FORMAT_FLAG_ALPHA) {
    format = PixelFormat::kRGBA8888;
    wanted = PNG_FORMAT_RGBA;
  } else if (image.format & PNG_FORMAT_FLAG_COLOR) {
    format = PixelFormat::kRGB888;
    wanted = PNG_FORMAT_RGB;
  }
  error = CheckClaimedSize(image.width, image.height, BytesPerPixel(format), size);
  if (!error.empty()) return nullptr;

  std::shared_ptr<Pixmap> pixmap =
      Pixmap::Create(static_cast<int>(image.width), static_cast<int>(image.height), format);
  if (!pixmap) {
    error = "cannot allocate the pixmap";
    return nullptr;
  }
  image.format = wanted;
  // 16-bit files without colour-space chunks are nearly always plain sRGB, like 8-bit ones.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!png_image_finish_read(&image, nullptr, pixmap->pixels(), pixmap->pitch(), nullptr)) {
    error = image.message;
    return nullptr;
  }
  return pixmap;
}

// ---- [SECTION] BMP and TGA (stb_image) ----

// Feeds stb_image from memory through its callback interface. From memory directly, stb reads
// zeros past the end without saying so, and a cut-off file would come back as a whole image with
// a black (or uninitialised) tail. Through the callbacks we see every request for bytes the file
// does not have.
//
// stb asks for bytes two ways: refilling its own small buffer (always the same destination, the
// first one it ever reads into), where a short read at the end is normal and only a request with
// nothing left means it needs data past the end; and reading a span straight into the image,
// where any short read means the span is incomplete.
struct StbReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  const char* refill_buffer = nullptr;
  bool overrun = false;

  static int Read(void* user, char* dst, int n) {
    auto* reader = static_cast<StbReader*>(user);
    if (reader->refill_buffer == nullptr) reader->refill_buffer = dst;
    const size_t left = reader->size - reader->pos;
    const size_t take = std::min(left, static_cast<size_t>(std::max(n, 0)));
    const bool short_read =
        dst == reader->refill_buffer ? left == 0 : take < static_cast<size_t>(n);
    if (short_read) reader->overrun = true;
    if (take > 0) std::memcpy(dst, reader->data + reader->pos, take);
    reader->pos += take;
    return static_cast<int>(take);
  }

  static void Skip(void* user, int n) {
    auto* reader = static_cast<StbReader*>(user);
    const size_t left = reader->size - reader->pos;
    if (n < 0) {
      reader->pos -= std::min(reader->pos, static_cast<size_t>(-static_cast<int64_t>(n)));
    } else if (static_cast<size_t>(n) > left) {
      reader->pos = reader->size;
      reader->overrun = true;
    } else {
      reader->pos += static_cast<size_t>(n);
    }
  }

  static int AtEnd(void* user) {
    auto* reader = static_cast<StbReader*>(user);
    return reader->pos >= reader->size ? 1 : 0;
  }
};

std::shared_ptr<Pixmap> DecodeWithStb(const uint8_t* data, size_t size, std::string& error) {
  if (size > static_cast<size_t>(INT_MAX)) {
    error = "file too large";
    return nullptr;
  }
  const int length = static_cast<int>(size);
  // The header alone, from memory: the size is checked before stb allocates anything.
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    error = bmp ? std::string("bad BMP header: ") + stbi_failure_reason()
                : "not a PNG, JPEG, BMP or TGA image";
    return nullptr;
  }
  // stb reports a top-down BMP's height as negative.
  const int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
  if (channels < 1 || channels > 4) {
    error = "unsupported number of channels";
    return nullptr;
  }
  error = CheckClaimedSize(width, rows, channels, size);
  if (!error.empty()) return nullptr;

  StbReader reader{data, size};
  const stbi_io_callbacks callbacks = {&StbReader::Read, &StbReader::Skip, &StbReader::AtEnd};
  int got_width = 0, got_height = 0, got_channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_callbacks(&callbacks, &reader, &got_width, &got_height, &got_channels, 0),
      stbi_image_free);
  if (reader.overrun) {
    error = "truncated: the pixel data ends early";
    return nullptr;
  }
  if (!decoded) {
    error = stbi_failure_reason();
    return nullptr;
  }
  if (got_width != width || got_height != rows || got_channels != channels) {
    error = "header and pixel data disagree";
    return nullptr;
  }

  // Grey with alpha has no pixmap format of its own and becomes RGBA.
  static constexpr PixelFormat kFormats[] = {PixelFormat::kI8, PixelFormat::kRGBA8888,
                                             PixelFormat::kRGB888, PixelFormat::kRGBA8888};
  const PixelFormat format = kFormats[channels - 1];
  std::shared_ptr<Pixmap> pixmap = Pixmap::Create(width, static_cast<int>(rows), format);
  if (!pixmap) {
    error = "cannot allocate the pixmap";
    return nullptr;
  }
  const stbi_uc* src = decoded.get();
  for (int y = 0; y < pixmap->height(); ++y) {
    uint8_t* dst = pixmap->Row(y);
    if (channels == 2) {
      for (int x = 0; x < width; ++x, src += 2, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[1];
      }
    } else {
      const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
      std::memcpy(dst, src, row_bytes);
      src += row_bytes;
    }
  }
  return pixmap;
}

// ---- [SECTION] choosing a decoder, loading, saving ----

void LogFailure(const std::string& name, const std::string& cause) {
  DebugLog("ERROR: Cannot load image: " + name + " (" + cause + ")");
}

}  // namespace

std::shared_ptr<Pixmap> DecodePixmap(const uint8_t* data, size_t size,
                                     const std::string& name_for_log) {
  if (data == nullptr || size == 0) {
    LogFailure(name_for_log, "empty file");
    return nullptr;
  }
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::string error;
  std::shared_ptr<Pixmap> pixmap;
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
    pixmap = DecodePng(data, size, error);
  } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    pixmap = image_detail::DecodeJpeg(data, size, error);
  } else {
    // BMP is recognised by its "BM"; TGA has no signature, so everything else is tried as TGA.
    pixmap = DecodeWithStb(data, size, error);
  }
  if (!pixmap) LogFailure(name_for_log, error.empty() ? "corrupt image" : error);
  return pixmap;
}

std::shared_ptr<Pixmap> LoadPixmap(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    LogFailure(path, FileType(path) == FileKind::kNone ? "file not found" : "cannot read the file");
    return nullptr;
  }
  return DecodePixmap(bytes.data(), bytes.size(), path);
}

bool SavePixmapPNG(const Pixmap& pixmap, const std::string& path) {
  const Pixmap* source = &pixmap;
  std::shared_ptr<Pixmap> converted;
  png_uint_32 format = PNG_FORMAT_RGBA;
  switch (pixmap.format()) {
    case PixelFormat::kA8:
      // Alpha alone is saved as white with that alpha, which is how it reads back.
      converted = pixmap.Convert(PixelFormat::kRGBA8888);
      source = converted.get();
      break;
    case PixelFormat::kI8:
      format = PNG_FORMAT_GRAY;
      break;
    case PixelFormat::kRGB888:
      format = PNG_FORMAT_RGB;
      break;
    case PixelFormat::kBGR888:
      format = PNG_FORMAT_BGR;
      break;
    case PixelFormat::kRGBA8888:
      format = PNG_FORMAT_RGBA;
      break;
    case PixelFormat::kBGRA8888:
      format = PNG_FORMAT_BGRA;
      break;
  }
  if (source == nullptr) {
    DebugLog("ERROR: Cannot save image: " + path + " (cannot convert the pixmap)");
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(source->width());
  image.height = static_cast<png_uint_32>(source->height());
  image.format = format;
  // The row stride is counted in components, which for 8-bit channels is bytes: the pitch.
  if (!png_image_write_to_file(&image, path.c_str(), 0, source->pixels(), source->pitch(),
                               nullptr)) {
    DebugLog("ERROR: Cannot save image: " + path + " (" + image.message + ")");
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace tessel::platform
