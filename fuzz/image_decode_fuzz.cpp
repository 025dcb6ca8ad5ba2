// libFuzzer target: arbitrary bytes through the image decoders (PNG, JPEG, BMP, TGA), as a file
// a program might load as a texture. Needs no display: only the decoders and pixmaps are linked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/image_decode_local.h"
#include "platform/pixmap.h"

using namespace tessel::platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every refused input writes a line to the debug log; thousands a second only slow the search.
  SetDebugLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<Pixmap> pixmap = DecodePixmap(data, size, "fuzz input");
  const image_detail::DecodeStats& stats = image_detail::LastDecodeStats();
  if (!pixmap) return 0;
  // A decoded file stayed within the work its size allows.
  if (stats.jpeg_block_visits > image_detail::JpegBlockVisitLimit(size)) std::abort();
  // Read back every byte of every row, so a pixmap smaller than it claims to be shows up under
  // AddressSanitizer here rather than in a texture upload.
  const size_t row_bytes =
      static_cast<size_t>(pixmap->width()) * static_cast<size_t>(BytesPerPixel(pixmap->format()));
  if (row_bytes > static_cast<size_t>(pixmap->pitch())) std::abort();
  unsigned sum = 0;
  for (int y = 0; y < pixmap->height(); ++y) {
    const uint8_t* row = pixmap->Row(y);
    for (size_t x = 0; x < row_bytes; ++x) sum += row[x];
  }
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
