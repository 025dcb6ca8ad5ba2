// The picking and collision workloads as files, and Tessel running them, for a side-by-side run
// with a peer engine (bench/compare.sh --collision; the peer's half is bench/peer/peer_collision).
//
//   tessel_workloads generate DIR [--rays N] [--moves N]
//       writes DIR/terrain.bin (the 708 x 708-cell height field of the benchmarks, 1,002,528
//       triangles in eight surfaces, read back from the Tessel mesh the benchmarks build),
//       DIR/rays.bin (the benchmarks' pick rays, 4,096 by default) and DIR/moves.bin (one walking
//       ellipsoid 0.5 wide and 1 high on a circle of 100 units round the middle: 20 settling
//       moves, then 10,000 by default). Formats in workload_files.h.
//   tessel_workloads collision DIR [--dump FILE]
//       loads those files into Tessel and prints, in the "<figure>  median <value> <unit>" lines
//       bench/compare.sh reads: the collision tree's build (TreeCheck after a geometry change,
//       five times), one LinePick of radius 0 per ray in polygon mode, one UpdateWorld per move
//       (ellipsoid against the terrain's triangles, response slide), each timed on its own; and a
//       check line for each, so two engines can be seen to compute the same thing. --dump writes
//       every hit point and every position after a move, one per line, for a closer comparison.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "figures.h"
#include "terrain.h"
#include "workload_files.h"

namespace {

using namespace tessel;
using workload::Clock;
using workload::Median;
using workload::Micros;
using workload::Sum;

constexpr int kMovers = 1;
constexpr int kGround = 2;
constexpr int kTreeBuilds = 5;

int Generate(const std::string& dir, int ray_count, int move_count) {
  RestoreStartValues();
  MeshRef mesh = bench::HeightField(bench::kBigCells, bench::kBigRowsPerStrip);
  workload::Terrain terrain;
  for (int s = 1; s <= CountSurfaces(mesh); ++s) {
    SurfaceRef surf = GetSurface(mesh, s);
    workload::Surface out;
    for (int v = 0; v < CountVertices(surf); ++v) {
      out.xyz.insert(out.xyz.end(), {VertexX(surf, v), VertexY(surf, v), VertexZ(surf, v)});
    }
    for (int t = 0; t < CountTriangles(surf); ++t) {
      for (int c = 0; c < 3; ++c) out.corners.push_back(uint32_t(TriangleVertex(surf, t, c)));
    }
    terrain.surfaces.push_back(std::move(out));
  }
  // The corners must come back in the order they were added, or the peer would get the triangles
  // facing down: the first cell's first triangle is (0, 0) (0, 1) (1, 1).
  const std::vector<uint32_t>& first = terrain.surfaces.front().corners;
  const uint32_t row = bench::kBigCells + 1;
  if (first.size() < 3 || first[0] != 0 || first[1] != row || first[2] != row + 1) {
    std::fprintf(stderr, "tessel_workloads: triangle corners read back out of order\n");
    return 1;
  }

  std::vector<workload::Ray> rays;
  for (const bench::Ray& r : bench::TerrainRays(ray_count))
    rays.push_back({r.x, r.y, r.z, r.dx, r.dy, r.dz});

  // The single walker of the collision benchmarks: starting 4 above the ground at (354, 254), a
  // turn of 0.001 per move round a circle of 100 units.
  workload::Moves moves;
  moves.rx = 0.5f;
  moves.ry = 1.0f;
  moves.x = 354.0f;
  moves.z = 254.0f;
  moves.y = bench::TerrainHeight(354, 254) + 4.0f;
  moves.settle = 20;
  float phase = 0;
  for (int i = 0; i < int(moves.settle) + move_count; ++i) {
    phase += 0.001f;
    const bench::Move m = bench::WalkStep(phase);
    moves.dxyz.insert(moves.dxyz.end(), {m.dx, m.dy, m.dz});
  }

  const bool ok = workload::WriteTerrain(dir + "/terrain.bin", terrain) &&
                  workload::WriteRays(dir + "/rays.bin", rays) &&
                  workload::WriteMoves(dir + "/moves.bin", moves);
  if (!ok) {
    std::fprintf(stderr, "tessel_workloads: cannot write the workload files in %s\n", dir.c_str());
    return 1;
  }
  std::printf("wrote %s: %d triangles in %zu surfaces, %zu rays, %u + %zu moves\n", dir.c_str(),
              CountTriangles(mesh), terrain.surfaces.size(), rays.size(), moves.settle,
              moves.dxyz.size() / 3 - moves.settle);
  RestoreStartValues();
  return 0;
}

int Collision(const std::string& dir, const char* dump_path) {
  workload::Terrain terrain;
  std::vector<workload::Ray> rays;
  workload::Moves moves;
  if (!workload::ReadWorkloads(dir, &terrain, &rays, &moves)) {
    std::fprintf(stderr, "tessel_workloads: cannot read the workload files in %s "
                         "(run 'tessel_workloads generate %s' first)\n", dir.c_str(), dir.c_str());
    return 1;
  }
  FILE* dump = dump_path ? std::fopen(dump_path, "w") : nullptr;
  if (dump_path && !dump) {
    std::fprintf(stderr, "tessel_workloads: cannot write %s\n", dump_path);
    return 1;
  }

  RestoreStartValues();
  MeshRef ground = CreateMesh();
  for (const workload::Surface& s : terrain.surfaces) {
    SurfaceRef surf = CreateSurface(ground);
    for (size_t v = 0; v + 3 <= s.xyz.size(); v += 3) AddVertex(surf, s.xyz[v], s.xyz[v + 1], s.xyz[v + 2]);
    for (size_t c = 0; c + 3 <= s.corners.size(); c += 3)
      AddTriangle(surf, int(s.corners[c]), int(s.corners[c + 1]), int(s.corners[c + 2]));
  }
  EntityType(ground, kGround);
  EntityPickMode(ground, 2);

  // The tree built again after a geometry change, as the first pick or collision update after
  // it builds it.
  std::vector<double> builds;
  for (int i = 0; i < kTreeBuilds; ++i) {
    ground->col_tree->reset_col_tree = 1;
    const auto t0 = Clock::now();
    ground->col_tree->TreeCheck(*ground);
    builds.push_back(Micros(t0, Clock::now()) / 1000.0);
  }
  workload::PrintTreeBuilds(builds, CountTriangles(ground));

  std::vector<double> picks;
  picks.reserve(rays.size());
  size_t hits = 0;
  double sx = 0, sy = 0, sz = 0;
  for (const workload::Ray& r : rays) {
    const auto t0 = Clock::now();
    const bool hit = LinePick(r.x, r.y, r.z, r.dx, r.dy, r.dz, 0) != nullptr;
    picks.push_back(Micros(t0, Clock::now()));
    if (hit) {
      ++hits;
      sx += PickedX();
      sy += PickedY();
      sz += PickedZ();
      if (dump) std::fprintf(dump, "ray %.6f %.6f %.6f\n", PickedX(), PickedY(), PickedZ());
    } else if (dump) {
      std::fprintf(dump, "ray miss\n");
    }
  }
  workload::PrintPicks(picks, hits, rays.size(), sx, sy, sz);

  Collisions(kMovers, kGround, 2, 2);
  EntityRef mover = CreatePivot();
  EntityRadius(mover, moves.rx, moves.ry);
  PositionEntity(mover, moves.x, moves.y, moves.z);
  EntityType(mover, kMovers);
  const size_t total = moves.dxyz.size() / 3;
  std::vector<double> slides;
  slides.reserve(total);
  size_t contacts = 0;
  double mean_y = 0, travel = 0;  // travel: horizontal distance covered, to tell sliding from sticking
  for (size_t i = 0; i < total; ++i) {
    const float x0 = EntityX(mover), z0 = EntityZ(mover);
    TranslateEntity(mover, moves.dxyz[3 * i], moves.dxyz[3 * i + 1], moves.dxyz[3 * i + 2]);
    const auto t0 = Clock::now();
    UpdateWorld();
    const double us = Micros(t0, Clock::now());
    if (i < moves.settle) continue;
    slides.push_back(us);
    travel += std::hypot(EntityX(mover) - x0, EntityZ(mover) - z0);
    contacts += CountCollisions(mover) > 0;
    mean_y += EntityY(mover);
    if (dump) std::fprintf(dump, "move %.6f %.6f %.6f\n", EntityX(mover), EntityY(mover), EntityZ(mover));
  }
  workload::PrintSlides(slides, contacts, mean_y, travel, EntityX(mover), EntityY(mover),
                        EntityZ(mover));
  if (dump) std::fclose(dump);
  RestoreStartValues();
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: tessel_workloads generate DIR [--rays N] [--moves N]\n"
                       "       tessel_workloads collision DIR [--dump FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1], dir = argv[2];
  int rays = 4096, moves = 10000;
  const char* dump = nullptr;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rays") == 0) {
      rays = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--moves") == 0) {
      moves = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--dump") == 0) {
      dump = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if ((argc - 3) % 2 != 0 || rays < 1 || moves < 1) return Usage();
  if (mode == "generate") return Generate(dir, rays, moves);
  if (mode == "collision") return Collision(dir, dump);
  return Usage();
}
