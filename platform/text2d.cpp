// The 2D layer's state and the built-in 8x16 bitmap font.
#include "platform/text2d.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>

namespace tessel::platform {
namespace detail {
// Indexed by character code minus 32; each glyph is 16 row bytes, top row first, with the most
// significant bit as the leftmost pixel.
extern const uint8_t kFont8x16[96][16];
}

namespace {

// The 96 glyphs sit in a 128 x 128 texture, 16 to a row: white texels whose alpha is the glyph.
constexpr int kAtlasSide = 128;
// 128 / 8 gives 16 glyphs a row, so the 96 glyphs fill 6 rows of cells, the top 96 of the atlas's
// 128 texel rows.
constexpr int kGlyphsPerRow = kAtlasSide / kGlyphWidth;

// Atlas texture name; 0 means none yet, and ReleaseFontTexture sets it back to 0 when its context
// goes.
GLuint g_font_texture = 0;

// Binds the atlas, first building and uploading it when no name is held or the held name is not a
// texture in the current context.
void BindFontTexture() {
  if (g_font_texture != 0 && glIsTexture(g_font_texture)) {
    glBindTexture(GL_TEXTURE_2D, g_font_texture);
    return;
  }
  // Static keeps the 65536 bytes (128 * 128 * 4) off the stack; zeroed on each build because
  // texels below the glyph cells are never written and must stay transparent.
  static std::array<uint8_t, kAtlasSide * kAtlasSide * 4> atlas;
  atlas.fill(0);
  for (int c = 0; c < 96; ++c) {
    // Character 'A' (65) is glyph 33: column 33 % 16 = 1 and row 33 / 16 = 2, so its cell starts
    // at texel (8, 32).
    const int cell_x = (c % kGlyphsPerRow) * kGlyphWidth;
    const int cell_y = (c / kGlyphsPerRow) * kGlyphHeight;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // Bit 7 is column 0: a row byte of 0x18 lights columns 3 and 4.
        const bool on = detail::kFont8x16[c][row] & (0x80 >> col);
        uint8_t* texel = &atlas[((cell_y + row) * kAtlasSide + cell_x + col) * 4];
        // Every texel is white, so GL_MODULATE tints the glyph with the current colour and only
        // alpha carries the shape.
        texel[0] = texel[1] = texel[2] = 255;
        texel[3] = on ? 255 : 0;
      }
    }
  }
  // Unpack state is saved and reset so a caller's row length or skips cannot misread the packed
  // 512-byte rows; alignment 4 divides 512.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glGenTextures(1, &g_font_texture);
  glBindTexture(GL_TEXTURE_2D, g_font_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               atlas.data());
  glPopClientAttrib();
}

// One textured quad per printable character, 8 pixels apart, in the current colour.
void EmitGlyphQuads(int x, int y, std::string_view text) {
  constexpr float kTexel = 1.0f / kAtlasSide;
  glBegin(GL_QUADS);
  // Wide, so that a start near the end of the integer range cannot wrap round into view.
  int64_t pen = x;
  for (unsigned char ch : text) {
    // Control bytes and bytes above 127 are skipped without moving the pen; 127 itself is glyph
    // 95, the last.
    if (ch < 32 || ch > 127) continue;
    const int c = ch - 32;
    const float u0 = static_cast<float>((c % kGlyphsPerRow) * kGlyphWidth) * kTexel;
    const float v0 = static_cast<float>((c / kGlyphsPerRow) * kGlyphHeight) * kTexel;
    const float u1 = u0 + kGlyphWidth * kTexel, v1 = v0 + kGlyphHeight * kTexel;
    const float x0 = static_cast<float>(pen), y0 = static_cast<float>(y);
    const float x1 = x0 + kGlyphWidth, y1 = y0 + kGlyphHeight;
    // Corners run top-left, bottom-left, bottom-right, top-right; with y down, v0 is the glyph's
    // top row because the atlas was uploaded row 0 first.
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    pen += kGlyphWidth;
  }
  glEnd();
}

}  // namespace

// One unit per pixel: (0, 0) maps to the top-left corner and (width, height) to the bottom-right.
// The scissor box is set but the test stays off.
void Set2DState(int width, int height) {
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 1);
}

void DrawText(int x, int y, std::string_view text) {
  BindFontTexture();
  glEnable(GL_TEXTURE_2D);
  EmitGlyphQuads(x, y, text);
  glDisable(GL_TEXTURE_2D);
}

void DrawGLText(int x, int y, std::string_view text) {
  // Every state changed below falls in one of these groups, so glPopAttrib at the end undoes it.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT |
               GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Each matrix stack is pushed and set to identity, so the caller's transforms do not move the
  // glyphs; they are popped in reverse order below.
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewport[2], viewport[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  // Whatever the caller's state, glyphs are flat, unlit, untested and filled; background texels
  // are discarded so the text reads also where blending is off.
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  BindFontTexture();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  EmitGlyphQuads(x, y, text);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopAttrib();  // also restores the matrix mode
}

// The name is deleted only if it still names a texture in the current context, and forgotten
// either way so the next text call rebuilds the atlas.
void ReleaseFontTexture() {
  if (g_font_texture != 0 && glIsTexture(g_font_texture)) glDeleteTextures(1, &g_font_texture);
  g_font_texture = 0;
}

const uint8_t* FontGlyph(int c) {
  if (c < 32 || c > 127) return nullptr;
  return detail::kFont8x16[c - 32];
}

}  // namespace tessel::platform
