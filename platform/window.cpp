// SDL2 window with a compatibility-profile OpenGL context, GLEW entry points.
#include "platform/window.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/input.h"
#include "platform/pixmap.h"
#include "platform/text2d.h"

namespace tessel::platform {
namespace {

// Zeroed back by CloseGraphics apart from default_flags and swap_interval; OpenGraphics sets
// swap_interval to -1 itself.
struct WindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  int default_flags = 0;
  int width = 0, height = 0, depth = 0, flags = 0;
  // -1 never equals 0 or 1, so the first Flip after each open always sets the interval.
  int swap_interval = -1;  // unknown until the first flip
  uint32_t context_id = 0;  // of the open context; 0 while none is open
};
WindowState g_window;
// Only grows, so each context gets a number no earlier one had and 0 stays free to mean none.
uint32_t g_contexts_opened = 0;

void SetAttributes(int depth, int flags) {
  // Reset first so an earlier attempt's settings, such as accumulation sizes, do not carry into
  // this one.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // Depth 16 asks for 5-6-5 bits, depths 1 to 15 for 4 bits a channel, and anything else, 0, 24 or
  // 32 among them, for 8.
  const int channel = (depth == 16) ? 5 : (depth > 0 && depth < 16) ? 4 : 8;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, depth == 16 ? 6 : channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, (flags & kBufferAlpha) ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (flags & kBufferBack) ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, (flags & kBufferDepth) ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, (flags & kBufferStencil) ? 8 : 0);
  const int accum = (flags & kBufferAccum) ? 16 : 0;
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
}

// One attempt at a window plus context with the given buffer flags.
bool TryOpen(int width, int height, int depth, int rate, int flags, int x, int y, std::string* error) {
  SetAttributes(depth, flags);
  Uint32 window_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (depth != 0) window_flags |= SDL_WINDOW_FULLSCREEN;
  const int px = (x == -1) ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : x;
  const int py = (y == -1) ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : y;
  SDL_Window* window = SDL_CreateWindow("Tessel", px, py, width, height, window_flags);
  if (!window) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // The mode closest to width x height at `rate` is looked up; if SDL finds none, no mode is set
  // for the window.
  if (depth != 0) {
    SDL_DisplayMode mode{};
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = rate;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &mode, &closest)) {
      SDL_SetWindowDisplayMode(window, &closest);
    }
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    *error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
    // On failure the window goes too, so a retry starts from nothing and g_window is left as it
    // was.
    SDL_DestroyWindow(window);
    return false;
  }
  g_window.window = window;
  g_window.context = context;
  return true;
}

}  // namespace

void SetGLGraphicsDriver(int default_flags) { g_window.default_flags = default_flags; }

bool OpenGraphics(int width, int height, int depth, int rate, int flags, int x, int y,
                  std::string* error) {
  // A null error pointer is swapped for a local string, so the code below can always write a
  // cause.
  std::string scratch;
  if (!error) error = &scratch;
  // Closing first means that a failed call also leaves no window open.
  CloseGraphics();
  if (width <= 0 || height <= 0) {
    *error = "invalid window size " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no display available: ") + SDL_GetError();
    return false;
  }
  // The static initializer runs once, so CloseGraphics is registered with atexit only on the first
  // call.
  static const bool close_at_exit = std::atexit(CloseGraphics) == 0;
  (void)close_at_exit;
  flags |= g_window.default_flags;
  // Example: flags 2 | 8 | 32 = 42 that fail are tried again as 10, and GraphicsFlags then reports
  // 10.
  if (!TryOpen(width, height, depth, rate, flags, x, y, error)) {
    // Some drivers offer no accumulation-buffer visual; a window without one is more useful than
    // none, and full-scene anti-aliasing then simply has nothing to accumulate into.
    if (!(flags & kBufferAccum)) return false;
    flags &= ~kBufferAccum;
    if (!TryOpen(width, height, depth, rate, flags, x, y, error)) return false;
    DebugLog("Graphics: the driver offers no accumulation buffer; opened without one");
  }
  // Made current before GLEW, the size query and Set2DState, all of which act on the current
  // context.
  SDL_GL_MakeCurrent(g_window.window, g_window.context);
  g_window.context_id = ++g_contexts_opened;
  // The size is read back from the drawable rather than taken from the request, since a
  // full-screen mode may not be granted.
  SDL_GL_GetDrawableSize(g_window.window, &g_window.width, &g_window.height);
  g_window.depth = depth;
  g_window.flags = flags;
  g_window.swap_interval = -1;
  // A loader failure closes the half-opened window, so false never leaves one open.
  if (!InitGLExtensions(error)) {
    CloseGraphics();
    return false;
  }
  Set2DState(g_window.width, g_window.height);
  // Where the pointer was before this window is no travel in it.
  RestartMouseSpeed();
  return true;
}

void CloseGraphics() {
  if (g_window.window) {
    // Released while the context still exists, so glIsTexture and glDeleteTextures act on the
    // atlas of this context.
    ReleaseFontTexture();
    SDL_GL_DeleteContext(g_window.context);
    SDL_DestroyWindow(g_window.window);
    g_window.window = nullptr;
    g_window.context = nullptr;
    g_window.width = g_window.height = g_window.depth = g_window.flags = 0;
    g_window.context_id = 0;
  }
  // The video subsystem stays up: the next window opens faster, and the OpenGL driver stays loaded
  // for the life of the process.
}

bool GraphicsOpen() { return g_window.window != nullptr; }
uint32_t GraphicsContextId() { return g_window.context_id; }
int GraphicsWidth() { return g_window.width; }
int GraphicsHeight() { return g_window.height; }
int GraphicsDepth() { return g_window.depth; }
int GraphicsFlags() { return g_window.flags; }
bool GraphicsFullScreen() {
  return g_window.window && (SDL_GetWindowFlags(g_window.window) & SDL_WINDOW_FULLSCREEN);
}

void Flip(bool sync) {
  if (g_window.window) {
    const int interval = sync ? 1 : 0;
    // The interval is only set when `sync` changes, not on every frame.
    if (interval != g_window.swap_interval) {
      SDL_GL_SetSwapInterval(interval);
      g_window.swap_interval = interval;
    }
    SDL_GL_SwapWindow(g_window.window);
  }
  PollEvents();
}

bool InitGLExtensions(std::string* error) {
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // GLEW built for GLX reports "no GLX display" under some EGL set-ups although the GL entry points
  // resolved; glGetString answering is the test that counts.
  if (result != GLEW_OK && glGetString(GL_VERSION) == nullptr) {
    if (error) {
      *error = std::string("cannot resolve OpenGL entry points: ") +
               reinterpret_cast<const char*>(glewGetErrorString(result));
    }
    return false;
  }
  // Clears error flags left by the loader, so the next glGetError reports only later calls.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

void* GLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

std::shared_ptr<Pixmap> GrabBackBuffer() {
  if (!g_window.window) return nullptr;
  // RGBA gives a pitch of 4 * width, a multiple of 4, matching pack alignment 4 with row length 0,
  // so glReadPixels writes each row where Row(y) points.
  auto pixmap = Pixmap::Create(g_window.width, g_window.height, PixelFormat::kRGBA8888);
  if (!pixmap) return nullptr;
  GLint read_buffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Reads the back buffer of a double-buffered context and the front otherwise; the caller's read
  // buffer is put back afterwards.
  glReadBuffer((g_window.flags & kBufferBack) ? GL_BACK : GL_FRONT);
  glReadPixels(0, 0, g_window.width, g_window.height, GL_RGBA, GL_UNSIGNED_BYTE, pixmap->pixels());
  glPopClientAttrib();
  glReadBuffer(static_cast<GLenum>(read_buffer));
  // OpenGL's rows run bottom-up; pixmaps run top-down.
  std::vector<uint8_t> swap(static_cast<size_t>(pixmap->pitch()));
  // Rows swap from the outside in: for height 5, 0 with 4 and 1 with 3, while row 2 stays.
  for (int y = 0, other = g_window.height - 1; y < other; ++y, --other) {
    std::memcpy(swap.data(), pixmap->Row(y), swap.size());
    std::memcpy(pixmap->Row(y), pixmap->Row(other), swap.size());
    std::memcpy(pixmap->Row(other), swap.data(), swap.size());
  }
  return pixmap;
}

}  // namespace tessel::platform
