// Moving between the 2D layer and the 3D state, and text in both, read back from real pixels.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <tessel.h>

#include <climits>
#include <vector>

#include "support/gl_fixture.h"
#include "support/log_capture.h"

namespace tessel {
namespace {

using testing::GLTest;

class Quill2DTest : public GLTest {
 protected:
  static void ClearBlack() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Every pixel of the 8x16 cell at (x, y) is `ink` exactly where the glyph has a bit set and black
  // elsewhere.
  static void ExpectGlyph(int x, int y, char c, uint32_t ink) {
    const uint8_t* rows = platform::FontGlyph(c);
    ASSERT_NE(rows, nullptr);
    int set = 0;
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 8; ++col) {
        const bool on = rows[row] & (0x80 >> col);
        set += on;
        EXPECT_EQ(Pixel(x + col, y + row), on ? ink : 0u)
            << "'" << c << "' at column " << col << ", row " << row;
      }
    }
    EXPECT_GT(set, 10) << "the glyph of '" << c << "' is empty";
  }
};

TEST_F(Quill2DTest, TextDrawsWhiteGlyphsAtThePixelPosition) {
  ClearBlack();
  Text(10, 20, "Hi");
  ExpectGlyph(10, 20, 'H', 0xFFFFFF);
  ExpectGlyph(18, 20, 'i', 0xFFFFFF);
  // Nothing beyond the two cells.
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(Pixel(x, 19), 0u);
    EXPECT_EQ(Pixel(x, 36), 0u);
  }
  for (int y = 20; y < 36; ++y) {
    EXPECT_EQ(Pixel(9, y), 0u);
    EXPECT_EQ(Pixel(26, y), 0u);
  }
}

TEST_F(Quill2DTest, TextShowsOverEarlierDepthAndWithoutBlending) {
  // Depth written close to the viewer must not hide text drawn afterwards.
  glClearColor(0, 0, 0, 1);
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  glBlendFunc(GL_ONE, GL_ZERO);
  Text(0, 0, "A");
  ExpectGlyph(0, 0, 'A', 0xFFFFFF);
}

TEST_F(Quill2DTest, TextLeavesLightingOnBlendingAndTexturingOff) {
  const int matrix_mode = Integer(GL_MATRIX_MODE);
  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "enabled before" : "disabled before");
    auto set = [&](GLenum cap) { before ? glEnable(cap) : glDisable(cap); };
    set(GL_LIGHTING);
    set(GL_BLEND);
    set(GL_TEXTURE_2D);
    Text(0, 0, "x");
    EXPECT_TRUE(IsEnabled(GL_LIGHTING));
    EXPECT_FALSE(IsEnabled(GL_BLEND));
    EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));
  }
  // The text routine restores what it changed on its own.
  EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(IsEnabled(GL_FOG));
  EXPECT_EQ(Integer(GL_MATRIX_MODE), matrix_mode);
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 2);  // the saved 2D layer's, plus the current
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Quill2DTest, BeginAndEndVex2DRoundTripTheStates) {
  // In the 3D state after Graphics3D, one 2D state is saved.
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 100);

  // One saved matrix on each stack, which BeginVex2D takes back.
  const GLenum stacks[] = {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
                           GL_TEXTURE_STACK_DEPTH};
  for (GLenum stack : stacks) EXPECT_EQ(Integer(stack), 2);

  BeginVex2D();
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
  EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  for (GLenum stack : stacks) EXPECT_EQ(Integer(stack), 1);
  EXPECT_FALSE(IsEnabled(GL_LIGHTING));
  EXPECT_FALSE(IsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(IsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(IsEnabled(GL_BLEND));
  // The 2D layer's projection is back: pixel (x, y) from the top-left maps to clip space.
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_FLOAT_EQ(projection[0], 2.0f / kWidth);
  EXPECT_FLOAT_EQ(projection[5], -2.0f / kHeight);
  EXPECT_FLOAT_EQ(projection[12], -1.0f);
  EXPECT_FLOAT_EQ(projection[13], 1.0f);
  // A change made in the 2D layer survives the next round trip.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);

  EndVex2D();
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 1);
  for (GLenum stack : stacks) EXPECT_EQ(Integer(stack), 2);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST, GL_NORMALIZE,
                     GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY}) {
    EXPECT_TRUE(IsEnabled(cap)) << "capability 0x" << std::hex << cap;
  }
  EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);

  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);  // a 3D-state change, dropped by the next BeginVex2D
  BeginVex2D();
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.0f);
  EXPECT_EQ(clear[2], 1.0f);
  EndVex2D();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Quill2DTest, OutOfTurnBracketCallsAreIgnoredAndLogged) {
  testing::LogCapture log;
  EndVex2D();  // already in the 3D state
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  BeginVex2D();
  BeginVex2D();  // already in the 2D layer
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // no stack underflow
  EndVex2D();
  EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);
  ASSERT_EQ(log.lines().size(), 2u) << log.Joined();
  EXPECT_TRUE(log.Contains("EndVex2D: not in the 2D layer"));
  EXPECT_TRUE(log.Contains("BeginVex2D: already in the 2D layer"));
}

TEST(Quill2DWithoutGraphics, CallsAreIgnoredAndLogged) {
  RestoreStartValues();
  testing::LogCapture log;
  BeginVex2D();
  EndVex2D();
  Text(0, 0, "x");
  ASSERT_EQ(log.lines().size(), 3u) << log.Joined();
  EXPECT_TRUE(log.Contains("Text: no graphics open; call Graphics3D first"));
}

TEST_F(Quill2DTest, TwoDLayerTextUsesTheCurrentColour) {
  BeginVex2D();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 0.0f, 0.0f);
  platform::DrawText(30, 40, "W");
  EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));
  EndVex2D();
  ExpectGlyph(30, 40, 'W', 0xFF0000);
}

TEST_F(Quill2DTest, CharactersOutsideTheFontAreSkipped) {
  ClearBlack();
  Text(0, 0, "\x01\x80Z");
  ExpectGlyph(0, 0, 'Z', 0xFFFFFF);
  EXPECT_EQ(platform::FontGlyph(31), nullptr);
  EXPECT_EQ(platform::FontGlyph(128), nullptr);
}

// Pixels of the whole back buffer that are not black.
int LitPixels() {
  std::vector<uint8_t> rgba(160 * 120 * 4);
  glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int lit = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  return lit;
}

TEST_F(Quill2DTest, TextFarOutsideTheIntegerRangeDrawsNothingAndStaysDefined) {
  // The pen advances 8 pixels a character; near the ends of the integer range it must not wrap
  // round into the window.
  const int positions[][2] = {{INT_MAX, 0}, {INT_MAX - 8, 0}, {INT_MAX - 20, 50}, {INT_MIN, 0},
                              {0, INT_MAX}, {0, INT_MIN},     {INT_MAX, INT_MAX}};
  for (const auto& at : positions) {
    SCOPED_TRACE(::testing::Message() << "at " << at[0] << ", " << at[1]);
    ClearBlack();
    Text(at[0], at[1], "ABCDEFGH");
    EXPECT_EQ(LitPixels(), 0);
    BeginVex2D();
    ClearBlack();
    platform::DrawText(at[0], at[1], "ABCDEFGH");
    EXPECT_EQ(LitPixels(), 0);
    EndVex2D();
  }
  // Text just left of the window still shows its later characters.
  ClearBlack();
  Text(-8, 0, "AB");
  ExpectGlyph(0, 0, 'B', 0xFFFFFF);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tessel
