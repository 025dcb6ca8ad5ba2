// Clock, random source and memory figure.
#pragma once

#include <cstdint>

namespace tessel::platform {

// Milliseconds since the platform layer was first used (or the value set by SetManualClock).
int64_t Millisecs();

// Freezes the clock at `ms` for tests and replays; later calls move it. ResumeRealClock undoes it.
void SetManualClock(int64_t ms);
void ResumeRealClock();

// Uniform in [min(a, b), max(a, b)); a == b gives a. The source is seeded from the clock on first use.
double RandomRange(double a, double b);

// Restarts the random sequence from a fixed seed (tests, benchmarks, reproducible star fields).
void SeedRandom(uint64_t seed);

// Bytes of heap memory in use by the process, or 0 where the figure cannot be had.
int64_t MemoryInUse();

}  // namespace tessel::platform
