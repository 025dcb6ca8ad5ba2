// RenderWorld per frame at 640 x 360: 1,000 small meshes (culling, classification and ordering
// dominate), and 125 meshes sharing one 50,000-triangle surface; and the fly-through's star field
// drawn from client memory. A frame in steady state must not allocate per mesh; allocs_per_iter
// shows what it does allocate.
//
// Both need a window: under a display they open one 640 x 360 context for the whole run; without
// DISPLAY they report an error instead (opening a window there would end the process).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>

#include "alloc_counter.h"
#include "app/starfield.h"
#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "engine/render/camera.h"
#include "engine/scene/global.h"
#include "platform/window.h"

namespace tessel {
namespace {

// Every run starts from the start values on a fresh window, as the program itself would.
bool OpenContext(benchmark::State& state) {
  RestoreStartValues();
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under a display or xvfb-run");
    return false;
  }
  TGlobal::Graphics3D(640, 360, 0, 2, 60, -1);
  return true;
}

void CloseContext() {
  platform::CloseGraphics();
  RestoreStartValues();
}

// A full-bright quad of two triangles, one unit across.
MeshRef SmallQuad() {
  MeshRef mesh = TMesh::CreateMesh();
  SurfaceRef surf = mesh->CreateSurface();
  surf->AddVertex(-0.5f, 0.5f, 0);
  surf->AddVertex(0.5f, 0.5f, 0);
  surf->AddVertex(0.5f, -0.5f, 0);
  surf->AddVertex(-0.5f, -0.5f, 0);
  surf->AddTriangle(0, 1, 2);
  surf->AddTriangle(0, 2, 3);
  mesh->brush->fx = kFxFullBright;
  return mesh;
}

// 1,000 quads on a 10 x 10 x 10 grid in front of the camera (some beyond the view, so culling
// rejects them); every fourth one is translucent, so both the opaque and the distance-sorted rules
// run every frame.
void BM_RenderWorld1000SmallMeshes(benchmark::State& state) {
  if (!OpenContext(state)) return;
  CameraRef cam = TCamera::CreateCamera();
  for (int i = 0; i < 1000; ++i) {
    MeshRef mesh = SmallQuad();
    mesh->PositionEntity(static_cast<float>(i % 10) * 4 - 18, static_cast<float>(i / 10 % 10) * 3 - 13.5f,
                         10.0f + static_cast<float>(i / 100) * 4);
    if (i % 4 == 0) mesh->brush->alpha = 0.5f;
  }
  TGlobal::RenderWorld();  // first frame: bounds, render-list links
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      TGlobal::RenderWorld();
      glFinish();  // keeps the rasteriser's queue from growing across iterations
    }
  }
  state.counters["meshes"] = 1000;
  CloseContext();
}
BENCHMARK(BM_RenderWorld1000SmallMeshes)->Unit(benchmark::kMicrosecond);

// One 50,000-triangle grid surface shared by 125 mesh copies on a 5 x 5 x 5 grid, one of its vertices
// rewritten every frame: the shared surface is uploaded once per frame, not once per copy.
void BM_RenderWorld125SharedHeavyMeshes(benchmark::State& state) {
  if (!OpenContext(state)) return;
  CameraRef cam = TCamera::CreateCamera();
  CameraRange(cam, 1, 5000);
  MeshRef source = TMesh::CreateMesh();
  SurfaceRef surf = source->CreateSurface();
  constexpr int kSide = 160;  // a grid of up to 159 x 159 cells, filled row by row to 50,000 triangles
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; ++x) surf->AddVertex(x * 0.015f - 1.2f, 0.0f, z * 0.015f - 1.2f);
  }
  int triangles = 0;
  for (int z = 0; z + 1 < kSide && triangles < 50000; ++z) {
    for (int x = 0; x + 1 < kSide && triangles < 50000; ++x) {
      const int v = z * kSide + x;
      surf->AddTriangle(v, v + kSide, v + kSide + 1);
      surf->AddTriangle(v, v + kSide + 1, v + 1);
      triangles += 2;
    }
  }
  source->brush->fx = kFxFullBright;
  source->PositionEntity(-6, -6, 10);  // the first cell of the 5 x 5 x 5 grid
  for (int i = 1; i < 125; ++i) {
    EntityRef mesh = CopyEntity(source);
    mesh->PositionEntity(static_cast<float>(i % 5) * 3 - 6, static_cast<float>(i / 5 % 5) * 3 - 6,
                         10.0f + static_cast<float>(i / 25) * 3);
    RotateEntity(mesh, -60, 0, 0);
  }
  RotateEntity(source, -60, 0, 0);
  TGlobal::RenderWorld();
  glFinish();
  const int64_t uploads_before = TSurface::vbo_uploads;
  {
    bench::AllocationCounter allocs(state);
    float lift = 0.0f;
    for (auto _ : state) {
      lift = lift > 0.5f ? 0.0f : lift + 0.01f;
      surf->VertexCoords(0, -1.2f, lift, -1.2f);
      TGlobal::RenderWorld();
      glFinish();  // the drawing itself, not only its submission
    }
  }
  state.counters["uploads_per_frame"] =
      static_cast<double>(TSurface::vbo_uploads - uploads_before) / static_cast<double>(state.iterations());
  state.counters["triangles_per_mesh"] = source->CountTriangles();
  CloseContext();
}
BENCHMARK(BM_RenderWorld125SharedHeavyMeshes)->Unit(benchmark::kMillisecond);

// The fly-through's star field (125 copies sharing two surfaces of 50,000 triangles in all) drawn
// from client memory, buffer objects switched off: no upload ever clears a surface's change bits
// there, so nothing but the triangle operations may decide when its corners are measured again.
// scans_per_frame counts those measurements, each a read of the whole triangle list.
void BM_RenderWorld125StarCopiesClientMemory(benchmark::State& state) {
  if (!OpenContext(state)) return;
  TGlobal::vbo_enabled = 0;
  platform::SeedRandom(1);
  EntityRef world = CreatePivot();
  CameraRef cam = TCamera::CreateCamera();
  CameraRange(cam, 1, 16000);
  CameraViewport(cam, 0, 0, 320, 180);
  app::StarField field = app::BuildStarField(cam, world, "");  // untextured: no file needed
  app::UpdateStarField(field, cam);
  TGlobal::RenderWorld();
  glFinish();
  auto scans = [&field] {
    int64_t n = 0;
    for (const SurfaceRef& surf : *field.star_mesh->surf_list) n += surf->tri_scans;
    return n;
  };
  const int64_t scans_before = scans();
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      TGlobal::RenderWorld();
      glFinish();
    }
  }
  state.counters["scans_per_frame"] =
      static_cast<double>(scans() - scans_before) / static_cast<double>(state.iterations());
  field = {};
  CloseContext();
}
BENCHMARK(BM_RenderWorld125StarCopiesClientMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// One camera over 1,000 lit cubes on a 10 x 10 x 10 grid, lit by `lights` lights (0 or 8: two
// directional, three point, three spot), so the two runs give the lights' share of a frame.
void BM_RenderWorldLitCubes(benchmark::State& state) {
  if (!OpenContext(state)) return;
  const int lights = static_cast<int>(state.range(0));
  CameraRef cam = CreateCamera();
  AmbientLight(30, 30, 30);
  for (int i = 0; i < 1000; ++i) {
    MeshRef cube = CreateCube();
    ScaleEntity(cube, 0.5f, 0.5f, 0.5f);
    PositionEntity(cube, static_cast<float>(i % 10) * 4 - 18,
                   static_cast<float>(i / 10 % 10) * 3 - 13.5f, 10.0f + static_cast<float>(i / 100) * 4);
    RotateEntity(cube, 30, 40, 0);
  }
  for (int i = 0; i < lights; ++i) {
    const int type = i < 2 ? 1 : i < 5 ? 2 : 3;
    LightRef light = CreateLight(type);
    LightColor(light, 60 + 20 * i, 200 - 15 * i, 120);
    LightRange(light, 15);
    LightConeAngles(light, 20, 70);
    PositionEntity(light, static_cast<float>(i % 4) * 10 - 15, static_cast<float>(i / 4) * 10 - 5, 5);
    RotateEntity(light, static_cast<float>(i) * 5, static_cast<float>(i) * 7 - 20, 0);
  }
  RenderWorld();  // first frame: bounds, buffer uploads, render-list links
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      RenderWorld();
      glFinish();
    }
  }
  state.counters["cubes"] = 1000;
  state.counters["lights"] = lights;
  CloseContext();
}
BENCHMARK(BM_RenderWorldLitCubes)->ArgName("lights")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel
