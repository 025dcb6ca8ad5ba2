// The graphics window and its OpenGL context.
//
// One window at a time, with a compatibility-profile context so the fixed-function pipeline is
// available. Opening sets the 2D layer's OpenGL state (see text2d.h) and resolves the extension
// entry points through GLEW.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tessel::platform {

class Pixmap;

// Buffer flag bits for OpenGraphics.
inline constexpr int kBufferBack = 2;      // double-buffered
inline constexpr int kBufferAlpha = 4;     // destination alpha
inline constexpr int kBufferDepth = 8;     // depth buffer
inline constexpr int kBufferStencil = 16;  // stencil buffer
inline constexpr int kBufferAccum = 32;    // accumulation buffer

// Makes OpenGL the current graphics driver; `default_flags` are OR-ed into every OpenGraphics call.
void SetGLGraphicsDriver(int default_flags);

// Opens a window (depth 0) or a full screen of the given colour depth, refresh rate and buffer
// flags at (x, y); (-1, -1) centres a window on the desktop. Closes any window already open.
// On failure returns false and puts the cause in *error (no display, no OpenGL context, ...).
// Once open, the next MouseXSpeed and MouseYSpeed answer 0.
bool OpenGraphics(int width, int height, int depth, int rate, int flags, int x, int y,
                  std::string* error);
// Closes the window and its context, if one is open; the process also does so at its end.
void CloseGraphics();
bool GraphicsOpen();
// Identifies the open window's OpenGL context: a number no earlier context of the process had, or
// 0 while no window is open. Buffer and texture names are only meaningful in the context they were
// made in, so objects keep this number beside their names.
uint32_t GraphicsContextId();

// Size of the drawable in pixels, and the colour depth that was asked for (0 for a window).
int GraphicsWidth();
int GraphicsHeight();
int GraphicsDepth();
// The buffer flags the open context really has (an accumulation buffer may be refused by the driver).
int GraphicsFlags();
// True when the window covers the screen (a colour depth other than 0 was asked for). A display that
// cannot switch to the requested mode keeps its own size; GraphicsWidth/Height tell which it is.
bool GraphicsFullScreen();

// Shows the back buffer; `sync` waits for the vertical retrace. Also processes pending window and
// input events.
void Flip(bool sync);

// Resolves the OpenGL extension entry points for the current context; false with a cause when the
// loader fails.
bool InitGLExtensions(std::string* error);

// Address of an OpenGL entry point by name, or null.
void* GLProcAddress(const char* name);

// The back buffer as a 32-bit RGBA pixmap, top row first (for screenshots and tests).
std::shared_ptr<Pixmap> GrabBackBuffer();

}  // namespace tessel::platform
