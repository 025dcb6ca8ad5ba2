// Internal to the image decoders: the pieces shared by image_decode.cpp and jpeg_decode.cpp.
//
// Every decoder checks a header's claimed size in two steps before it allocates pixel memory:
// first against the absolute pixmap limits, then against what a file of this size can hold in
// its own format. A claim beyond either is forged or damaged and is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pixmap.h"

namespace tessel::platform::image_detail {

// Added to every per-format bound, so tiny files with big flat images are never refused for
// their fixed overhead (headers, tables, a last partial packet).
inline constexpr int64_t kExpansionAllowance = 64 * 1024;

// deflate cannot expand more than about 1032 to 1 (258 bytes from a code of two bits or so).
inline constexpr int64_t kDeflateMaxExpansion = 1032;

// Baseline JPEG: decoded bytes per file byte. Huffman coding spends at least two bits on every
// 8x8 block (a DC code and an end-of-block), which stays well below this; only the rare
// arithmetic-coded file could go further.
inline constexpr int64_t kJpegMaxExpansion = 2048;

// Progressive (and other multi-scan) JPEGs keep every coefficient of the image in memory, two
// bytes each. Each block costs at least one bit in the DC scans, so a file can account for at
// most 8 blocks of 128 bytes per byte.
inline constexpr int64_t kJpegCoefficientExpansion = 1024;

// libjpeg's own memory (cinfo.mem->max_memory_to_use), and the part of it the coefficient
// buffers may take; the rest is for its line buffers, a few MiB at the widest pixmap.
inline constexpr int64_t kJpegMemoryCap = int64_t{256} << 20;
inline constexpr int64_t kJpegCoefficientLimit = kJpegMemoryCap / 4 * 3;

// Every scan of a multi-scan JPEG walks all blocks of the components it covers, however little
// data it carries, so a file of thousands of tiny scans would cost scans x blocks: the square of
// its size. The scans together may walk as many blocks as this many passes over the largest
// coefficient buffer the file can account for (kJpegCoefficientExpansion and the allowance,
// 128 bytes a block), which keeps the work proportional to the file's size. The usual scripts
// make 6 to 10 scans, and each block costs at least two bits in the DC scans, so even the most
// compressible files stay within a tenth of this; a file asking for more is refused at the scan
// that would go beyond.
inline constexpr int64_t kJpegMaxPasses = 32;
inline constexpr int64_t JpegBlockVisitLimit(size_t file_size) {
  return kJpegMaxPasses *
         ((kJpegCoefficientExpansion * static_cast<int64_t>(file_size) + kExpansionAllowance) /
          128);
}

// The ancillary PNG chunks a decoder needs: those that change the decoded pixels (transparency,
// gamma, chromaticities, colour space, significant bits, background). libpng stores the others,
// text above all, and inflates the compressed ones to megabytes each. A texture has no use for
// them, so they are taken out of the file before libpng sees it.
inline constexpr const char* kPngPixelChunks[] = {"tRNS", "gAMA", "cHRM", "sRGB",
                                                  "iCCP", "sBIT", "bKGD"};

// What the last DecodePixmap call did with its file, for tests and the fuzz target: how much
// work the file made, whatever became of it.
struct DecodeStats {
  int64_t jpeg_scans = 0;          // scans libjpeg started on
  int64_t jpeg_block_visits = 0;   // blocks those scans walk, summed over the scans
  int64_t png_chunks_skipped = 0;  // ancillary chunks left out of what libpng was given
  int64_t png_bytes_decoded = 0;   // bytes of the file libpng was given
};
const DecodeStats& LastDecodeStats();

// Empty when width x height is within kMaxPixmapSide and kMaxPixmapPixels, else the reason.
// Every other size computation relies on this having passed (no product can overflow then).
std::string CheckDimensions(int64_t width, int64_t height);

// Empty when `claimed` bytes (what the header says the data decodes to) are no more than
// `max_expansion` times the file's `file_size` bytes plus kExpansionAllowance, else the reason.
std::string CheckExpansion(int64_t width, int64_t height, int64_t claimed, int64_t max_expansion,
                           size_t file_size);

// "W x H pixels": how the messages above name a size, for the decoders' own messages.
std::string DescribeSize(int64_t width, int64_t height);

// Decodes a JPEG: kI8 for greyscale, kRGB888 otherwise. On failure returns Null and sets `error`.
// Fills in the JPEG fields of `stats`.
std::shared_ptr<Pixmap> DecodeJpeg(const uint8_t* data, size_t size, std::string& error,
                                   DecodeStats& stats);

}  // namespace tessel::platform::image_detail
