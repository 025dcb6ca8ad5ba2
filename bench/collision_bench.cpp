// Picking: building the collision tree of a 1,000,000-triangle height field, thin and thick ray
// picks against it, and picks among 1,000 entities picked as spheres. Everything goes through the
// commands a program uses; no OpenGL context is needed.
//
// The height field is a 708 x 708 grid of cells (1,002,528 triangles) cut into strips of 91 cell
// rows, each strip one surface of 92 x 709 vertices (under the 65,536 a surface can address).
// The pick rays are what a mouse pick over such a terrain looks like: from 20 units above a random
// point, aimed down at a point on the ground 5-40 units away in a random direction, and running
// twice that far, so every ray crosses the ground.
//
// A pick's time is measured one by one, so the figures are medians per ray (counter median_us)
// besides Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "workloads/terrain.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"

namespace tessel {
namespace {

using bench::Ray;

MeshRef HeightField() { return bench::HeightField(bench::kBigCells, bench::kBigRowsPerStrip); }

// Runs one pick per iteration over `rays` in turn; reports the median per ray and the share that hit.
template <typename PickFn>
void TimePicks(benchmark::State& state, const std::vector<Ray>& rays, PickFn pick) {
  std::vector<double> times;
  times.reserve(1 << 20);
  size_t next = 0, hits = 0, picks = 0;
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      const Ray& r = rays[next];
      next = (next + 1) % rays.size();
      const auto t0 = std::chrono::steady_clock::now();
      const bool hit = pick(r);
      const auto t1 = std::chrono::steady_clock::now();
      if (times.size() < times.capacity()) {
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
      hits += hit;
      ++picks;
    }
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["hit_share"] = picks ? double(hits) / double(picks) : 0.0;
}

// TreeCheck after a geometry change: the whole tree of the height field built again.
void BM_PickTreeBuildHeightField1M(benchmark::State& state) {
  RestoreStartValues();
  MeshRef mesh = HeightField();
  for (auto _ : state) {
    mesh->col_tree->reset_col_tree = 1;
    mesh->col_tree->TreeCheck(*mesh);
    benchmark::DoNotOptimize(mesh->col_tree->c_col_tree.get());
  }
  state.counters["triangles"] = mesh->CountTriangles();
  RestoreStartValues();
}
BENCHMARK(BM_PickTreeBuildHeightField1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// LinePick against the height field in polygon mode; state.range(0) is the radius.
void BM_LinePickHeightField1M(benchmark::State& state) {
  RestoreStartValues();
  MeshRef mesh = HeightField();
  EntityPickMode(mesh, 2);
  const std::vector<Ray> rays = bench::TerrainRays(4096);
  const float radius = float(state.range(0));
  LinePick(0, 50, 0, 1, -100, 1, radius);  // the first pick builds the tree
  TimePicks(state, rays, [&](const Ray& r) {
    return LinePick(r.x, r.y, r.z, r.dx, r.dy, r.dz, radius) != nullptr;
  });
  RestoreStartValues();
}
BENCHMARK(BM_LinePickHeightField1M)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,000 cubes picked as spheres of radius 1, scattered through a 100-unit box; rays cross it.
void BM_LinePick1000Spheres(benchmark::State& state) {
  RestoreStartValues();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
  for (int i = 0; i < 1000; ++i) {
    MeshRef cube = CreateCube();
    PositionEntity(cube, pos(rng), pos(rng), pos(rng));
    EntityPickMode(cube, 1);
  }
  std::vector<Ray> rays;
  for (int i = 0; i < 4096; ++i) {
    const float x = pos(rng), y = pos(rng), z = -60.0f;
    rays.push_back({x, y, z, pos(rng) - x, pos(rng) - y, 120.0f});
  }
  LinePick(0, 0, -60, 0, 0, 120, 0);  // the cubes' trees are built on the first pick
  TimePicks(state, rays, [](const Ray& r) {
    return LinePick(r.x, r.y, r.z, r.dx, r.dy, r.dz, 0) != nullptr;
  });
  RestoreStartValues();
}
BENCHMARK(BM_LinePick1000Spheres)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessel
