/*
 * Opens a real graphics window of kWidth by kHeight around each test and reads back pixels and GL
 * state. SetUp and TearDown both call RestoreStartValues, so each test starts from the same engine
 * state and leaves it behind for the next.
 */
#include "support/gl_fixture.h"

#include <GL/glew.h>

#include <cstdlib>

#include <tessel.h>

namespace tessel::testing {

void GLTest::SetUp() {
  RestoreStartValues();
  Graphics3D(kWidth, kHeight, 0, 2, 60, -1);
}

void GLTest::TearDown() {
  platform::CloseGraphics();
  RestoreStartValues();
}

uint32_t GLTest::Pixel(int x, int y) {
  uint8_t rgba[4] = {};
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // GL counts rows from the bottom, so y from the top is flipped: y = 0 reads row 119.
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopClientAttrib();
  // Alpha is dropped, so pixels compare as 0xRRGGBB.
  return (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 cover blue, green and red; alpha is ignored.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

bool GLTest::IsEnabled(unsigned cap) { return glIsEnabled(cap) == GL_TRUE; }

int GLTest::Integer(unsigned name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace tessel::testing
