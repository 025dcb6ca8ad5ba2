#include "support/gl_fixture.h"

#include <GL/glew.h>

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
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopClientAttrib();
  return (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}

bool GLTest::IsEnabled(unsigned cap) { return glIsEnabled(cap) == GL_TRUE; }

int GLTest::Integer(unsigned name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace tessel::testing
