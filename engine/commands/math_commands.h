// Math commands: angles of a direction.
//
// A command takes its receiver first, then the operation's own arguments in the operation's order,
// and returns the operation's result. One line per command; docs/COMMANDS.md is the reference.
#pragma once

#include "engine/math/math.h"

namespace tessel {

// ---- math ----
float VectorYaw(float x, float y, float z);    // yaw in degrees of a direction
float VectorPitch(float x, float y, float z);  // pitch in degrees of a direction

}  // namespace tessel
