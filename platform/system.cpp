#include "platform/system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the sanitizer runtime (the compiler ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessel::platform {

namespace {

struct ClockState {
  std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  bool manual = false;
  int64_t manual_ms = 0;
};

// Created on first use, which is what "since the platform layer was first used" means here.
ClockState& Clock() {
  static ClockState state;
  return state;
}

struct RandomState {
  std::mt19937_64 engine;
  bool seeded = false;
};

RandomState& Random() {
  static RandomState state;
  return state;
}

}  // namespace

int64_t Millisecs() {
  ClockState& clock = Clock();
  if (clock.manual) return clock.manual_ms;
  auto elapsed = std::chrono::steady_clock::now() - clock.origin;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void SetManualClock(int64_t ms) {
  ClockState& clock = Clock();
  clock.manual = true;
  clock.manual_ms = ms;
}

void ResumeRealClock() { Clock().manual = false; }

double RandomRange(double a, double b) {
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  if (lo == hi) return lo;

  RandomState& random = Random();
  if (!random.seeded) {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    random.engine.seed(static_cast<uint64_t>(ticks));
    random.seeded = true;
  }
  // The top 53 bits give a double in [0, 1) exactly; scaling by the span can still round up to
  // `hi` when the span is wide relative to `lo`, so the result is pulled back below it.
  const double unit = static_cast<double>(random.engine() >> 11) * 0x1.0p-53;
  const double value = lo + unit * (hi - lo);
  if (value >= hi) return std::nextafter(hi, lo);
  return value;
}

void SeedRandom(uint64_t seed) {
  RandomState& random = Random();
  random.engine.seed(seed);
  random.seeded = true;
}

int64_t MemoryInUse() {
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer every block comes from its own allocator, not from glibc's arenas.
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  // Small blocks live in the arenas (uordblks); large ones are mapped on their own (hblkhd).
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
  return 0;
#endif
}

}  // namespace tessel::platform
