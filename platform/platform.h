// Tessel platform layer: the thin contract between the engine and the machine.
//
// What it does: one OpenGL window (SDL2 + GLEW), input polled by Windows virtual-key codes, a
// millisecond clock, a seedable random source, the memory figure, console and debug-log output,
// files and little-endian byte streams, pixmaps with their image decoders, and the 2D layer with
// the built-in 8x16 bitmap font.
//
// What it does not do: no scene, no entities, no engine state. Nothing here knows the engine; the
// engine calls down into it, never the other way.
//
// Test hooks: the clock can be set by hand, key and mouse state can be scripted, and the debug log
// can be captured, so the engine's logic runs without a window.
#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pixmap.h"
#include "platform/system.h"
#include "platform/text2d.h"
#include "platform/window.h"
