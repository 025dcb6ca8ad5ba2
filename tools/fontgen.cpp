// Build-time generator of the built-in 8x16 bitmap font.
//
// Reads a gzip-compressed PSF1 console font with a Unicode table and writes a C++ source that
// defines the glyphs of characters 32..127 as 16 bytes each (one byte a row, most significant bit
// leftmost). A character the font has no glyph for is left blank.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(in);

  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    std::fprintf(stderr, "fontgen: %s is not a PSF1 font\n", argv[1]);
    return 1;
  }
  const int mode = data[2], height = data[3];
  const size_t glyphs = (mode & 1) ? 512 : 256;
  if (height != 16 || data.size() < 4 + glyphs * height) {
    std::fprintf(stderr, "fontgen: %s is not an 8x16 font\n", argv[1]);
    return 1;
  }
  std::map<unsigned, size_t> glyph_of;  // code point -> glyph index
  if (mode & 2) {
    size_t pos = 4 + glyphs * height, glyph = 0;
    bool in_sequence = false;
    while (pos + 1 < data.size() && glyph < glyphs) {
      unsigned u = data[pos] | (data[pos + 1] << 8);
      pos += 2;
      if (u == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (u == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence && !glyph_of.count(u)) {
        glyph_of[u] = glyph;
      }
    }
  } else {
    for (unsigned c = 0; c < 256; ++c) glyph_of[c] = c;
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time from %s; do not edit.\n", argv[1]);
  std::fprintf(out, "// The font's licence notice: docs/THIRD_PARTY_NOTICES.md.\n");
  std::fprintf(out, "#include <cstdint>\nnamespace tessel::platform::detail {\n");
  std::fprintf(out, "extern const uint8_t kFont8x16[96][16] = {\n");
  for (unsigned c = 32; c < 128; ++c) {
    std::fprintf(out, "  {");
    auto it = glyph_of.find(c);
    for (int row = 0; row < 16; ++row) {
      unsigned bits = (it == glyph_of.end() || c == 127) ? 0 : data[4 + it->second * height + row];
      std::fprintf(out, "0x%02x%s", bits, row < 15 ? "," : "");
    }
    std::fprintf(out, "},  // %u\n", c);
  }
  std::fprintf(out, "};\n}  // namespace tessel::platform::detail\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
