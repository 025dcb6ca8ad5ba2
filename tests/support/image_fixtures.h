// Small image files written from code, for the decoder tests: every fixture is made here from
// known pixels, so a decoded image can be compared pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel::testing {

// Pixels as 0xAARRGGBB, rows from the top.
struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;

  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Every pixel different from its neighbours; `alpha` varies the alpha too, else it is 255.
TestImage PatternImage(int width, int height, bool alpha);
// The same pattern with red = green = blue.
TestImage GreyImage(int width, int height);
// One colour everywhere.
TestImage FlatImage(int width, int height, uint32_t argb);
// Horizontal bands of a few colours with some lone pixels, so run-length coding has runs to find.
TestImage BandedImage(int width, int height);
// Every one of `colours`, scattered so that most neighbours differ (for palette and grey levels).
TestImage ColourCycleImage(int width, int height, const std::vector<uint32_t>& colours);
// `background` everywhere but a `dot` every `spacing` pixels across and down: nearly all one value.
TestImage SparseImage(int width, int height, uint32_t background, uint32_t dot, int spacing);

// BMP: 24-bit bottom-up with a 40-byte header, or 32-bit with alpha masks (108-byte header),
// top-down when `top_down`.
std::vector<uint8_t> EncodeBmp24(const TestImage& image);
std::vector<uint8_t> EncodeBmp32(const TestImage& image, bool top_down);

// TGA, uncompressed or run-length coded; rows bottom-up unless `top_down`.
enum class TgaKind { kRgb24, kRgba32, kGrey8, kGreyAlpha16 };
std::vector<uint8_t> EncodeTga(const TestImage& image, TgaKind kind, bool rle, bool top_down);

// PNG through libpng's simplified writer: grey with alpha, and an RGB palette image.
std::vector<uint8_t> EncodePngGreyAlpha(const TestImage& image);
std::vector<uint8_t> EncodePngPalette(const TestImage& image);

// PNG through libpng's regular writer at a chosen bit depth (1, 2, 4 or 8), opaque pixels only:
// grey, whose levels must be exact at that depth (1 bit: 0 and 255; 2 bits: multiples of 85), or
// palette indices with at most 2^depth colours. Throws when the image does not fit.
enum class PngPacking { kGrey, kPalette };
std::vector<uint8_t> EncodePngPacked(const TestImage& image, PngPacking packing, int bit_depth);

// JPEG through libjpeg's compressor.
std::vector<uint8_t> EncodeJpeg(const TestImage& image, bool grey, int quality, bool progressive);

// Files built to cost a decoder much work for their size.
// The last scan of a (progressive) JPEG sent `copies` more times before the end marker: each copy
// is a few bytes, and every one makes the decoder walk all the blocks the scan covers.
std::vector<uint8_t> RepeatLastJpegScan(const std::vector<uint8_t>& jpeg, int copies);
// `copies` chunks of `type` holding `data`, inserted in a PNG right after its IHDR.
std::vector<uint8_t> InsertPngChunks(const std::vector<uint8_t>& png, const std::string& type,
                                     const std::vector<uint8_t>& data, int copies);
// The body of a compressed text chunk (zTXt) whose text is `text_size` spaces: a few bytes per
// kilobyte of text once deflated.
std::vector<uint8_t> CompressedTextChunk(size_t text_size);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tessel::testing
