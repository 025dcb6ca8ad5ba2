// A surface's OpenGL buffer objects: releasing them.
#include <GL/glew.h>

#include "engine/geometry/surface.h"
#include "platform/window.h"

namespace tessel {

TSurface::~TSurface() { FreeVBO(); }

int TSurface::FreeVBO() {
  if (vbo_id[0] == 0) return 0;
  // Without a context (the window closed first) the buffers went with it.
  if (platform::GraphicsOpen() && glDeleteBuffersARB) glDeleteBuffersARB(6, vbo_id.data());
  vbo_id.fill(0);
  vbo_verts = 0;
  vbo_tris = 0;
  return 0;
}

}  // namespace tessel
