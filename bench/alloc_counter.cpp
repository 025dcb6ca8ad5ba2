// Counting replacements of the global allocation functions (see alloc_counter.h). They take memory
// from malloc so that counting never recurses into operator new.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Relaxed atomic increments and loads: it is only a tally, readable from any thread, and orders no
// other memory.
std::atomic<std::uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request asks malloc for one byte, since malloc(0) may return null, which OrThrow
  // would report as a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  // Example: size 10, alignment 16 gives (10 + 15) / 16 * 16 = 16; size 0 rounds to 0, so the
  // request becomes one alignment's worth.
  const std::size_t rounded = (size + align - 1) / align * align;  // aligned_alloc wants a multiple
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// The throwing forms pass their result through here; the nothrow forms return the null pointer as
// it is.
void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace tessel::bench {

std::uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace tessel::bench

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, a);
}

// Every form goes to free, which releases both malloc and aligned_alloc memory; frees are not
// counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Proves the counter is live: one allocation per iteration must read as allocs_per_iter=1, so a 0
// elsewhere means "no allocation" and not "not counted".
void BM_AllocCounterSelfCheck(benchmark::State& state) {
  // Constructed before the loop, so its destructor reports the allocations made during the loop
  // divided by the iteration count.
  tessel::bench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // One counted operator new per iteration, so allocs_per_iter reads 1.
    int* p = new int(7);
    benchmark::DoNotOptimize(p);
    delete p;
  }
}
BENCHMARK(BM_AllocCounterSelfCheck);

}  // namespace
