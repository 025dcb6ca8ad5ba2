// A particle fountain: 10,000 sprites on a 100 x 100 grid 300 units in front of the camera, each
// placed again every frame, at 640 x 360 with lighting off and a black clear colour. One iteration
// is one whole frame: every sprite moved, RenderWorld, the buffer swapped.
//
//   kind 0  untextured sprites (CreateSprite, then CopyEntity): full-bright, opaque
//   kind 1  LoadSprite of a 32 x 32 white dot whose alpha falls off to its edge, flags 1: additive
//   kind 2  the same dot loaded with flags 2: alpha-blended, so the far-to-near order matters
//
// Sprite i sits at x = ((i % 100) - 49.5) * 4, y = ((i / 100) - 49.5) * 4 + 2 * sin(0.05 f + i),
// z = 300 in frame f; the camera is at the origin looking along +z with range 1 to 1000.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "alloc_counter.h"
#include <tessel.h>
#include "engine/scene/global.h"
#include "platform/pixmap.h"
#include "platform/window.h"

namespace tessel {
namespace {

constexpr int kSprites = 10000;
constexpr int kDotSide = 32;

// The dot, written once per run and removed at exit: white, alpha 1 at the centre falling off to 0
// at the edge of the inscribed circle.
class DotImage {
 public:
  DotImage() {
    path_ = (std::filesystem::temp_directory_path() / "tessel_sprite_bench_dot.png").string();
    auto pixmap = platform::Pixmap::Create(kDotSide, kDotSide, platform::PixelFormat::kRGBA8888);
    const float half = kDotSide / 2.0f;
    for (int y = 0; y < kDotSide; ++y) {
      for (int x = 0; x < kDotSide; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f - half) / half;
        const float dy = (static_cast<float>(y) + 0.5f - half) / half;
        const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        const auto a = static_cast<uint32_t>(std::lround(255.0f * fall));
        pixmap->WritePixel(x, y, a << 24 | 0x00FFFFFFu);
      }
    }
    ok_ = platform::SavePixmapPNG(*pixmap, path_);
  }
  ~DotImage() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  DotImage(const DotImage&) = delete;
  DotImage& operator=(const DotImage&) = delete;
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

const DotImage& Dot() {
  static const DotImage image;
  return image;
}

float GridX(int i) { return (static_cast<float>(i % 100) - 49.5f) * 4.0f; }
float GridY(int i) { return (static_cast<float>(i / 100) - 49.5f) * 4.0f; }

void PlaceAll(const std::vector<EntityRef>& sprites, int frame) {
  for (int i = 0; i < kSprites; ++i) {
    const float bob = 2.0f * std::sin(0.05f * static_cast<float>(frame) + static_cast<float>(i));
    PositionEntity(sprites[static_cast<size_t>(i)], GridX(i), GridY(i) + bob, 300.0f);
  }
}

void BM_RenderWorldParticles(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  RestoreStartValues();
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under a display or xvfb-run");
    return;
  }
  if (kind != 0 && !Dot().ok()) {
    state.SkipWithError("cannot write the dot PNG to the temporary directory");
    return;
  }
  TGlobal::Graphics3D(640, 360, 0, 2, 60, -1);
  CameraRef cam = CreateCamera();
  CameraRange(cam, 1.0f, 1000.0f);

  SpriteRef first = kind == 0 ? CreateSprite() : LoadSprite(Dot().path(), kind == 1 ? 1 : 2);
  std::vector<EntityRef> sprites;
  sprites.reserve(kSprites);
  sprites.push_back(first);
  for (int i = 1; i < kSprites; ++i) sprites.push_back(CopyEntity(first));

  // Warm-up: bounds, render-list storage, the texture's first use.
  int frame = 0;
  for (; frame < 10; ++frame) {
    PlaceAll(sprites, frame);
    RenderWorld();
    platform::Flip(false);
  }
  glFinish();
  {
    bench::AllocationCounter allocs(state);
    for (auto _ : state) {
      PlaceAll(sprites, frame++);
      RenderWorld();
      platform::Flip(false);
      glFinish();  // the drawing itself, not only its submission
    }
  }
  state.counters["sprites"] = kSprites;
  state.counters["tris"] = static_cast<double>(TrisRendered());
  sprites.clear();
  first.reset();
  cam.reset();
  platform::CloseGraphics();
  RestoreStartValues();
}
BENCHMARK(BM_RenderWorldParticles)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tessel
