// Texture loading: a 1024 x 1024 24-bit PNG decoded, given its alpha channel, and uploaded with
// its full mipmap chain (11 levels), then freed again so that every iteration starts alike. The
// level-0-only case shows what the chain adds. Loading allocates by nature (the decoded image, the
// RGBA copy, one pixmap per mipmap level); allocs_per_iter reports how many allocations that is.
//
// Uploading needs an OpenGL context: the first case to run opens a 64 x 64 window through
// Graphics3D. Graphics3D ends the process when no window can be opened, so without a display the
// cases are skipped with an error instead of calling it.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "alloc_counter.h"
#include "engine/geometry/texture.h"
#include "engine/scene/global.h"
#include "platform/pixmap.h"

namespace tessel {
namespace {

constexpr int kSide = 1024;

// True once the window is open, false when there is no display to open it on.
bool GraphicsReady() {
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    TGlobal::Graphics3D(64, 64, 0, 2, 60, -1);
    return true;
  }();
  return ready;
}

// The fixture image, written once per run and removed at exit: smooth gradients with a fine
// pattern on top, so the file neither compresses to nothing nor is pure noise.
class BenchImage {
 public:
  BenchImage() {
    path_ = (std::filesystem::temp_directory_path() / "tessel_texture_bench_1024.png").string();
    auto pixmap = platform::Pixmap::Create(kSide, kSide, platform::PixelFormat::kRGB888);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint32_t r = (x / 4 + ((x * 7 + y * 13) & 15)) & 255;
        const uint32_t g = (y / 4 + ((x * 11 + y * 5) & 15)) & 255;
        const uint32_t b = ((x + y) / 8 + ((x ^ y) & 15)) & 255;
        pixmap->WritePixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
      }
    }
    ok_ = platform::SavePixmapPNG(*pixmap, path_);
  }
  ~BenchImage() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

const BenchImage& Image() {
  static const BenchImage image;
  return image;
}

void LoadPng1024(benchmark::State& state, int flags) {
  if (!GraphicsReady()) {
    state.SkipWithError("no display (DISPLAY is unset): run under xvfb-run to open a GL context");
    return;
  }
  if (!Image().ok()) {
    state.SkipWithError("cannot write the 1024 x 1024 PNG to the temporary directory");
    return;
  }
  // Graphics3D's default filter adds the mipmap flag to every load; the flags here decide alone.
  TTexture::ClearTextureFilters();
  int mipmaps = -1;
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      TextureRef texture = TTexture::LoadTexture(Image().path(), flags);
      if (!texture) {
        state.SkipWithError("the texture did not load");
        break;
      }
      glFinish();  // the upload is done when the call returns, not whenever the driver gets to it
      mipmaps = texture->CountMipmaps();
      texture->FreeTexture();
    }
  }
  state.counters["mipmaps"] = mipmaps;
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}

void BM_LoadTexturePng1024Mipmapped(benchmark::State& state) {
  LoadPng1024(state, kTexColor | kTexMipmapped);
}
BENCHMARK(BM_LoadTexturePng1024Mipmapped)->Unit(benchmark::kMillisecond);

void BM_LoadTexturePng1024Level0(benchmark::State& state) { LoadPng1024(state, kTexColor); }
BENCHMARK(BM_LoadTexturePng1024Level0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel
