// Opening the 3D window and the engine's standing OpenGL state.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/hardware_info.h"
#include "engine/render/render_local.h"
#include "engine/scene/global.h"
#include "platform/console.h"
#include "platform/window.h"

namespace tessel {
namespace render_detail {
namespace {

bool g_layer_saved = false;
bool g_color_matrix_saved = false;  // whether the saved state includes the colour matrix

// The colour matrix belongs to the imaging subset, which many drivers leave out. There,
// glMatrixMode(GL_COLOR) is an invalid enum and the push would land on the texture stack a second
// time, so the colour step is skipped. The extension string decides (the loader's own flag can
// claim the subset where the driver refuses the enum).
bool ColorMatrixAvailable() {
  const GLubyte* extensions = glGetString(GL_EXTENSIONS);
  return extensions && std::strstr(reinterpret_cast<const char*>(extensions), "GL_ARB_imaging");
}

void ForEachMatrixMode(bool with_color, void (*op)()) {
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    glMatrixMode(mode);
    op();
  }
  if (with_color) {
    glMatrixMode(GL_COLOR);
    op();
  }
}

}  // namespace

void PushLayerState() {
  g_layer_saved = true;
  g_color_matrix_saved = ColorMatrixAvailable();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  ForEachMatrixMode(g_color_matrix_saved, [] { glPushMatrix(); });
}

void PopLayerState() {
  g_layer_saved = false;
  glPopClientAttrib();
  glPopAttrib();
  ForEachMatrixMode(g_color_matrix_saved, [] { glPopMatrix(); });
}

bool LayerStateSaved() { return g_layer_saved; }

void SetFixedState() {
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glClearDepth(1);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glAlphaFunc(GL_GEQUAL, 0.5f);
}

}  // namespace render_detail

int TGlobal::Graphics3D(int width, int height, int depth, int mode, int rate, int flags) {
  if (flags == -1) flags = 42;
  if (static_cast<unsigned>(mode) <= 1u) {
    if (depth == 0) depth = 16;
  } else {
    depth = 0;
  }
  TGlobal::width = width;
  TGlobal::height = height;
  TGlobal::depth = depth;
  TGlobal::mode = mode;
  TGlobal::rate = rate;

  platform::SetGLGraphicsDriver(platform::kBufferBack);
  std::string error;
  if (!platform::OpenGraphics(width, height, depth, rate, flags, -1, -1, &error)) {
    std::fprintf(stderr, "Graphics3D(%d, %d, %d, %d, %d, %d) failed: %s\n", width, height, depth,
                 mode, rate, flags, error.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  GraphicsInit();
  TCamera::WindowOpened();  // cameras made before the window learn its size
  return 0;
}

int TGlobal::GraphicsInit() {
  auto filter = std::make_shared<TTextureFilter>();
  filter->text = "";
  filter->flags = 9;
  TTextureFilter::filter_list.AddLast(filter);

  std::string error;
  // The window resolved the entry points when it opened (and would have failed there); this
  // keeps GraphicsInit complete for a context made some other way.
  platform::InitGLExtensions(&error);
  THardwareInfo::GetInfo();
  // Buffer objects are used only when the driver both names the extension and hands out its entry
  // points; a driver that names it without them would otherwise crash the first mesh drawn.
  vbo_enabled = THardwareInfo::VBOSupport;
  if (vbo_enabled && !(glGenBuffersARB && glBindBufferARB && glBufferDataARB &&
                       glBufferSubDataARB && glDeleteBuffersARB)) {
    platform::DebugLog("Graphics3D: the driver names buffer objects but offers no entry points; "
                       "surfaces are drawn from client memory");
    vbo_enabled = 0;
  }

  render_detail::ForgetContextObjects();
  render_detail::PushLayerState();
  EnableStates();
  render_detail::SetFixedState();
  return 0;
}

int TGlobal::EnableStates() {
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glEnable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_NORMALIZE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  return 0;
}

}  // namespace tessel
