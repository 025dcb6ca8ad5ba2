// The clock, the random source and the memory figure.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace tessel::platform {
namespace {

TEST(Random, StaysWithinTheRangeWhicheverWayRoundItIsGiven) {
  SeedRandom(7);
  // Two of the ranges are given high end first, and RandomRange must treat them the same as the
  // ordered form.
  const double ranges[][2] = {{2.0, 5.0}, {5.0, 2.0}, {-1.0, 1.0}, {-10.0, -20.0}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << range[0] << ", " << range[1]);
    const double lo = std::min(range[0], range[1]);
    const double hi = std::max(range[0], range[1]);
    // Each tracker starts at the opposite end, so the first draw moves both of them.
    double smallest = hi, largest = lo;
    for (int i = 0; i < 10000; ++i) {
      const double value = RandomRange(range[0], range[1]);
      ASSERT_GE(value, lo);
      // Values fall in the half-open range: the lower end can occur, the upper end never does.
      ASSERT_LT(value, hi);
      smallest = std::min(smallest, value);
      largest = std::max(largest, value);
    }
    // Spread over the whole range, not stuck in one corner of it.
    EXPECT_LT(smallest, lo + (hi - lo) * 0.01);
    EXPECT_GT(largest, hi - (hi - lo) * 0.01);
  }
}

TEST(Random, NeverReturnsTheUpperBoundEvenWhenRoundingWould) {
  SeedRandom(11);
  // Doubles near 1e16 are 2 apart, so lo + u * 2 rounds up to hi for about half of all u.
  const double lo = 1e16, hi = 1e16 + 2;
  ASSERT_NE(lo, hi);
  // No double lies between 1.0 and one_above, so 1.0 is the only value this range can return.
  const double one_above = std::nextafter(1.0, 2.0);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(RandomRange(lo, hi), lo);
    // With the ends swapped, the answer is still the smaller end.
    ASSERT_EQ(RandomRange(hi, lo), lo);
    ASSERT_EQ(RandomRange(1.0, one_above), 1.0);
  }
}

TEST(Random, EqualEndsGiveThatValue) {
  // When both ends are equal, that value is returned, even though the half-open range would
  // otherwise be empty.
  for (double v : {0.0, -3.5, 1e300}) EXPECT_EQ(RandomRange(v, v), v);
}

TEST(Random, ASeedRepeatsItsSequence) {
  auto draw = [](uint64_t seed) {
    SeedRandom(seed);
    std::vector<double> values;
    for (int i = 0; i < 20; ++i) values.push_back(RandomRange(0.0, 1000.0));
    return values;
  };
  const std::vector<double> first = draw(42);
  EXPECT_EQ(draw(42), first);
  // A different seed must give a different sequence of 20 draws.
  EXPECT_NE(draw(43), first);
}

TEST(Clock, ManualClockHoldsItsValueUntilResumed) {
  SetManualClock(1234);
  EXPECT_EQ(Millisecs(), 1234);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Millisecs(), 1234);
  // The manual clock also takes negative values and returns them unchanged.
  SetManualClock(-50);
  EXPECT_EQ(Millisecs(), -50);

  ResumeRealClock();
  const int64_t start = Millisecs();
  EXPECT_GE(start, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // After resuming, the real clock must advance by at least the 30 ms slept.
  EXPECT_GE(Millisecs() - start, 30);
}

TEST(Memory, GrowsWithALargeAllocation) {
  const int64_t before = MemoryInUse();
  ASSERT_GT(before, 0);
  // 32 << 20 is 33554432 bytes, i.e. 32 MiB.
  constexpr size_t kBytes = 32u << 20;
  auto block = std::make_unique<char[]>(kBytes);
  // Writing one byte every 4096 bytes touches each page of the block, so the whole block is in use
  // rather than only reserved.
  for (size_t i = 0; i < kBytes; i += 4096) block[i] = static_cast<char>(i);
  EXPECT_GE(MemoryInUse() - before, static_cast<int64_t>(kBytes));
  block.reset();
  // Once the block is freed, the growth over the starting figure must fall below the block's size.
  EXPECT_LT(MemoryInUse() - before, static_cast<int64_t>(kBytes));
}

}  // namespace
}  // namespace tessel::platform
