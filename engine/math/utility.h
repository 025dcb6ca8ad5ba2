// TUtility: small numeric helpers that belong to no vector or matrix.
#pragma once

namespace tessel {

class TUtility {
 public:
  // Moves current toward target by the fraction rate (0: stay, 1: arrive); used for smoothing.
  static float UpdateValue(float current, float target, float rate) { return current + (target - current) * rate; }
};

}  // namespace tessel
