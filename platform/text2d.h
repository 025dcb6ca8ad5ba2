// The 2D layer and the built-in 8x16 bitmap font.
//
// The 2D layer's OpenGL state is set when graphics open: viewport over the whole window, a
// pixel-exact orthographic projection with y pointing down, identity model-view and texture
// matrices, blending with source alpha, no depth test, no lighting, no culling.
//
// The font holds characters 32..127, 8 x 16 pixels each, drawn as textured quads 8 pixels apart;
// characters outside that range are skipped (they advance nothing). The glyphs are generated at
// build time from a Debian console font (its notice: docs/THIRD_PARTY_NOTICES.md).
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::platform {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Puts the current context into the 2D layer's state for a window of width x height.
void Set2DState(int width, int height);

// Text in the 2D layer, top-left corner at (x, y), in the current colour. Meant for the 2D layer's
// state; it binds the font texture and leaves 2D texturing off afterwards.
void DrawText(int x, int y, std::string_view text);

// The built-in OpenGL text routine: usable in any OpenGL state. Draws in the current colour at
// (x, y) pixels of the current viewport (y down), saving and restoring its own matrix, enable,
// texture and transform state.
void DrawGLText(int x, int y, std::string_view text);

// Forgets the font texture (its context is gone); the next text call makes a new one.
void ReleaseFontTexture();

// Glyph rows of character c (32..127): 16 bytes, most significant bit leftmost; null outside.
const uint8_t* FontGlyph(int c);

}  // namespace tessel::platform
