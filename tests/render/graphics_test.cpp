// Opening graphics: the stored globals, the window, the probe, and the engine's standing state.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <tessel.h>

#include "engine/geometry/texture.h"
#include "support/gl_fixture.h"

namespace tessel {
namespace {

// Graphics3DTest does not derive from GLTest. Each test calls Graphics3D itself, so every case
// picks its own size, depth, mode and flags.
class Graphics3DTest : public ::testing::Test {
 protected:
  // Starting from the start values keeps globals such as width, mode, the filter list and the
  // probe results, left by an earlier test, out of these checks.
  void SetUp() override { RestoreStartValues(); }
  // Closing before the reset means the next test's Graphics3D opens a new window. CloseGraphics
  // with no window open does nothing, so tests that closed their own window still end cleanly.
  void TearDown() override {
    platform::CloseGraphics();
    RestoreStartValues();
  }
};

// What EnableStates switches on: the engine's standing capabilities and client arrays.
constexpr GLenum kStandingCaps[] = {GL_LIGHTING,     GL_DEPTH_TEST,   GL_FOG,
                                    GL_CULL_FACE,    GL_SCISSOR_TEST, GL_NORMALIZE,
                                    GL_VERTEX_ARRAY, GL_COLOR_ARRAY,  GL_NORMAL_ARRAY};

struct ModeCase {
  int depth, mode;
  int stored_depth;  // 0: a window
};

TEST_F(Graphics3DTest, ModeDecidesBetweenWindowAndFullScreen) {
  // The rule traced by the cases: a mode of 2 or more, or a negative one, gives a window with
  // stored depth 0. Modes 0 and 1 give full screen, where a depth of 0 is stored as 16 and any
  // other depth is kept.
  const ModeCase cases[] = {
      {32, 2, 0},   // mode 2: a window whatever depth was asked for
      {0, 1, 16},   // full screen, depth 0 becomes 16
      {24, 0, 24},  // full screen keeps the depth asked for
      {32, -1, 0},  // a negative mode counts as large: a window
      {16, 7, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " mode " << c.mode);
    Graphics3D(320, 240, c.depth, c.mode, 60, -1);
    EXPECT_EQ(TGlobal::width, 320);
    EXPECT_EQ(TGlobal::height, 240);
    EXPECT_EQ(TGlobal::mode, c.mode);
    EXPECT_EQ(TGlobal::rate, 60);
    EXPECT_EQ(TGlobal::depth, c.stored_depth);
    EXPECT_EQ(platform::GraphicsDepth(), c.stored_depth);
    // Full screen is read from a nonzero stored depth, so a window always reports depth 0 here.
    EXPECT_EQ(platform::GraphicsFullScreen(), c.stored_depth != 0);
    if (c.stored_depth == 0) {
      // (The test X server has a single screen mode, so a full screen keeps the server's size.)
      EXPECT_EQ(platform::GraphicsWidth(), 320);
      EXPECT_EQ(platform::GraphicsHeight(), 240);
    }
    // Each case closes and resets inside the loop so the next Graphics3D starts with no window
    // open.
    platform::CloseGraphics();
    RestoreStartValues();
  }
}

// Flags of -1 must give back and depth buffers. Accumulation is only checked for agreement between
// the reported flag and GL's bit count.
TEST_F(Graphics3DTest, FlagsMinusOneMeansBackDepthAndAccumulationBuffers) {
  Graphics3D(64, 64, 0, 2, 60, -1);
  const int flags = platform::GraphicsFlags();
  EXPECT_TRUE(flags & platform::kBufferBack);
  EXPECT_TRUE(flags & platform::kBufferDepth);
  GLint depth_bits = 0, accum_bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  glGetIntegerv(GL_ACCUM_RED_BITS, &accum_bits);
  EXPECT_GT(depth_bits, 0);
  EXPECT_EQ(accum_bits > 0, (flags & platform::kBufferAccum) != 0);
  GLboolean doublebuffer = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doublebuffer);
  EXPECT_TRUE(doublebuffer);
}

TEST_F(Graphics3DTest, ExplicitFlagsWithoutDepthGiveNoDepthBuffer) {
  Graphics3D(64, 64, 0, 2, 60, platform::kBufferBack);
  // The -1 start means a query that wrote nothing cannot pass as 0.
  GLint depth_bits = -1;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  EXPECT_EQ(depth_bits, 0);
}

// Graphics3D puts one filter first, with empty text and flags 9. A filter added afterwards with
// AddLast goes behind it, and the count of 2 shows Graphics3D added exactly one.
TEST_F(Graphics3DTest, DefaultTextureFilterIsFirst) {
  Graphics3D(64, 64);
  auto later = std::make_shared<TTextureFilter>();
  later->text = ".png";
  later->flags = 4;
  TTextureFilter::filter_list.AddLast(later);
  ASSERT_EQ(TTextureFilter::filter_list.Count(), 2u);
  const auto first = TTextureFilter::filter_list.First();
  EXPECT_EQ(first->text, "");
  EXPECT_EQ(first->flags, 9);
}

// These values come from the live driver, so only lower bounds are checked, apart from the support
// flags. vbo_enabled must follow the probe's VBOSupport.
TEST_F(Graphics3DTest, ProbesTheRealDriver) {
  Graphics3D(64, 64);
  EXPECT_FALSE(THardwareInfo::Vendor.empty());
  EXPECT_FALSE(THardwareInfo::Renderer.empty());
  EXPECT_FALSE(THardwareInfo::OGLVersion.empty());
  EXPECT_FALSE(THardwareInfo::Extensions.empty());
  EXPECT_GE(THardwareInfo::MaxLights, 8);
  EXPECT_GE(THardwareInfo::MaxTexSize, 64);
  EXPECT_GE(THardwareInfo::MaxTextures, 1);
  EXPECT_EQ(TGlobal::vbo_enabled, THardwareInfo::VBOSupport);
  // The software driver offers buffer objects and multitexture, which the engine relies on.
  EXPECT_EQ(THardwareInfo::VBOSupport, 1);
  EXPECT_EQ(THardwareInfo::MultiTexSupport, 1);
}

// This reads the state left directly by Graphics3D, before any RenderWorld or 2D call changes it.
TEST_F(Graphics3DTest, LeavesTheEngineStandingState) {
  Graphics3D(64, 64);
  for (GLenum cap : kStandingCaps) {
    EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
  }
  GLint value = 0;
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
  EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR);
  glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
  EXPECT_EQ(value, GL_NICEST);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
  EXPECT_EQ(value, GL_GEQUAL);
  // With GL_GEQUAL and 0.5, a fragment passes the alpha test only if its alpha is at least 0.5.
  GLfloat ref = 0, clear_depth = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth);
  EXPECT_FLOAT_EQ(ref, 0.5f);
  EXPECT_FLOAT_EQ(clear_depth, 1.0f);
  // Exactly one saved 2D state waits for the first BeginVex2D.
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &value);
  EXPECT_EQ(value, 1);
  // The client attribute stack likewise holds exactly one entry.
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Graphics3DTest, EnableStatesRestoresTheStandingCapabilities) {
  Graphics3D(64, 64);
  for (GLenum cap : kStandingCaps) {
    // Client arrays are switched off with glDisableClientState and the others with glDisable.
    // glIsEnabled reads both kinds, so one loop checks all nine after EnableStates.
    if (cap == GL_VERTEX_ARRAY || cap == GL_COLOR_ARRAY || cap == GL_NORMAL_ARRAY) {
      glDisableClientState(cap);
    } else {
      glDisable(cap);
    }
  }
  TGlobal::EnableStates();
  for (GLenum cap : kStandingCaps) {
    EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
  }
}

TEST(Graphics3DFailure, NoDisplayEndsTheProcessWithTheCause) {
  // The threadsafe style runs the death test in a fresh copy of the test binary. The unsetenv and
  // setenv calls therefore change only the child's environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no display variable and SDL forced to x11, Graphics3D cannot open a window and must exit
  // with code 1, printing the call and the cause.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Graphics3D(320, 240, 0, 2, 60, -1);
      },
      ::testing::ExitedWithCode(1), "Graphics3D\\(320, 240, 0, 2, 60, 42\\) failed: no display");
}

}  // namespace
}  // namespace tessel
