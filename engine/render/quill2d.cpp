#include "engine/render/quill2d.h"

#include <GL/glew.h>

#include <string>

#include "engine/render/hardware_info.h"
#include "engine/render/render_local.h"
#include "engine/scene/global.h"
#include "platform/console.h"
#include "platform/text2d.h"
#include "platform/window.h"

namespace tessel {

namespace {

// The 2D bracket only makes sense with a window, and only in alternation: a second BeginVex2D
// would pop a state that was never saved, a second EndVex2D would bury the saved one.
bool Usable(const char* command) {
  if (!platform::GraphicsOpen()) {
    platform::DebugLog(std::string(command) + ": no graphics open; call Graphics3D first");
    return false;
  }
  return true;
}

}  // namespace

int TQuill2D::BeginVex2D() {
  if (!Usable("BeginVex2D")) return 0;
  if (!render_detail::LayerStateSaved()) {
    platform::DebugLog("BeginVex2D: already in the 2D layer; call EndVex2D first");
    return 0;
  }
  render_detail::PopLayerState();
  return 0;
}

int TQuill2D::EndVex2D() {
  if (!Usable("EndVex2D")) return 0;
  if (render_detail::LayerStateSaved()) {
    platform::DebugLog("EndVex2D: not in the 2D layer; call BeginVex2D first");
    return 0;
  }
  render_detail::PushLayerState();
  TGlobal::EnableStates();
  glDisable(GL_TEXTURE_2D);
  render_detail::SetFixedState();
  // The 3D state just left was dropped by BeginVex2D's pop, its polygon mode with it; the
  // wireframe switch holds until the program changes it.
  glPolygonMode(GL_FRONT, TGlobal::wireframe ? GL_LINE : GL_FILL);
  return 0;
}

int TQuill2D::Text(int x, int y, std::string_view text) {
  if (!Usable("Text")) return 0;
  if (THardwareInfo::VBOSupport && glActiveTextureARB && glClientActiveTextureARB) {
    glActiveTextureARB(GL_TEXTURE0);
    glClientActiveTextureARB(GL_TEXTURE0);
  }
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  glEnable(GL_BLEND);
  platform::DrawGLText(x, y, text);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  return 0;
}

}  // namespace tessel
