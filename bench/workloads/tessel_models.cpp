// Model workloads timed the same way in Tessel and in a peer engine (bench/compare.sh --models):
// loading a large skinned B3D model, and skinning 100 animated copies of a mid-sized one.
//
//   tessel_models generate DIR            writes DIR/load.b3d, DIR/skin.b3d, DIR/load.glb,
//   DIR/skin.glb tessel_models models DIR [--loads N] [--frames M] [--check-frames K] tessel_models
//   gltf DIR [--loads N] [--frames M]
//
// load.b3d is the loading benchmark's tube (100,000 vertices, 60 bones, 200 frames of keys);
// skin.b3d the animation benchmark's tree model (5,000 vertices, 30 bones, four weights per
// vertex, 30 looping frames), both written by the project's B3D writer; load.glb and skin.glb are
// the same two models written by the project's glTF writer as binary glTF.
//
// "b3d load": LoadAnimMesh of load.b3d, N times (freeing outside the timing). "skin 100 copies":
// skin.b3d loaded once, copied 100 times, each copy looping at 0.5 frames per update from a start
// frame of its own (copy i at 0.29 i, wrapped into the sequence) so that the copies are posed
// differently; then one UpdateWorld per frame, M frames, each timed. Nothing is drawn.
//
// "gltf" (bench/compare.sh --gltf, against an importer reading the same file): "gltf load",
// LoadAnimMesh of load.glb N times; then "skin 100 copies" of skin.b3d and of skin.glb, M frames
// each, as above, and the time per skinned vertex of each. Its check lines: the counts loaded and
// the skinned position of the sampled vertices of the tube at the sampled keys
// (bench/workloads/gltf_checks.h), in the glTF file's frame.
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
#include "bench/workloads/gltf_checks.h"
#include "engine/anim/bone.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/surface.h"
#include "tools/b3d_writer.h"
#include "tools/gltf_writer.h"

using namespace tessel;
namespace gltf = tessel::gltf;

namespace {

constexpr int kCopies = 100;
constexpr float kSpeed = 0.5f;       // frames per update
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
  const b3d::Model tube = bench::TubeModel(), skin = bench::SkinModel(5000, 30, false);
  const bool ok = b3d::Save(tube, dir + "/load.b3d") && b3d::Save(skin, dir + "/skin.b3d") &&
                  gltf::Save(tube, dir + "/load.glb") && gltf::Save(skin, dir + "/skin.glb");
  if (!ok) {
    std::fprintf(stderr, "tessel_models: cannot write the models into %s\n", dir.c_str());
    return 1;
  }
  std::printf("wrote load.b3d, skin.b3d, load.glb and skin.glb into %s\n", dir.c_str());
  return 0;
}

void TimeLoad(const std::string& file, int loads, const char* label) {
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
  PrintFigure(label, ms);
  std::printf(
      "check load: vertices %d in %d buffers, bones %d, position keys %d, rotation keys %d\n",
      vertices, surfaces, bones, positions, rotations);
}

// Returns the median time of one skinned vertex in ns.
double TimeSkin(const std::string& file, int frames, int check_frames) {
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
  const double per_vertex = workload::Median(ms) * 1e6 / (double(vertices) * kCopies);
  std::printf("check skin: vertices %d, bones %d per copy, %d copies, %d frames\n", vertices, bones,
              kCopies, length);
  // The pose of the last update before the check: the update at frame t poses the copy there.
  std::printf("check vertex: copy 0 vertex %d posed at frame %.3f: %.5f %.5f %.5f\n", kCheckVertex,
              static_cast<double>(check_time - kSpeed), static_cast<double>(check[0]),
              static_cast<double>(check[1]), static_cast<double>(check[2]));
  return per_vertex;
}

// Every mesh of the model, the root first.
std::vector<MeshRef> Meshes(const MeshRef& root) {
  std::vector<MeshRef> meshes = {root};
  TEntity::WalkDescendants(*root, [&](const EntityRef& e) {
    if (e->class_name == "Mesh") meshes.push_back(std::static_pointer_cast<TMesh>(e));
    return false;
  });
  return meshes;
}

// The frame of key `key` of the first bone with keys (-1 when there is none).
int KeyFrame(const std::vector<MeshRef>& meshes, int key) {
  for (const MeshRef& mesh : meshes) {
    for (const BoneRef& bone : mesh->bones) {
      if (!bone || !bone->keys) continue;
      int seen = 0;
      for (size_t f = 0; f < bone->keys->flags.size(); ++f) {
        if (bone->keys->flags[f] != 0 && seen++ == key) return static_cast<int>(f);
      }
    }
  }
  return -1;
}

// The sampled vertices of the tube, posed at the sampled keys (bench/workloads/gltf_checks.h).
// Surfaces hold z negated (the public frame is left-handed), and the glTF file's frame is
// right-handed with the public z negated, so a stored position is the file's.
void PrintGltfChecks(const std::string& file) {
  MeshRef root = LoadAnimMesh(file);
  const std::vector<MeshRef> meshes = Meshes(root);
  for (const workload::CheckVertex& sample : workload::kCheckVertices) {
    const TMesh* found = nullptr;
    size_t surface = 0, index = 0;
    float best = 1e30f;
    for (const MeshRef& mesh : meshes) {
      size_t s = 0;
      for (const SurfaceRef& surf : *mesh->surf_list) {
        for (size_t v = 0; v < static_cast<size_t>(surf->no_verts); ++v) {
          const float* p = &surf->vert_coords[3 * v];
          const float d = workload::RestDistance(sample, p[0], p[1], p[2]);
          if (d < best) {
            best = d;
            found = mesh.get();
            surface = s;
            index = v;
          }
        }
        ++s;
      }
    }
    if (!found) continue;
    for (const int key : workload::kCheckKeys) {
      SetAnimTime(root, static_cast<float>(KeyFrame(meshes, key)));
      const bool skinned = found->anim_surf_list->Count() > surface;
      auto surf = skinned ? found->anim_surf_list->begin() : found->surf_list->begin();
      for (size_t s = 0; s < surface; ++s) ++surf;
      const float* p = &(*surf)->vert_coords[3 * index];
      workload::PrintCheckVertex(sample, key, p[0], p[1], p[2]);
    }
  }
  FreeEntity(root);
}

int Usage() {
  std::fprintf(stderr,
               "usage: tessel_models generate DIR\n"
               "       tessel_models models DIR [--loads N] [--frames M] [--check-frames K]\n"
               "       tessel_models gltf DIR [--loads N] [--frames M]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1], dir = argv[2];
  if (command == "generate") return Generate(dir);
  if (command != "models" && command != "gltf") return Usage();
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
    if (command == "gltf") {
      TimeLoad(dir + "/load.glb", loads, "gltf load");
      RestoreStartValues();
      PrintGltfChecks(dir + "/load.glb");
      RestoreStartValues();
      std::printf("b3d:\n");
      const double b3d_ns = TimeSkin(dir + "/skin.b3d", frames, check_frames);
      RestoreStartValues();
      std::printf("gltf:\n");
      const double gltf_ns = TimeSkin(dir + "/skin.glb", frames, check_frames);
      std::printf("skin per vertex  b3d %.3f ns   gltf %.3f ns   gltf / b3d %.2f\n", b3d_ns,
                  gltf_ns, gltf_ns / b3d_ns);
      return 0;
    }
    TimeLoad(dir + "/load.b3d", loads, "b3d load");
    RestoreStartValues();
    TimeSkin(dir + "/skin.b3d", frames, check_frames);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessel_models: %s\n", e.what());
    return 1;
  }
  return 0;
}
