// A surface's OpenGL buffer objects: releasing them, and letting go of names from a closed context.
#include <GL/glew.h>

#include "engine/geometry/surface.h"
#include "platform/window.h"

namespace tessel {

TSurface::~TSurface() { FreeVBO(); }

int TSurface::FreeVBO() {
  if (vbo_id[0] == 0) return 0;
  // Buffers of a context that has closed went with it; their names may belong to other buffers of
  // the open context, so they are only deleted in the context that made them.
  if (platform::GraphicsOpen() && vbo_id.context == platform::GraphicsContextId() &&
      glDeleteBuffersARB) {
    glDeleteBuffersARB(6, vbo_id.data());
  }
  vbo_id.fill(0);
  vbo_verts = 0;
  vbo_tris = 0;
  draw_runs.tris = 0;
  return 0;
}

bool TSurface::ForgetStaleBuffers() {
  if (vbo_id[0] == 0 || vbo_id.context == platform::GraphicsContextId()) return false;
  vbo_id.fill(0);
  vbo_verts = 0;
  vbo_tris = 0;
  draw_runs.tris = 0;
  reset_vbo = kChangedAll;
  return true;
}

}  // namespace tessel
