// The picking and collision workloads that tessel_workloads writes (`generate DIR`), run by a peer
// engine, Irrlicht 1.8, for a like-for-like timing against `tessel_workloads collision DIR`.
// Built only when that engine's development package is present; nothing in Tessel depends on it.
//
//   peer_collision DIR [--dump FILE]
//
// The engine runs with its null video driver (no window). The height field goes into a mesh of
// 16-bit mesh buffers, one per surface of the file (same vertices, same triangles, same corner
// order), on a mesh scene node at the origin. Its selector is the octree one
// (createOctreeTriangleSelector, at most 32 triangles per leaf, the engine's default): of the
// engine's selectors it is the one for a large static mesh queried in small regions. The plain
// selector tests all 1,000,000 triangles on every query, the terrain selector needs the engine's
// own height-map terrain node (another mesh than this one), and the box selector knows no
// triangles. The selector is built five times, each build timed.
//
// Picks: ISceneCollisionManager::getCollisionPoint along each ray (start to start + run). Slides:
// getCollisionResultPosition with the ellipsoid's radii (rx, ry, rx), the whole move of each step
// (gravity included) as its direction and speed, no separate gravity, fed the position it returned
// the step before. Each pick and each slide is timed on its own. Prints the same lines as the
// Tessel side, and --dump the same per-ray and per-move lines.
#include <irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../workloads/figures.h"
#include "../workloads/workload_files.h"

using namespace irr;

namespace {

using workload::Clock;
using workload::Median;
using workload::Micros;
using workload::Sum;

scene::SMesh* BuildMesh(const workload::Terrain& terrain) {
  scene::SMesh* mesh = new scene::SMesh();
  for (const workload::Surface& s : terrain.surfaces) {
    scene::SMeshBuffer* b = new scene::SMeshBuffer();
    const size_t vertices = s.xyz.size() / 3;
    b->Vertices.reallocate(u32(vertices));
    for (size_t v = 0; v < vertices; ++v) {
      b->Vertices.push_back(video::S3DVertex(s.xyz[3 * v], s.xyz[3 * v + 1], s.xyz[3 * v + 2], 0, 1,
                                             0, video::SColor(255, 255, 255, 255), 0, 0));
    }
    b->Indices.reallocate(u32(s.corners.size()));
    for (uint32_t c : s.corners) b->Indices.push_back(u16(c));
    b->recalculateBoundingBox();
    mesh->addMeshBuffer(b);
    b->drop();  // the mesh holds it
  }
  mesh->recalculateBoundingBox();
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--dump") == 0))) {
    std::fprintf(stderr, "usage: peer_collision DIR [--dump FILE]\n");
    return 2;
  }
  const std::string dir = argv[1];
  workload::Terrain terrain;
  std::vector<workload::Ray> rays;
  workload::Moves moves;
  if (!workload::ReadWorkloads(dir, &terrain, &rays, &moves)) {
    std::fprintf(stderr, "peer_collision: cannot read the workload files in %s\n", dir.c_str());
    return 1;
  }
  for (const workload::Surface& s : terrain.surfaces) {
    if (s.xyz.size() / 3 > 65536) {
      std::fprintf(stderr, "peer_collision: a surface has more vertices than 16-bit indices reach\n");
      return 1;
    }
  }
  FILE* dump = argc == 4 ? std::fopen(argv[3], "w") : nullptr;
  if (argc == 4 && !dump) {
    std::fprintf(stderr, "peer_collision: cannot write %s\n", argv[3]);
    return 1;
  }

  SIrrlichtCreationParameters params;
  params.DriverType = video::EDT_NULL;
  params.LoggingLevel = ELL_WARNING;  // not the banner nor the selector's own build time
  IrrlichtDevice* device = createDeviceEx(params);
  if (!device) {
    std::fprintf(stderr, "peer_collision: no device\n");
    return 1;
  }
  scene::ISceneManager* smgr = device->getSceneManager();
  scene::ISceneCollisionManager* coll = smgr->getSceneCollisionManager();
  scene::SMesh* mesh = BuildMesh(terrain);
  scene::IMeshSceneNode* node = smgr->addMeshSceneNode(mesh);
  node->updateAbsolutePosition();
  u32 triangles = 0;
  for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
    triangles += mesh->getMeshBuffer(i)->getIndexCount() / 3;

  constexpr int kBuilds = 5;
  std::vector<double> builds;
  scene::ITriangleSelector* selector = nullptr;
  for (int i = 0; i < kBuilds; ++i) {
    if (selector) selector->drop();
    const auto t0 = Clock::now();
    selector = smgr->createOctreeTriangleSelector(mesh, node, 32);
    builds.push_back(Micros(t0, Clock::now()) / 1000.0);
  }
  node->setTriangleSelector(selector);
  workload::PrintTreeBuilds(builds, static_cast<long>(triangles));

  std::vector<double> picks;
  picks.reserve(rays.size());
  size_t hits = 0;
  double sx = 0, sy = 0, sz = 0;
  for (const workload::Ray& r : rays) {
    const core::line3df line(r.x, r.y, r.z, r.x + r.dx, r.y + r.dy, r.z + r.dz);
    core::vector3df point;
    core::triangle3df tri;
    scene::ISceneNode* hit_node = nullptr;
    const auto t0 = Clock::now();
    const bool hit = coll->getCollisionPoint(line, selector, point, tri, hit_node);
    picks.push_back(Micros(t0, Clock::now()));
    if (hit) {
      ++hits;
      sx += point.X;
      sy += point.Y;
      sz += point.Z;
      if (dump) std::fprintf(dump, "ray %.6f %.6f %.6f\n", point.X, point.Y, point.Z);
    } else if (dump) {
      std::fprintf(dump, "ray miss\n");
    }
  }
  workload::PrintPicks(picks, hits, rays.size(), sx, sy, sz);

  const core::vector3df radius(moves.rx, moves.ry, moves.rx);
  core::vector3df pos(moves.x, moves.y, moves.z);
  const size_t total = moves.dxyz.size() / 3;
  std::vector<double> slides;
  slides.reserve(total);
  size_t contacts = 0;
  double mean_y = 0, travel = 0;  // travel: horizontal distance covered, to tell sliding from sticking
  for (size_t i = 0; i < total; ++i) {
    const core::vector3df move(moves.dxyz[3 * i], moves.dxyz[3 * i + 1], moves.dxyz[3 * i + 2]);
    core::triangle3df tri;
    core::vector3df hit_point;
    bool falling = false;
    scene::ISceneNode* hit_node = nullptr;
    const core::vector3df before = pos;
    const auto t0 = Clock::now();
    pos = coll->getCollisionResultPosition(selector, pos, radius, move, tri, hit_point, falling,
                                           hit_node);
    const double us = Micros(t0, Clock::now());
    if (i < moves.settle) continue;
    slides.push_back(us);
    travel += std::hypot(pos.X - before.X, pos.Z - before.Z);
    contacts += hit_node != nullptr;
    mean_y += pos.Y;
    if (dump) std::fprintf(dump, "move %.6f %.6f %.6f\n", pos.X, pos.Y, pos.Z);
  }
  workload::PrintSlides(slides, contacts, mean_y, travel, pos.X, pos.Y, pos.Z);
  if (dump) std::fclose(dump);
  selector->drop();
  mesh->drop();
  device->drop();
  return 0;
}
