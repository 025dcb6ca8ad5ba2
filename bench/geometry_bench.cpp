// Geometry hot paths: filling surfaces vertex by vertex and triangle by triangle, as the primitive
// builders and the model loader do, and large ready-made spheres built whole. One iteration of the
// fill benchmarks adds 1,000,000 vertices and the triangles of their grids: 16 surfaces, each a
// 250 x 250 vertex grid (62,500 vertices, under the 65,536 a surface can address) cut into
// 249 x 249 quads of two triangles (124,002 triangles).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"

namespace tessel {
namespace {

constexpr int kSurfaces = 16;
constexpr int kSide = 250;  // vertices along each side of one surface's grid
constexpr int kTrianglesPerSurface = 2 * (kSide - 1) * (kSide - 1);

// Fills an empty surface with the grid of surface number `n`.
void FillGrid(TSurface& s, int n) {
  const float z = static_cast<float>(n);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      s.AddVertex(static_cast<float>(i), static_cast<float>(j), z, i * (1.0f / (kSide - 1)),
                  j * (1.0f / (kSide - 1)));
    }
  }
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      const int v0 = j * kSide + i;
      const int v1 = v0 + 1;
      const int v2 = v0 + kSide;
      const int v3 = v2 + 1;
      s.AddTriangle(v0, v2, v3);
      s.AddTriangle(v0, v3, v1);
    }
  }
}

bool GridIsComplete(const TSurface& s) {
  return s.CountVertices() == kSide * kSide && s.CountTriangles() == kTrianglesPerSurface;
}

// New surfaces every iteration: the arrays grow from empty by doubling.
void BM_SurfaceFill1MVerticesNew(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::shared_ptr<TSurface>> surfaces;
    surfaces.reserve(kSurfaces);
    for (int n = 0; n < kSurfaces; ++n) {
      surfaces.push_back(std::make_shared<TSurface>());
      FillGrid(*surfaces.back(), n);
    }
    if (!GridIsComplete(*surfaces.back())) state.SkipWithError("a surface is incomplete");
    benchmark::DoNotOptimize(surfaces.back()->vert_coords.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSurfaces * kSide * kSide);  // vertices added
  state.counters["triangles"] = kSurfaces * kTrianglesPerSurface;
}
BENCHMARK(BM_SurfaceFill1MVerticesNew)->Unit(benchmark::kMillisecond);

// The same surfaces cleared and refilled: ClearSurface keeps the storage, so refilling allocates
// nothing.
void BM_SurfaceRefill1MVertices(benchmark::State& state) {
  std::vector<std::shared_ptr<TSurface>> surfaces;
  for (int n = 0; n < kSurfaces; ++n) {
    surfaces.push_back(std::make_shared<TSurface>());
    FillGrid(*surfaces.back(), n);
  }
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      for (int n = 0; n < kSurfaces; ++n) {
        surfaces[n]->ClearSurface(1, 1);
        FillGrid(*surfaces[n], n);
      }
      benchmark::DoNotOptimize(surfaces.back()->vert_coords.data());
      benchmark::ClobberMemory();
    }
  }
  if (!GridIsComplete(*surfaces.back())) state.SkipWithError("a surface is incomplete");
  state.SetItemsProcessed(state.iterations() * kSurfaces * kSide * kSide);
  state.counters["triangles"] = kSurfaces * kTrianglesPerSurface;
}
BENCHMARK(BM_SurfaceRefill1MVertices)->Unit(benchmark::kMillisecond);

// Exactly 1,000,000 AddVertex and 1,000,000 AddTriangle calls into new surfaces: 16 surfaces of
// 62,500 vertices, each vertex opening a triangle strip step with the two before it.
void BM_SurfaceAdd1MVerticesAnd1MTriangles(benchmark::State& state) {
  constexpr int kPerSurface = 62'500;
  for (auto _ : state) {
    std::vector<std::shared_ptr<TSurface>> surfaces;
    surfaces.reserve(kSurfaces);
    for (int n = 0; n < kSurfaces; ++n) {
      surfaces.push_back(std::make_shared<TSurface>());
      TSurface& s = *surfaces.back();
      for (int i = 0; i < kPerSurface; ++i) {
        s.AddVertex(static_cast<float>(i & 255), static_cast<float>(i >> 8), static_cast<float>(n));
      }
      for (int i = 0; i < kPerSurface; ++i) {
        s.AddTriangle(i, (i + 1) % kPerSurface, (i + 2) % kPerSurface);
      }
    }
    if (surfaces.back()->CountTriangles() != kPerSurface) state.SkipWithError("incomplete");
    benchmark::DoNotOptimize(surfaces.back()->tris.data());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = kSurfaces * kPerSurface;
  state.counters["triangles"] = kSurfaces * kPerSurface;
}
BENCHMARK(BM_SurfaceAdd1MVerticesAnd1MTriangles)->Unit(benchmark::kMillisecond);

// A whole sphere built and freed: its vertices and triangles added one call at a time, the smooth
// normals recomputed, the entity released. 100 segments give 79,600 vertices on two surfaces; 90,
// the largest that fits one surface, 64,440.
void BM_CreateSphere(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MeshRef sphere = CreateSphere(segments);
    if (!sphere) {
      state.SkipWithError("no sphere");
      break;
    }
    benchmark::DoNotOptimize(sphere->surf_list.get());
    FreeEntity(sphere);
  }
  state.SetItemsProcessed(state.iterations() * (8 * segments * segments - 4 * segments));
}
BENCHMARK(BM_CreateSphere)->Arg(8)->Arg(90)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel
