#include "engine/render/quill2d.h"

#include <GL/glew.h>

#include "engine/render/hardware_info.h"
#include "engine/render/render_local.h"
#include "engine/scene/global.h"
#include "platform/text2d.h"

namespace tessel {

int TQuill2D::BeginVex2D() {
  render_detail::PopLayerState();
  return 0;
}

int TQuill2D::EndVex2D() {
  render_detail::PushLayerState();
  TGlobal::EnableStates();
  glDisable(GL_TEXTURE_2D);
  render_detail::SetFixedState();
  return 0;
}

int TQuill2D::Text(int x, int y, std::string_view text) {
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
