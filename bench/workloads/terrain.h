// The rolling terrain the picking and collision workloads run on, shared by the benchmarks and by
// tessel_workloads (which writes it out for the peer comparison): the height field, the pick rays
// over it and the walking step of a mover.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <tessel.h>

namespace tessel::bench {

// The ground's height at grid corner (x, z).
inline float TerrainHeight(int x, int z) {
  return 2.0f * std::sin(x * 0.1f) + 1.5f * std::cos(z * 0.13f) + 0.5f * std::sin((x + z) * 0.7f);
}

// A height field of cells x cells unit squares from (0, 0) on x and z, front faces up, in strips
// of at most rows_per_strip cell rows per surface (a surface addresses at most 65,536 vertices).
// Each strip's vertices run row by row along x; each cell is two triangles, (x, z) (x, z + 1)
// (x + 1, z + 1) and (x, z) (x + 1, z + 1) (x + 1, z).
inline MeshRef HeightField(int cells, int rows_per_strip) {
  MeshRef mesh = CreateMesh();
  for (int z0 = 0; z0 < cells; z0 += rows_per_strip) {
    const int rows = std::min(rows_per_strip, cells - z0);
    SurfaceRef surf = CreateSurface(mesh);
    for (int z = z0; z <= z0 + rows; ++z) {
      for (int x = 0; x <= cells; ++x) AddVertex(surf, float(x), TerrainHeight(x, z), float(z));
    }
    const int row = cells + 1;
    for (int r = 0; r < rows; ++r) {
      for (int x = 0; x < cells; ++x) {
        const int a = r * row + x, b = a + row;  // (x, z) and (x, z + 1)
        AddTriangle(surf, a, b, b + 1);
        AddTriangle(surf, a, b + 1, a + 1);
      }
    }
  }
  return mesh;
}

// The 1,000,000-triangle field: 708 x 708 cells (1,002,528 triangles) in eight strips of 91 rows.
constexpr int kBigCells = 708;
constexpr int kBigRowsPerStrip = 91;

struct Ray {
  float x, y, z, dx, dy, dz;
};

// What a mouse pick over a terrain of `cells` looks like: from 20 units above a random point, aimed
// down at a point on the ground 5-40 units away in a random direction, and running twice that far,
// so every ray crosses the ground.
inline std::vector<Ray> TerrainRays(int count, int cells = kBigCells) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(50.0f, float(cells) - 50.0f), angle(0.0f, 6.2831853f),
      reach(5.0f, 40.0f);
  std::vector<Ray> rays;
  for (int i = 0; i < count; ++i) {
    const float x = pos(rng), z = pos(rng), a = angle(rng), d = reach(rng);
    const float tx = x + std::cos(a) * d, tz = z + std::sin(a) * d;
    rays.push_back({x, 20.0f, z, 2.0f * (tx - x), 2.0f * (0.0f - 20.0f), 2.0f * (tz - z)});
  }
  return rays;
}

// A walking character's move for one update: a gravity step of 0.2 down and a step of 0.1 along
// a circle, `phase` being where on the circle it is (the caller advances it by its turn).
struct Move {
  float dx, dy, dz;
};
inline Move WalkStep(float phase) {
  return {0.1f * std::cos(phase), -0.2f, 0.1f * std::sin(phase)};
}

}  // namespace tessel::bench
