// Heap allocation counter for benchmarks.
//
// alloc_counter.cpp replaces the global operator new / delete of the benchmark executable with
// versions that count every allocation. A benchmark that must not allocate wraps its loop in an
// AllocationCounter, which reports the allocations made per iteration as the counter
// "allocs_per_iter" (0 means the loop never touched the heap).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace tessel::bench {

std::uint64_t AllocationCount();  // global operator new calls since the program started

class AllocationCounter {
 public:
  explicit AllocationCounter(benchmark::State& state) : state_(state), start_(AllocationCount()) {}
  ~AllocationCounter() {
    state_.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - start_), benchmark::Counter::kAvgIterations);
  }
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

 private:
  benchmark::State& state_;
  std::uint64_t start_;
};

}  // namespace tessel::bench
