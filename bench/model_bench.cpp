// Model loading: a generated skinned model of 100,000 vertices, 60 bones and 200 frames, written
// once by the project's B3D writer, loaded with LoadAnimMesh (hierarchy, bones, key tracks,
// animation surfaces) and with LoadMesh (collapsed into one static mesh), next to reading the
// file's bytes alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tessel.h>
#include "engine/geometry/mesh.h"
#include "platform/files.h"
#include "bench_models.h"
#include "tools/b3d_writer.h"

namespace tessel {
namespace {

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
    b3d::Save(bench::TubeModel(), path_);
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
