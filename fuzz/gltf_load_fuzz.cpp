// libFuzzer target: arbitrary bytes through LoadAnimMesh as a model file, once named as a binary
// glTF (.glb) and once as a text one (.gltf); the loader goes by the content, so both names must
// hold up whatever the bytes are. Needs no display: textures named by an input are looked for
// and, without a window, not uploaded. Buffers an input names by relative URI are looked for
// beside the file, in a folder of the target's own (TESSEL_GLTF_FUZZ_DIR); the .bin files of the
// folder named by TESSEL_GLTF_FUZZ_BUFFERS (the seed folder, in scripts/fuzz.sh) are copied there
// at the start, so that text seeds with external buffers, and what the search makes of them, find
// theirs. After each load the result is checked for what every consumer relies on
// (fuzz/model_checks.h), then collapsed as LoadMesh does.
#include <tessel.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/anim/model.h"
#include "fuzz/model_checks.h"
#include "platform/console.h"

using namespace tessel;

namespace {

namespace fs = std::filesystem;

// The folder the input files are written to: the one TESSEL_GLTF_FUZZ_DIR names (scripts/fuzz.sh
// gives one in its build directory), otherwise tessel_gltf_fuzz in the system's temporary folder
// (in memory where the system offers it), the same for every run: libFuzzer ends without running
// exit handlers, so a folder of the run's own would be left behind each time.
const fs::path& InputFolder() {
  static const fs::path folder = [] {
    std::error_code ec;
    const char* named = std::getenv("TESSEL_GLTF_FUZZ_DIR");
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    fs::path path = named ? fs::path(named) : base / "tessel_gltf_fuzz";
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) {
      std::fprintf(stderr, "tessel_gltf_fuzz: cannot make the folder %s\n", path.c_str());
      std::abort();
    }
    return path;
  }();
  return folder;
}

void LoadAs(const uint8_t* data, size_t size, const char* name) {
  const fs::path path = InputFolder() / name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      std::fprintf(stderr, "tessel_gltf_fuzz: cannot write %s\n", path.c_str());
      std::abort();
    }
  }
  try {
    fuzz::CheckModel(LoadAnimMesh(path.string()));
  } catch (const ModelError&) {
  }
  // Nothing of the input outlives it: every entity, texture and list is released, the file too.
  RestoreStartValues();
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every skipped entry writes a line to the debug log; thousands a second only slow the search.
  platform::SetDebugLogSink([](std::string_view) {});
  const fs::path& folder = InputFolder();
  if (const char* buffers = std::getenv("TESSEL_GLTF_FUZZ_BUFFERS")) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(buffers, ec)) {
      if (entry.path().extension() == ".bin") {
        fs::copy_file(entry.path(), folder / entry.path().filename(), ec);
      }
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadAs(data, size, "input.glb");
  LoadAs(data, size, "input.gltf");
  return 0;
}
