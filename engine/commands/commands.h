// Tessel commands: the flat functions a program drives the engine with.
//
// One line per command, grouped by subsystem. A command takes its receiver first, then the
// operation's own arguments in the operation's order, and returns the operation's result.
#pragma once

#include <string_view>

#include "engine/math/math.h"

namespace tessel {

// ---- engine state ----
void RestoreStartValues();  // every class-wide variable back to its start value, every engine list emptied

// ---- graphics ----
int Graphics3D(int width, int height, int depth = 0, int mode = 2, int rate = 60, int flags = -1);  // open the 3D window (mode 0/1 full screen, 2+ window); exits with a message when impossible
int DisplayInfo(int log = 0);  // hardware report: 0 to the console, else to "TesselLog.txt"

// ---- 2D overlay ----
int BeginVex2D();                                   // enter the 2D layer's state
int EndVex2D();                                     // back to the engine's 3D state
int Text(int x, int y, std::string_view text);      // white 8x16 text at viewport pixels, in the 3D state

// ---- math ----
float VectorYaw(float x, float y, float z);    // yaw in degrees of a direction
float VectorPitch(float x, float y, float z);  // pitch in degrees of a direction

}  // namespace tessel
