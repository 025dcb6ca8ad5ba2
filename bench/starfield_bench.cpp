// The star field's per-frame work for the full 25,000 quads: re-facing every quad to a turning
// camera and fading the 125 grid copies. It must not allocate (allocs_per_iter 0).
//
// No window is needed: the field is built with a sprite file that does not exist, so the stars
// are untextured and nothing touches OpenGL.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "app/starfield.h"

namespace tessel {
namespace {

void BM_UpdateStarField25000(benchmark::State& state) {
  RestoreStartValues();
  platform::SeedRandom(1);
  EntityRef world = CreatePivot();
  EntityRef cam = CreatePivot(world);
  app::StarField field = app::BuildStarField(cam, world, "");
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      TurnEntity(cam, 0.3f, 0.7f, 0.5f);  // a new orientation each frame, as in flight
      app::UpdateStarField(field, cam);
      benchmark::DoNotOptimize(field.star_surf->vert_coords.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * app::kStarCount);
  field = {};
  RestoreStartValues();
}
BENCHMARK(BM_UpdateStarField25000)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same with the caches emptied between frames, as the program's drawing leaves them: every
// frame reads the quads and writes the corners from and to memory.
void BM_UpdateStarField25000AfterCacheFlush(benchmark::State& state) {
  RestoreStartValues();
  platform::SeedRandom(1);
  EntityRef world = CreatePivot();
  EntityRef cam = CreatePivot(world);
  app::StarField field = app::BuildStarField(cam, world, "");
  std::vector<char> other(64u << 20, 1);  // far more than the caches hold
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      state.PauseTiming();
      for (size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(other[i] + 1);
      benchmark::DoNotOptimize(other.data());
      TurnEntity(cam, 0.3f, 0.7f, 0.5f);
      state.ResumeTiming();
      app::UpdateStarField(field, cam);
      benchmark::DoNotOptimize(field.star_surf->vert_coords.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * app::kStarCount);
  field = {};
  RestoreStartValues();
}
BENCHMARK(BM_UpdateStarField25000AfterCacheFlush)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tessel
