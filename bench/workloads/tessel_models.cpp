// Model workloads timed the same way in Tessel and in a peer engine (bench/compare.sh --models):
// loading a large skinned B3D model, and skinning 100 animated copies of a mid-sized one.
//
//   tessel_models generate DIR            writes DIR/load.b3d and DIR/skin.b3d
//   tessel_models models DIR [--loads N] [--frames M] [--check-frames K]
//
// load.b3d is the loading benchmark's tube (100,000 vertices, 60 bones, 200 frames of keys);
// skin.b3d the animation benchmark's tree model (5,000 vertices, 30 bones, four weights per
// vertex, 30 looping frames), both written by the project's B3D writer.
//
// "b3d load": LoadAnimMesh of load.b3d, N times (freeing outside the timing). "skin 100 copies":
// skin.b3d loaded once, copied 100 times, each copy looping at 0.5 frames per update from a start
// frame of its own (copy i at 0.29 i, wrapped into the sequence) so that the copies are posed
// differently; then one UpdateWorld per frame, M frames, each timed. Nothing is drawn.
//
// The check lines show what was computed: the counts loaded, and vertex 0 of copy 0 (which starts
// at frame 0) in the file's frame as the K-th update posed it (K = 21 by default: frame 10, a key
// frame). The models are left-handed like the public frame, so a file's z is the public z.
#include <tessel.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_models.h"
#include "bench/workloads/figures.h"
#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "tools/b3d_writer.h"

using namespace tessel;

namespace {

constexpr int kCopies = 100;
constexpr float kSpeed = 0.5f;      // frames per update
constexpr float kPhaseStep = 0.29f;  // start frame of copy i: 0.29 i, wrapped
constexpr int kCheckVertex = 0;

using workload::Ms;
using workload::PrintFigure;

// Key frames of every bone: position and rotation keys counted apart.
void CountKeys(const TMesh& mesh, int& positions, int& rotations) {
  positions = rotations = 0;
  for (const BoneRef& bone : mesh.bones) {
    if (!bone || !bone->keys) continue;
    for (const int32_t flags : bone->keys->flags) {
      positions += (flags & 1) ? 1 : 0;
      rotations += (flags & 4) ? 1 : 0;
    }
  }
}

int Generate(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const bool ok = b3d::Save(bench::TubeModel(), dir + "/load.b3d") &&
                  b3d::Save(bench::SkinModel(5000, 30, false), dir + "/skin.b3d");
  if (!ok) {
    std::fprintf(stderr, "tessel_models: cannot write the models into %s\n", dir.c_str());
    return 1;
  }
  std::printf("wrote %s/load.b3d and %s/skin.b3d\n", dir.c_str(), dir.c_str());
  return 0;
}

void TimeLoad(const std::string& file, int loads) {
  std::vector<double> ms;
  int vertices = 0, surfaces = 0, bones = 0, positions = 0, rotations = 0;
  for (int i = 0; i < loads; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    MeshRef mesh = LoadAnimMesh(file);
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(Ms(t1 - t0));
    vertices = CountVertices(mesh);
    surfaces = CountSurfaces(mesh);
    bones = static_cast<int>(mesh->bones.size());
    CountKeys(*mesh, positions, rotations);
    FreeEntity(mesh);
  }
  PrintFigure("b3d load", ms);
  std::printf("check load: vertices %d in %d buffers, bones %d, position keys %d, rotation keys %d\n",
              vertices, surfaces, bones, positions, rotations);
}

void TimeSkin(const std::string& file, int frames, int check_frames) {
  MeshRef model = LoadAnimMesh(file);
  HideEntity(model);
  const int length = AnimLength(model);
  std::vector<MeshRef> copies;
  for (int i = 0; i < kCopies; ++i) {
    MeshRef copy = std::static_pointer_cast<TMesh>(CopyEntity(model));
    PositionEntity(copy, static_cast<float>(i % 10) * 3, 0, static_cast<float>(i / 10) * 3);
    Animate(copy, 1, kSpeed);
    // The start frame within the looping sequence; Animate starts every copy at its first frame.
    copy->anim_time = std::fmod(kPhaseStep * static_cast<float>(i), static_cast<float>(length));
    copies.push_back(copy);
  }
  int vertices = 0, bones = 0;
  vertices = CountVertices(copies[0]);
  bones = static_cast<int>(copies[0]->bones.size());

  // Copy 0's vertex after check_frames updates, then the timed frames.
  float check[3] = {0, 0, 0};
  float check_time = 0;
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < std::max(frames, check_frames + 1); ++f) {
    if (f == check_frames) {
      const TSurface& skinned = *copies[0]->anim_surf_list->First();
      check[0] = skinned.vert_coords[kCheckVertex * 3];
      check[1] = skinned.vert_coords[kCheckVertex * 3 + 1];
      check[2] = -skinned.vert_coords[kCheckVertex * 3 + 2];
      check_time = AnimTime(copies[0]);
    }
    const auto t0 = std::chrono::steady_clock::now();
    UpdateWorld();
    const auto t1 = std::chrono::steady_clock::now();
    if (f < frames) ms.push_back(Ms(t1 - t0));
  }
  PrintFigure("skin 100 copies", ms);
  std::printf("check skin: vertices %d, bones %d per copy, %d copies, %d frames\n", vertices, bones,
              kCopies, length);
  // The pose of the last update before the check: the update at frame t poses the copy there.
  std::printf("check vertex: copy 0 vertex %d posed at frame %.3f: %.5f %.5f %.5f\n", kCheckVertex,
              static_cast<double>(check_time - kSpeed), static_cast<double>(check[0]),
              static_cast<double>(check[1]), static_cast<double>(check[2]));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tessel_models generate DIR\n"
               "       tessel_models models DIR [--loads N] [--frames M] [--check-frames K]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1], dir = argv[2];
  if (command == "generate") return Generate(dir);
  if (command != "models") return Usage();
  int loads = 21, frames = 200, check_frames = 21;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (option == "--loads") {
      loads = std::max(1, value);
    } else if (option == "--frames") {
      frames = std::max(1, value);
    } else if (option == "--check-frames") {
      check_frames = std::max(1, value);
    } else {
      return Usage();
    }
  }
  try {
    TimeLoad(dir + "/load.b3d", loads);
    RestoreStartValues();
    TimeSkin(dir + "/skin.b3d", frames, check_frames);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessel_models: %s\n", e.what());
    return 1;
  }
  return 0;
}
