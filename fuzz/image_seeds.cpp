// Writes the fuzz target's seed files into the directory given: small images of every kind the
// decoders take, made from known pixels by the test fixtures, plus the costly shapes of file
// (many scans, compressed text) so the search starts from them too.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/image_fixtures.h"

namespace fixtures = tessel::testing;

// Needs exactly one argument, the directory, and exits with status 2 otherwise. Six source images
// are built once and encoded into sixteen named byte buffers, some built from another buffer's
// bytes. All of them are written afterwards, and any std::exception from encoding or writing ends
// the run with status 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  // Each seed's path is this directory, a forward slash and the seed's name.
  const std::string dir = argv[1];
  try {
    using fixtures::PngPacking;
    using fixtures::TgaKind;
    const fixtures::TestImage pattern = fixtures::PatternImage(13, 9, true);
    const fixtures::TestImage grey = fixtures::GreyImage(13, 9);
    const fixtures::TestImage banded = fixtures::BandedImage(24, 16);
    const fixtures::TestImage flat = fixtures::FlatImage(64, 64, 0xFF406080u);
    const fixtures::TestImage two_grey =
        fixtures::ColourCycleImage(16, 8, {0xFF000000u, 0xFFFFFFFFu});
    const fixtures::TestImage palette =
        fixtures::ColourCycleImage(16, 8, {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu});
    // Kept by name because text.png is built from these bytes, with the compressed text chunks
    // inserted into an already complete grey PNG.
    const std::vector<uint8_t> grey_png = fixtures::EncodePngPacked(grey, PngPacking::kGrey, 8);
    // The base for many_scans.jpg, whose last scan is repeated 40 times; this buffer is not itself
    // written as a seed.
    const std::vector<uint8_t> progressive = fixtures::EncodeJpeg(flat, true, 75, true);
    // Every buffer is encoded while this list is built, so an encoding failure throws before any
    // file is written.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"grey_alpha.png", fixtures::EncodePngGreyAlpha(pattern)},
        {"palette.png", fixtures::EncodePngPalette(pattern)},
        {"grey8.png", grey_png},
        {"grey1.png", fixtures::EncodePngPacked(two_grey, PngPacking::kGrey, 1)},
        {"palette2.png", fixtures::EncodePngPacked(palette, PngPacking::kPalette, 2)},
        {"text.png",
         fixtures::InsertPngChunks(grey_png, "zTXt", fixtures::CompressedTextChunk(4096), 2)},
        {"colour.jpg", fixtures::EncodeJpeg(pattern, false, 90, false)},
        {"grey.jpg", fixtures::EncodeJpeg(grey, true, 90, false)},
        {"progressive.jpg", fixtures::EncodeJpeg(pattern, false, 75, true)},
        {"many_scans.jpg", fixtures::RepeatLastJpegScan(progressive, 40)},
        {"rgb24.bmp", fixtures::EncodeBmp24(pattern)},
        {"rgba32.bmp", fixtures::EncodeBmp32(pattern, true)},
        {"rgb24.tga", fixtures::EncodeTga(pattern, TgaKind::kRgb24, false, false)},
        {"rgba32_rle.tga", fixtures::EncodeTga(banded, TgaKind::kRgba32, true, true)},
        {"grey8_rle.tga", fixtures::EncodeTga(banded, TgaKind::kGrey8, true, false)},
        {"grey_alpha.tga", fixtures::EncodeTga(pattern, TgaKind::kGreyAlpha16, false, false)},
    };
    // Writes in list order; a throw from one write leaves the earlier files in place and skips the
    // rest.
    for (const auto& [name, bytes] : seeds) fixtures::WriteBytes(dir + "/" + name, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
