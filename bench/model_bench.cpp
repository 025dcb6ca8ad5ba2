// Model loading: a generated skinned model of 100,000 vertices, 60 bones and 200 frames, written
// once by the project's B3D writer, loaded with LoadAnimMesh (hierarchy, bones, key tracks,
// animation surfaces) and with LoadMesh (collapsed into one static mesh), next to reading the
// file's bytes alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "platform/files.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

constexpr int kRingVertices = 100;
constexpr int kRings = 1000;  // 100,000 vertices
constexpr int kBones = 60;
constexpr int kFrames = 200;

// A tall tube of 1,000 rings of 100 vertices (normals and one texture-coordinate set), its lower
// and upper halves in two surfaces of their own brushes, skinned to a chain of 60 bones that each
// own a band of rings and share the rings at each joint half and half; every bone has a position
// and a rotation key every 10 frames.
b3d::Model BenchModel() {
  constexpr double kPi = 3.14159265358979323846;
  b3d::Model m;
  m.brushes.resize(2);
  m.brushes[1].r = 0.5f;
  b3d::Node& tube = m.root;
  tube.name = "tube";
  tube.is_mesh = true;
  tube.vertex_flags = 1;
  tube.vertices.reserve(kRings * kRingVertices);
  for (int r = 0; r < kRings; ++r) {
    for (int k = 0; k < kRingVertices; ++k) {
      const double a = 2 * kPi * k / kRingVertices;
      b3d::Vertex v;
      v.x = float(std::cos(a));
      v.y = float(r) * 0.1f;
      v.z = float(std::sin(a));
      v.nx = v.x;
      v.nz = v.z;
      v.u = float(k) / kRingVertices;
      v.v = float(r) / kRings;
      tube.vertices.push_back(v);
    }
  }
  tube.tris.resize(2);
  tube.tris[0].brush = 0;
  tube.tris[1].brush = 1;
  for (int r = 0; r + 1 < kRings; ++r) {
    std::vector<int>& out = tube.tris[r < kRings / 2 - 1 ? 0 : 1].indices;
    for (int k = 0; k < kRingVertices; ++k) {
      const int b0 = r * kRingVertices + k, b1 = r * kRingVertices + (k + 1) % kRingVertices;
      const int t0 = b0 + kRingVertices, t1 = b1 + kRingVertices;
      out.insert(out.end(), {t0, t1, b1, t0, b1, b0});
    }
  }
  tube.has_anim = true;
  tube.frames = kFrames;

  b3d::Node* parent = &tube;
  for (int b = 0; b < kBones; ++b) {
    b3d::Node bone;
    bone.name = "bone" + std::to_string(b);
    bone.is_bone = true;
    const int first = b * kRings / kBones, last = (b + 1) * kRings / kBones - 1;
    bone.py = b == 0 ? 0.0f : float(first - (b - 1) * kRings / kBones) * 0.1f;
    for (int r = first; r <= last; ++r) {
      const float w = r == last && b + 1 < kBones ? 0.5f : 1.0f;
      for (int k = 0; k < kRingVertices; ++k) bone.weights.emplace_back(r * kRingVertices + k, w);
    }
    if (b > 0) {  // the previous bone's shared last ring
      for (int k = 0; k < kRingVertices; ++k)
        bone.weights.emplace_back((first - 1) * kRingVertices + k, 0.5f);
    }
    for (int f = 0; f <= kFrames; f += 10) {
      b3d::Key key;
      key.frame = f;
      key.has_pos = key.has_rot = true;
      key.py = bone.py;
      const double half = 0.5 * 0.02 * std::sin(f * 0.05);
      key.qw = float(std::cos(half));
      key.qz = float(std::sin(half));
      bone.keys.push_back(key);
    }
    parent->children.push_back(bone);
    parent = &parent->children.back();
  }
  return m;
}

// The model file, written on first use and removed when the program ends.
class BenchFile {
 public:
  static const std::string& Path() {
    static BenchFile file;
    return file.path_;
  }

 private:
  BenchFile()
      : path_((std::filesystem::temp_directory_path() /
               ("tessel_model_bench_" + std::to_string(getpid()) + ".b3d"))
                  .string()) {
    b3d::Save(BenchModel(), path_);
  }
  ~BenchFile() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  std::string path_;
};

void BM_ModelReadBytes(benchmark::State& state) {
  const std::string& path = BenchFile::Path();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    platform::ReadFileBytes(path, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ModelReadBytes)->Unit(benchmark::kMillisecond);

void BM_LoadAnimMesh(benchmark::State& state) {
  const std::string& path = BenchFile::Path();
  RestoreStartValues();
  int vertices = 0, bones = 0;
  for (auto _ : state) {
    MeshRef mesh = LoadAnimMesh(path);
    state.PauseTiming();
    vertices = CountVertices(mesh);
    bones = int(mesh->bones.size());
    FreeEntity(mesh);
    state.ResumeTiming();
  }
  state.counters["vertices"] = vertices;
  state.counters["bones"] = bones;
  RestoreStartValues();
}
BENCHMARK(BM_LoadAnimMesh)->Unit(benchmark::kMillisecond);

void BM_LoadMesh(benchmark::State& state) {
  const std::string& path = BenchFile::Path();
  RestoreStartValues();
  int vertices = 0;
  for (auto _ : state) {
    MeshRef mesh = LoadMesh(path);
    state.PauseTiming();
    vertices = CountVertices(mesh);
    FreeEntity(mesh);
    state.ResumeTiming();
  }
  state.counters["vertices"] = vertices;
  RestoreStartValues();
}
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel
