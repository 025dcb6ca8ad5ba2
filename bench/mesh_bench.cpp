// Mesh geometry: smooth normals over a million vertices, measuring the bounding box of the same
// mesh, and the per-frame culling of meshes by their bounding box (which must not allocate).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"

namespace tessel {
namespace {

constexpr int kTiles = 4;       // 4 x 4 surfaces
constexpr int kGridSide = 250;  // vertices along each side of one surface: 62,500 per surface

// A rolling height field of 1,000,000 vertices: 16 surfaces, each a 250 x 250 grid of shared
// vertices (62,500 vertices, 2 x 249 x 249 = 124,002 triangles), laid side by side as a 4 x 4 tile
// of one landscape. Neighbouring tiles repeat their border positions, as split models do.
//
// welded = false builds the same landscape from separate quads instead: every quad has its own
// four vertices (250,000 quads, 62,500 per surface), so every inner position is shared by four
// vertices of different indices and the map has to join them.
MeshRef BuildLandscape(bool welded) {
  MeshRef mesh = TMesh::CreateMesh();
  auto height = [](float x, float z) {
    return 3.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + 0.5f * std::sin((x + z) * 0.3f);
  };
  for (int ty = 0; ty < kTiles; ++ty) {
    for (int tx = 0; tx < kTiles; ++tx) {
      SurfaceRef surf = mesh->CreateSurface();
      const float x0 = static_cast<float>(tx * (kGridSide - 1));
      const float z0 = static_cast<float>(ty * (kGridSide - 1));
      if (welded) {
        for (int j = 0; j < kGridSide; ++j) {
          for (int i = 0; i < kGridSide; ++i) {
            const float x = x0 + i, z = z0 + j;
            surf->AddVertex(x, height(x, z), z);
          }
        }
        for (int j = 0; j + 1 < kGridSide; ++j) {
          for (int i = 0; i + 1 < kGridSide; ++i) {
            const int v = j * kGridSide + i;
            surf->AddTriangle(v, v + kGridSide, v + kGridSide + 1);
            surf->AddTriangle(v, v + kGridSide + 1, v + 1);
          }
        }
      } else {
        const int side = kGridSide / 2;  // 125 x 125 quads per surface
        for (int q = 0; q < side * side; ++q) {
          const float x = static_cast<float>(tx * side + q % side);
          const float z = static_cast<float>(ty * side + q / side);
          const int v = surf->AddVertex(x, height(x, z), z);
          surf->AddVertex(x, height(x, z + 1), z + 1);
          surf->AddVertex(x + 1, height(x + 1, z + 1), z + 1);
          surf->AddVertex(x + 1, height(x + 1, z), z);
          surf->AddTriangle(v, v + 1, v + 2);
          surf->AddTriangle(v, v + 2, v + 3);
        }
      }
    }
  }
  return mesh;
}

void BM_MeshUpdateNormals1M(benchmark::State& state) {
  RestoreStartValues();
  {
    MeshRef mesh = BuildLandscape(state.range(0) == 1);
    if (mesh->CountVertices() != 1000000)
      state.SkipWithError("the mesh does not hold 1,000,000 vertices");
    state.counters["vertices"] = mesh->CountVertices();
    state.counters["triangles"] = mesh->CountTriangles();
    for (auto _ : state) {
      mesh->UpdateNormals();
      benchmark::DoNotOptimize(mesh->GetSurface(1)->vert_norm.data());
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mesh->CountVertices());
  }
  RestoreStartValues();
}
BENCHMARK(BM_MeshUpdateNormals1M)->ArgName("welded")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A full recompute of the bounding box over the million vertices, as after any geometry change.
void BM_MeshGetBounds1M(benchmark::State& state) {
  RestoreStartValues();
  {
    MeshRef mesh = BuildLandscape(true);
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        mesh->reset_bounds = 1;
        mesh->GetBounds();
        benchmark::DoNotOptimize(mesh->max_y);
      }
    }
    state.SetItemsProcessed(state.iterations() * mesh->CountVertices());
  }
  RestoreStartValues();
}
BENCHMARK(BM_MeshGetBounds1M)->Unit(benchmark::kMillisecond);

// 10,000 small meshes (a 2-unit box of 8 vertices each, offset within its mesh by up to 3 units)
// scattered as in BM_EntityInFrustum10000, with world scales 0.5-3 on each axis, tested the way the
// render pipeline does: EntityInView, which finds each cached box current, then the box centre in
// world space and the scaled radius against the six planes.
void BM_MeshEntityInView10000(benchmark::State& state) {
  RestoreStartValues();
  {
    CameraRef cam = TCamera::CreateCamera();
    constexpr float h = 0.70710678f;
    const float planes[6][4] = {{-h, 0, -h, 0},       {h, 0, -h, 0},   {0, 0.8f, -0.6f, 0},
                                {0, -0.8f, -0.6f, 0}, {0, 0, 1, 1000}, {0, 0, -1, -1}};
    for (int p = 0; p < 6; ++p) {
      for (int k = 0; k < 4; ++k) cam->frustum[p][k] = planes[p][k];
    }

    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;  // a fixed sequence, the same on every run
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<MeshRef> meshes;
    meshes.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
      MeshRef m = TMesh::CreateMesh();
      SurfaceRef s = m->CreateSurface();
      const float ox = next(-3, 3), oy = next(-3, 3), oz = next(-3, 3);
      for (int c = 0; c < 8; ++c) {
        s->AddVertex(ox + ((c & 1) ? 1.0f : -1.0f), oy + ((c & 2) ? 1.0f : -1.0f),
                     oz + ((c & 4) ? 1.0f : -1.0f));
      }
      m->PositionEntity(next(-550, 550), next(-550, 550), next(-50, 1050), 0);
      m->ScaleEntity(next(0.5f, 3), next(0.5f, 3), next(0.5f, 3), 0);
      meshes.push_back(m);
    }

    int inside = 0;
    for (const MeshRef& m : meshes) inside += cam->EntityInView(*m) > 0.0f;  // measures each box
    state.counters["inside"] = inside;
    {
      bench::AllocationCounter allocs(state);
      for (auto _ : state) {
        float sum = 0.0f;
        for (const MeshRef& m : meshes) sum += cam->EntityInView(*m);
        benchmark::DoNotOptimize(sum);
      }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
  }
  RestoreStartValues();
}
BENCHMARK(BM_MeshEntityInView10000);

}  // namespace
}  // namespace tessel
