/*
 * Passes each angle command straight to the static TVector function of the same name.
 */
#include "engine/commands/math_commands.h"

namespace tessel {

// ---- math ----

float VectorYaw(float x, float y, float z) { return TVector::VectorYaw(x, y, z); }
float VectorPitch(float x, float y, float z) { return TVector::VectorPitch(x, y, z); }

}  // namespace tessel
