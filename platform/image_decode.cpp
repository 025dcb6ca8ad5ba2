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
#include <iterator>
#include <vector>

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

std::string DescribeSize(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::string CheckDimensions(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return "no pixels";
  if (width > kMaxPixmapSide || height > kMaxPixmapSide || width * height > kMaxPixmapPixels) {
    return "image of " + DescribeSize(width, height) + " is larger than a pixmap may be";
  }
  return {};
}

std::string CheckExpansion(int64_t width, int64_t height, int64_t claimed, int64_t max_expansion,
                           size_t file_size) {
  const int64_t plausible = max_expansion * static_cast<int64_t>(file_size) + kExpansionAllowance;
  if (claimed > plausible) {
    return "header claims " + DescribeSize(width, height) + ", more than the file can hold";
  }
  return {};
}

}  // namespace image_detail

namespace {

using image_detail::CheckDimensions;
using image_detail::CheckExpansion;
using image_detail::DescribeSize;

// ---- [SECTION] PNG (libpng, simplified API) ----

bool IsPngPixelChunk(const uint8_t* type) {
  return std::any_of(std::begin(image_detail::kPngPixelChunks),
                     std::end(image_detail::kPngPixelChunks),
                     [type](const char* name) { return std::memcmp(type, name, 4) == 0; });
}

// Copies the file into `kept` with only the chunks decoding needs: every critical chunk (libpng
// refuses the ones it does not know, as it should) and the ancillary chunks that change pixels,
// an ICC profile only once as the format allows. Everything else, text above all, is left out
// and counted in `skipped`; each chunk carries its own checksum, so the copy stays a valid file.
//
// False when the file ends inside a chunk or before a whole IEND. libpng's simplified reader
// stops once it has the pixels and never looks at the closing chunk, so a file cut off after its
// image data would otherwise pass. No length is trusted to stay inside the buffer.
bool KeepPixelChunks(const uint8_t* data, size_t size, std::vector<uint8_t>& kept,
                     int64_t& skipped) {
  kept.assign(data, data + 8);
  bool have_profile = false;
  size_t pos = 8;
  while (size - pos >= 12) {
    const size_t length = size_t{data[pos]} << 24 | size_t{data[pos + 1]} << 16 |
                          size_t{data[pos + 2]} << 8 | size_t{data[pos + 3]};
    if (size - pos - 12 < length) return false;
    const uint8_t* type = data + pos + 4;
    const bool critical = (type[0] & 0x20) == 0;
    const bool profile = std::memcmp(type, "iCCP", 4) == 0;
    if (critical || (IsPngPixelChunk(type) && !(profile && have_profile))) {
      kept.insert(kept.end(), data + pos, data + pos + 12 + length);
    } else {
      ++skipped;
    }
    have_profile = have_profile || profile;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    pos += 12 + length;
  }
  return false;
}

// What the compressed image data of a PNG inflates to: every row is a filter byte and its
// samples packed at the file's bit depth. Read from the IHDR that libpng has just accepted (it
// insists on IHDR coming first); -1 when that is not what is there. Needs CheckDimensions first.
// Interlaced files carry a few more filter bytes, which only makes the bound more lenient.
int64_t PngPackedBytes(const uint8_t* data, size_t size, int64_t width, int64_t height) {
  if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return -1;
  const int64_t bit_depth = data[24];
  int64_t channels = 0;
  switch (data[25]) {  // colour type
    case 0:            // grey
    case 3:            // palette indices
      channels = 1;
      break;
    case 2:  // RGB
      channels = 3;
      break;
    case 4:  // grey and alpha
      channels = 2;
      break;
    case 6:  // RGBA
      channels = 4;
      break;
    default:
      return -1;
  }
  if (bit_depth < 1 || bit_depth > 16) return -1;
  return height * (1 + (width * bit_depth * channels + 7) / 8);
}

// The simplified API reports failure through return values, so no setjmp is needed here.
std::shared_ptr<Pixmap> DecodePng(const uint8_t* file, size_t file_size, std::string& error,
                                  image_detail::DecodeStats& stats) {
  std::vector<uint8_t> kept;
  if (!KeepPixelChunks(file, file_size, kept, stats.png_chunks_skipped)) {
    error = "truncated: the file ends inside a chunk or before IEND";
    return nullptr;
  }
  // From here on the file is what was kept: chunks left out hold no pixels, so they do not
  // count toward what the image data may inflate to either.
  const uint8_t* data = kept.data();
  const size_t size = kept.size();
  stats.png_bytes_decoded = static_cast<int64_t>(size);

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
  error = CheckDimensions(image.width, image.height);
  if (!error.empty()) return nullptr;
  // Judged by the packed data, not the pixmap: a 1-bit image is 8 pixels to the byte before
  // deflate even starts.
  const int64_t packed = PngPackedBytes(data, size, image.width, image.height);
  if (packed < 0) {
    error = "unreadable IHDR";
    return nullptr;
  }
  error =
      CheckExpansion(image.width, image.height, packed, image_detail::kDeflateMaxExpansion, size);
  if (!error.empty()) return nullptr;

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

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// How a BMP or TGA file stores its pixels, read from a header stb has already accepted.
struct StoredPixels {
  size_t data_start = 0;       // first byte of the pixel data (TGA: of its packets)
  int64_t bits_per_pixel = 0;  // as stored: palette index or whole pixel
  bool whole_bytes = false;    // each pixel in whole bytes (TGA) rather than packed rows (BMP)
  bool run_length = false;     // TGA packets; stb refuses run-length BMPs in the header already
};

// False when the file ends inside the header fields.
bool ReadStoredPixels(const uint8_t* data, size_t size, StoredPixels& stored) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (size < 18) return false;
    const uint32_t header = Le32(data + 14);  // 12 for the oldest header, else 40 or more
    if (size < (header == 12 ? 26u : 34u)) return false;
    stored.bits_per_pixel = Le16(data + (header == 12 ? 24 : 28));
    stored.run_length = header != 12 && (Le32(data + 30) == 1 || Le32(data + 30) == 2);
    // The pixels sit at the offset in the file header, never inside the headers themselves.
    stored.data_start = std::max<size_t>(Le32(data + 10), size_t{14} + header);
    return true;
  }
  if (size < 18) return false;
  const size_t colour_map = data[1] == 1 ? size_t{Le16(data + 5)} * ((size_t{data[7]} + 7) / 8) : 0;
  stored.data_start = 18 + size_t{data[0]} + colour_map;  // after the image id and colour map
  stored.bits_per_pixel = data[16];
  stored.whole_bytes = true;
  stored.run_length = data[2] >= 8;
  return true;
}

// Empty when the file can hold the pixels its header claims, else the reason. These formats
// have no general-purpose compression: uncompressed data must be all there, and a run-length
// packet (a count byte and one stored pixel) stands for at most 128 pixels. The bounds are
// exact, so they need no allowance: the legal worst case meets them with nothing to spare.
std::string CheckStoredSize(const StoredPixels& stored, int64_t width, int64_t height,
                            size_t size) {
  const int64_t available =
      size > stored.data_start ? static_cast<int64_t>(size - stored.data_start) : 0;
  if (stored.run_length) {
    const int64_t packet_bytes = 1 + (stored.bits_per_pixel + 7) / 8;
    const int64_t most_pixels = 128 * (available / packet_bytes);
    if (width * height > most_pixels) {
      return "header claims " + DescribeSize(width, height) + ", more than the file can hold";
    }
    return {};
  }
  const int64_t row_bytes = stored.whole_bytes ? width * ((stored.bits_per_pixel + 7) / 8)
                                               : (width * stored.bits_per_pixel + 7) / 8;
  const int64_t needed = row_bytes * height;
  if (available < needed) {
    return "truncated: " + DescribeSize(width, height) + " need " + std::to_string(needed) +
           " bytes of pixel data, the file holds " + std::to_string(available);
  }
  return {};
}

std::shared_ptr<Pixmap> DecodeWithStb(const uint8_t* data, size_t size, std::string& error) {
  if (size > static_cast<size_t>(INT_MAX)) {
    error = "file too large";
    return nullptr;
  }
  const int length = static_cast<int>(size);
  // The header alone, from memory: the size is checked before stb allocates anything.
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    // stb tries TGA last, so its reason never concerns a BMP: a BMP's is worked out here.
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    StoredPixels stored;
    if (!bmp) {
      error = "not a PNG, JPEG, BMP or TGA image";
    } else if (ReadStoredPixels(data, size, stored) && stored.run_length) {
      error = "run-length (RLE) BMPs are not supported";
    } else {
      error = "bad or unsupported BMP header";
    }
    return nullptr;
  }
  // stb reports a top-down BMP's height as negative.
  const int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
  if (channels < 1 || channels > 4) {
    error = "unsupported number of channels";
    return nullptr;
  }
  error = CheckDimensions(width, rows);
  if (!error.empty()) return nullptr;
  // From memory stb reads zeros past the end, so its header may have been partly invented.
  StoredPixels stored;
  if (!ReadStoredPixels(data, size, stored)) {
    error = "truncated: the file ends inside the header";
    return nullptr;
  }
  error = CheckStoredSize(stored, width, rows, size);
  if (!error.empty()) return nullptr;

  // Grey with alpha has no pixmap format of its own, so Pixmap::Convert has nothing to start
  // from; stb is asked for four channels instead and spreads the grey itself, as libpng does.
  static constexpr PixelFormat kFormats[] = {PixelFormat::kI8, PixelFormat::kRGBA8888,
                                             PixelFormat::kRGB888, PixelFormat::kRGBA8888};
  const PixelFormat format = kFormats[channels - 1];
  const int bytes_per_pixel = BytesPerPixel(format);

  StbReader reader{data, size};
  const stbi_io_callbacks callbacks = {&StbReader::Read, &StbReader::Skip, &StbReader::AtEnd};
  int got_width = 0, got_height = 0, got_channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_callbacks(&callbacks, &reader, &got_width, &got_height, &got_channels,
                               bytes_per_pixel),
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

  std::shared_ptr<Pixmap> pixmap = Pixmap::Create(width, static_cast<int>(rows), format);
  if (!pixmap) {
    error = "cannot allocate the pixmap";
    return nullptr;
  }
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel);
  for (int y = 0; y < pixmap->height(); ++y) {
    std::memcpy(pixmap->Row(y), decoded.get() + static_cast<size_t>(y) * row_bytes, row_bytes);
  }
  return pixmap;
}

// ---- [SECTION] choosing a decoder, loading, saving ----

image_detail::DecodeStats& MutableStats() {
  static image_detail::DecodeStats stats;
  return stats;
}

void LogFailure(const std::string& name, const std::string& cause) {
  DebugLog("ERROR: Cannot load image: " + name + " (" + cause + ")");
}

}  // namespace

const image_detail::DecodeStats& image_detail::LastDecodeStats() { return MutableStats(); }

std::shared_ptr<Pixmap> DecodePixmap(const uint8_t* data, size_t size,
                                     const std::string& name_for_log) {
  image_detail::DecodeStats& stats = MutableStats();
  stats = {};
  if (data == nullptr || size == 0) {
    LogFailure(name_for_log, "empty file");
    return nullptr;
  }
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::string error;
  std::shared_ptr<Pixmap> pixmap;
  if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
    pixmap = DecodePng(data, size, error, stats);
  } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    pixmap = image_detail::DecodeJpeg(data, size, error, stats);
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
