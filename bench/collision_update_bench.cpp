// The collision pass of UpdateWorld: 1,000 ellipsoids moving over a 100,000-triangle height field,
// and one ellipsoid sliding over a 1,000,000-triangle height field. Everything goes through the
// commands a program uses; no OpenGL context is needed.
//
// Each update every ellipsoid is moved as a program would move a walking character: down by a
// gravity step and sideways along a circle of its own, then UpdateWorld puts it back onto the
// ground (response 2, slide), so each sweep has a contact with the terrain. The height fields are
// the rolling terrain of the picking benchmarks, front faces up.
//
// One update of the single ellipsoid is timed on its own, so that figure is a median per update
// (counter median_us) besides Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "workloads/terrain.h"
#include <tessel.h>

namespace tessel {
namespace {

constexpr int kMovers = 1;
constexpr int kGround = 2;

MeshRef HeightField(int cells, int rows_per_strip) {
  MeshRef mesh = bench::HeightField(cells, rows_per_strip);
  EntityType(mesh, kGround);
  return mesh;
}

// An ellipsoid 0.5 wide and 1 high standing on the terrain at (x, z), its path starting there.
EntityRef Walker(float x, float z) {
  EntityRef ent = CreatePivot();
  EntityRadius(ent, 0.5f, 1.0f);
  PositionEntity(ent, x, bench::TerrainHeight(int(x), int(z)) + 4.0f, z);
  EntityType(ent, kMovers);
  return ent;
}

struct Walk {
  EntityRef ent;
  float phase;  // where on its circle it is
  float turn;   // how far round the circle one update takes it
};

// One update's motion: a gravity step down and a step of 0.1 along the walker's circle.
void Step(Walk& w) {
  w.phase += w.turn;
  const bench::Move m = bench::WalkStep(w.phase);
  TranslateEntity(w.ent, m.dx, m.dy, m.dz);
}

// 1,000 ellipsoids over a 224 x 224 cell height field (100,352 triangles, one surface).
void BM_UpdateWorld1000EllipsoidsOnHeightField100K(benchmark::State& state) {
  RestoreStartValues();
  MeshRef ground = HeightField(224, 224);
  Collisions(kMovers, kGround, 2, 2);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(20.0f, 204.0f), phase(0.0f, 6.2831853f),
      turn(0.01f, 0.05f);
  std::vector<Walk> walks;
  for (int i = 0; i < 1000; ++i)
    walks.push_back({Walker(pos(rng), pos(rng)), phase(rng), turn(rng)});
  // Settle them onto the ground (and build the tree) before measuring.
  for (int i = 0; i < 20; ++i) {
    for (Walk& w : walks) Step(w);
    UpdateWorld();
  }
  size_t impacts = 0, updates = 0;
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      for (Walk& w : walks) Step(w);
      UpdateWorld();
      impacts += size_t(CountCollisions(walks.front().ent));
      ++updates;
    }
  }
  state.counters["triangles"] = CountTriangles(ground);
  state.counters["impacts_first"] = updates ? double(impacts) / double(updates) : 0.0;
  RestoreStartValues();
}
BENCHMARK(BM_UpdateWorld1000EllipsoidsOnHeightField100K)->Unit(benchmark::kMillisecond);

// One ellipsoid over a 708 x 708 cell height field (1,002,528 triangles in eight surfaces).
void BM_UpdateWorld1EllipsoidOnHeightField1M(benchmark::State& state) {
  RestoreStartValues();
  MeshRef ground = HeightField(708, 91);
  Collisions(kMovers, kGround, 2, 2);
  Walk walk{Walker(354.0f, 254.0f), 0.0f, 0.001f};  // a circle of 100 units round the middle
  for (int i = 0; i < 20; ++i) {
    Step(walk);
    UpdateWorld();
  }
  std::vector<double> times;
  times.reserve(1 << 20);
  size_t impacts = 0, updates = 0;
  double travel = 0;  // horizontal distance covered, to show it slides rather than sticks
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      const float x0 = EntityX(walk.ent), z0 = EntityZ(walk.ent);
      Step(walk);
      const auto t0 = std::chrono::steady_clock::now();
      UpdateWorld();
      const auto t1 = std::chrono::steady_clock::now();
      if (times.size() < times.capacity()) {
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
      impacts += size_t(CountCollisions(walk.ent));
      travel += std::hypot(EntityX(walk.ent) - x0, EntityZ(walk.ent) - z0);
      ++updates;
    }
  }
  state.counters["travel_per_update"] = updates ? travel / double(updates) : 0.0;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["impacts"] = updates ? double(impacts) / double(updates) : 0.0;
  state.counters["triangles"] = CountTriangles(ground);
  RestoreStartValues();
}
BENCHMARK(BM_UpdateWorld1EllipsoidOnHeightField1M)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessel
