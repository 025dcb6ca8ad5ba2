// JPEG decoding through libjpeg.
//
// libjpeg reports a fatal error by calling the error manager's error_exit, which must not return
// to it. We leave libjpeg there with longjmp, back into one of the two small C-style functions
// below. They hold nothing that needs destroying, and every libjpeg call that can fail happens
// inside them, so the jump skips no destructor. Everything C++ (checks, allocation, logging)
// happens between and after them.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

// jpeglib.h uses FILE and size_t without declaring them, so it must follow <cstdio>.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/image_decode_local.h"

namespace tessel::platform::image_detail {

namespace {

// Plain data only: this is what the jump lands in.
struct JpegReader {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool data_ran_out;  // libjpeg had to invent data past the end or past a marker
  uint8_t* pixels;    // destination for ReadPixels
  ptrdiff_t pitch;
  JDIMENSION width, height;
  int components;
  // Bytes of the whole-image coefficient buffers libjpeg will allocate: 0 for a single-scan
  // file, which it decodes a strip at a time.
  int64_t coefficient_bytes;
  // Scans seen so far and the blocks they walk, against the file's allowance of block visits.
  int last_scan;
  int64_t scans;
  int64_t block_visits;
  int64_t block_visit_limit;
};

JpegReader& ReaderOf(j_common_ptr cinfo) { return *static_cast<JpegReader*>(cinfo->client_data); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  JpegReader& reader = ReaderOf(cinfo);
  // After running out of data, what libjpeg trips over next is only a consequence of that.
  if (!reader.data_ran_out) (*cinfo->err->format_message)(cinfo, reader.message);
  std::longjmp(reader.jump, 1);
}

// Warnings are not printed. A truncated file is only a warning to libjpeg, which pads the stream
// with a fake end marker and goes on to produce a grey lower part; we treat it as a failure.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    JpegReader& reader = ReaderOf(cinfo);
    if (!reader.data_ran_out) (*cinfo->err->format_message)(cinfo, reader.message);
    reader.data_ran_out = true;
  }
}

void OutputMessage(j_common_ptr) {}

// libjpeg reports progress at the start of every scan after the first and after every row of
// blocks it takes in, so each scan is seen here before its blocks are walked. A new scan is
// charged with every block it covers, and refused if that takes the file past its allowance.
void MonitorProgress(j_common_ptr cinfo) {
  JpegReader& reader = ReaderOf(cinfo);
  const jpeg_decompress_struct& info = reader.info;
  if (info.input_scan_number == reader.last_scan) return;
  reader.last_scan = info.input_scan_number;
  reader.scans += 1;
  reader.block_visits +=
      int64_t{info.MCUs_per_row} * int64_t{info.MCU_rows_in_scan} * int64_t{info.blocks_in_MCU};
  if (reader.block_visits > reader.block_visit_limit) {
    std::snprintf(reader.message, sizeof reader.message,
                  "too many scans: scan %lld would take the blocks decoded past the %lld a file "
                  "of this size may ask for",
                  static_cast<long long>(reader.scans),
                  static_cast<long long>(reader.block_visit_limit));
    std::longjmp(reader.jump, 1);
  }
}

// Reads the header and settles the output format. False when libjpeg gave up.
bool ReadHeader(JpegReader* reader, const uint8_t* data, size_t size) {
  if (setjmp(reader->jump) != 0) return false;
  jpeg_create_decompress(&reader->info);
  reader->info.client_data = reader;
  // libjpeg's own allocations, whatever the header claims; beyond this it would need a backing
  // store, which it does not have, and fails (cleanly, through ErrorExit).
  reader->info.mem->max_memory_to_use = kJpegMemoryCap;
  reader->info.progress = &reader->progress;
  jpeg_mem_src(&reader->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&reader->info, TRUE);
  reader->info.out_color_space =
      reader->info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&reader->info);
  reader->width = reader->info.output_width;
  reader->height = reader->info.output_height;
  reader->components = reader->info.output_components;
  // A progressive file, or one that sends its components in separate scans, is decoded from
  // every coefficient of the image at once: per component, its blocks rounded up to whole
  // sampling units, 64 two-byte coefficients each. (By the first scan header, which
  // jpeg_read_header has read, libjpeg has worked out each component's size in blocks.)
  reader->coefficient_bytes = 0;
  if (reader->info.progressive_mode || reader->info.comps_in_scan < reader->info.num_components) {
    for (int c = 0; c < reader->info.num_components; ++c) {
      const jpeg_component_info& component = reader->info.comp_info[c];
      const int64_t h = component.h_samp_factor, v = component.v_samp_factor;
      const int64_t across = (int64_t{component.width_in_blocks} + h - 1) / h * h;
      const int64_t down = (int64_t{component.height_in_blocks} + v - 1) / v * v;
      reader->coefficient_bytes += across * down * static_cast<int64_t>(sizeof(JBLOCK));
    }
  }
  return true;
}

// Decodes every scanline into reader->pixels. False when libjpeg gave up.
bool ReadPixels(JpegReader* reader) {
  if (setjmp(reader->jump) != 0) return false;
  jpeg_start_decompress(&reader->info);
  if (reader->info.output_width != reader->width || reader->info.output_height != reader->height ||
      reader->info.output_components != reader->components) {
    std::strcpy(reader->message, "output size changed after the header");
    return false;
  }
  while (reader->info.output_scanline < reader->height) {
    JSAMPROW row =
        reader->pixels + static_cast<ptrdiff_t>(reader->info.output_scanline) * reader->pitch;
    if (jpeg_read_scanlines(&reader->info, &row, 1) != 1) {
      std::strcpy(reader->message, "decoder stopped early");
      return false;
    }
  }
  jpeg_finish_decompress(&reader->info);
  return true;
}

// Releases libjpeg's memory however far ReadHeader got (a zeroed struct is safe to destroy).
struct ReaderCleanup {
  JpegReader* reader;
  ~ReaderCleanup() { jpeg_destroy_decompress(&reader->info); }
};

}  // namespace

std::shared_ptr<Pixmap> DecodeJpeg(const uint8_t* data, size_t size, std::string& error,
                                   DecodeStats& stats) {
  auto reader = std::make_unique<JpegReader>();  // value-initialised: all zero
  reader->info.err = jpeg_std_error(&reader->errors);
  reader->errors.error_exit = ErrorExit;
  reader->errors.emit_message = EmitMessage;
  reader->errors.output_message = OutputMessage;
  reader->progress.progress_monitor = MonitorProgress;
  reader->block_visit_limit = JpegBlockVisitLimit(size);
  // Messages raised before jpeg_create_decompress stores client_data still need to find us.
  reader->info.client_data = reader.get();
  ReaderCleanup cleanup{reader.get()};
  struct StatsCopy {
    const JpegReader* reader;
    DecodeStats* stats;
    ~StatsCopy() {
      stats->jpeg_scans = reader->scans;
      stats->jpeg_block_visits = reader->block_visits;
    }
  } stats_copy{reader.get(), &stats};

  const bool header_ok = ReadHeader(reader.get(), data, size);
  if (!header_ok || reader->data_ran_out) {
    error = reader->data_ran_out ? "truncated: " : "";
    error += reader->message;
    return nullptr;
  }

  const PixelFormat format = reader->components == 1 ? PixelFormat::kI8 : PixelFormat::kRGB888;
  if (reader->components != BytesPerPixel(format)) {
    error = "unsupported number of colour components";
    return nullptr;
  }
  error = CheckDimensions(reader->width, reader->height);
  if (!error.empty()) return nullptr;
  const int64_t decoded = int64_t{reader->width} * reader->height * reader->components;
  error = CheckExpansion(reader->width, reader->height, decoded, kJpegMaxExpansion, size);
  if (!error.empty()) return nullptr;
  if (reader->coefficient_bytes > 0) {
    error = CheckExpansion(reader->width, reader->height, reader->coefficient_bytes,
                           kJpegCoefficientExpansion, size);
    if (!error.empty()) return nullptr;
    if (reader->coefficient_bytes > kJpegCoefficientLimit) {
      error = "header claims " + DescribeSize(reader->width, reader->height) + ", whose " +
              std::to_string(reader->coefficient_bytes >> 20) +
              " MiB of coefficient buffers are more than the " +
              std::to_string(kJpegCoefficientLimit >> 20) + " MiB allowed";
      return nullptr;
    }
  }

  std::shared_ptr<Pixmap> pixmap =
      Pixmap::Create(static_cast<int>(reader->width), static_cast<int>(reader->height), format);
  if (!pixmap) {
    error = "cannot allocate the pixmap";
    return nullptr;
  }
  reader->pixels = pixmap->pixels();
  reader->pitch = pixmap->pitch();
  const bool pixels_ok = ReadPixels(reader.get());
  if (!pixels_ok || reader->data_ran_out) {
    error = reader->data_ran_out ? "truncated: " : "";
    error += reader->message;
    return nullptr;
  }
  return pixmap;
}

}  // namespace tessel::platform::image_detail
