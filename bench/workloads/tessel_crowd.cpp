// The crowd workloads (bench/workloads/crowd.h) drawn by Tessel through its commands, timed against
// the peer engine's twin (bench/peer/peer_crowd.cpp) by bench/compare.sh --crowd.
//
//   tessel_crowd generate DIR                      writes DIR/dot.png and DIR/tex_0000.png ...
//                                                  DIR/tex_0999.png
//   tessel_crowd run a|b|c|d DIR [--frames N] [--size WxH] [--screenshot FILE]
//
// Per frame every entity the workload moves is placed and turned absolutely (PositionEntity,
// RotateEntity), then RenderWorld and Flip without waiting for the retrace. After 10 warm-up frames
// N frames (300 by default) are timed: "move" (placing and turning), "draw" (RenderWorld and Flip)
// and "whole frame". The check line gives the triangles of the last frame in entities;
// --screenshot writes the last frame as a PNG, to hold beside the peer's.
//
// a: CreateCube, full-bright, and 9,999 CopyEntity of it (the copies share its surface).
// b: LoadSprite of dot.png (additive: the file has no alpha flag) and 9,999 CopyEntity of it.
// c: 1,000 CreateCube, each with LoadTexture of its own file, EntityColor, full-bright.
// d: one full-bright CreateCube, copied for every link of the 1,000 chains and then freed; a child
//    is made with CopyEntity under the link before it, then placed and scaled in its parent's
//    space.
#include <tessel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/workloads/crowd.h"
#include "bench/workloads/figures.h"

using namespace tessel;
namespace crowd = workload::crowd;

namespace {

using workload::Clock;
using workload::Ms;
using workload::PrintFigure;

constexpr int kFxFullBright = 1;

int Generate(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  using platform::PixelFormat;
  const auto dot =
      platform::Pixmap::Create(crowd::kDotSide, crowd::kDotSide, PixelFormat::kRGBA8888);
  for (int y = 0; dot && y < crowd::kDotSide; ++y) {
    for (int x = 0; x < crowd::kDotSide; ++x) {
      dot->WritePixel(x, y, (uint32_t{crowd::DotAlpha(x, y)} << 24) | 0xFFFFFFu);
    }
  }
  bool ok = dot && platform::SavePixmapPNG(*dot, crowd::DotFile(dir));
  for (int i = 0; ok && i < crowd::kStateCount; ++i) {
    const auto tex =
        platform::Pixmap::Create(crowd::kTextureSide, crowd::kTextureSide, PixelFormat::kRGB888);
    const crowd::Colour c = crowd::TextureColour(i);
    const uint32_t argb = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    for (int y = 0; tex && y < crowd::kTextureSide; ++y) {
      for (int x = 0; x < crowd::kTextureSide; ++x) tex->WritePixel(x, y, argb);
    }
    ok = tex && platform::SavePixmapPNG(*tex, crowd::TextureFile(dir, i));
  }
  if (!ok) {
    std::fprintf(stderr, "tessel_crowd: cannot write the textures into %s\n", dir.c_str());
    return 1;
  }
  std::printf("wrote dot.png and %d textures into %s\n", crowd::kStateCount, dir.c_str());
  return 0;
}

// The entities a workload moves every frame, each with the place it is moved about.
struct Scene {
  std::vector<EntityRef> moved;
  std::vector<crowd::Place> places;
  int entities = 0;
  int triangles_each = 12;
};

Scene Build(char workload, const std::string& dir) {
  Scene scene;
  if (workload == 'a' || workload == 'b') {
    EntityRef first;
    if (workload == 'a') {
      first = CreateCube();
      EntityFX(first, kFxFullBright);
    } else {
      first = LoadSprite(crowd::DotFile(dir));
      scene.triangles_each = 2;
    }
    for (int i = 0; i < crowd::kGridCount; ++i) {
      scene.moved.push_back(i == 0 ? first : CopyEntity(first));
      scene.places.push_back(crowd::GridPlace(i));
    }
    scene.entities = crowd::kGridCount;
  } else if (workload == 'c') {
    for (int i = 0; i < crowd::kStateCount; ++i) {
      const MeshRef cube = CreateCube();
      EntityFX(cube, kFxFullBright);
      EntityTexture(cube, LoadTexture(crowd::TextureFile(dir, i)));
      const crowd::Colour c = crowd::EntityColour(i);
      EntityColor(cube, c.r, c.g, c.b);
      scene.moved.push_back(cube);
      scene.places.push_back(crowd::StatePlace(i));
    }
    scene.entities = crowd::kStateCount;
  } else {
    // Every link is a copy of a cube that stays childless (a copy takes the subtree along), freed
    // once the chains stand; the copies keep its surface.
    const MeshRef model = CreateCube();
    EntityFX(model, kFxFullBright);
    for (int i = 0; i < crowd::kStateCount; ++i) {
      const EntityRef root = CopyEntity(model);
      EntityRef link = root;
      for (int k = 1; k < crowd::kChainLength; ++k) {
        const EntityRef child = CopyEntity(model, link);
        PositionEntity(child, crowd::kChainStep, 0, 0);
        ScaleEntity(child, crowd::kChainScale, crowd::kChainScale, crowd::kChainScale);
        link = child;
      }
      scene.moved.push_back(root);
      scene.places.push_back(crowd::StatePlace(i));
    }
    FreeEntity(model);
    scene.entities = crowd::kStateCount * crowd::kChainLength;
  }
  return scene;
}

void Move(char workload, const Scene& scene, int frame) {
  for (size_t n = 0; n < scene.moved.size(); ++n) {
    const crowd::Pose q = crowd::PoseAt(workload, scene.places[n], frame, static_cast<int>(n));
    PositionEntity(scene.moved[n], q.x, q.y, q.z);
    if (q.turned) RotateEntity(scene.moved[n], q.pitch, q.yaw, 0);
  }
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: tessel_crowd generate DIR\n"
      "       tessel_crowd run a|b|c|d DIR [--frames N] [--size WxH] [--screenshot FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "generate") return Generate(argv[2]);
  if (argc < 4 || std::string(argv[1]) != "run") return Usage();
  const std::string which = argv[2], dir = argv[3];
  if (which.size() != 1 || which[0] < 'a' || which[0] > 'd') return Usage();
  const char workload = which[0];
  crowd::RunOptions options;
  if (!crowd::ReadRunOptions(argc, argv, 4, options)) return Usage();
  const int frames = options.frames, width = options.width, height = options.height;
  const std::string& screenshot = options.screenshot;

  Graphics3D(width, height, 0, 2);
  const CameraRef cam = CreateCamera();
  CameraRange(cam, crowd::kNear, crowd::kFar);
  CameraClsColor(cam, 0, 0, 0);
  const Scene scene = Build(workload, dir);

  std::vector<double> move, draw, whole;
  int64_t triangles = 0;
  for (int frame = 0; frame < crowd::kWarmUpFrames + frames; ++frame) {
    const auto t0 = Clock::now();
    Move(workload, scene, frame);
    const auto t1 = Clock::now();
    RenderWorld();
    triangles = TrisRendered();
    if (frame == crowd::kWarmUpFrames + frames - 1 && !screenshot.empty() &&
        !SaveScreenshot(screenshot)) {
      std::fprintf(stderr, "tessel_crowd: cannot write %s\n", screenshot.c_str());
    }
    platform::Flip(false);
    const auto t2 = Clock::now();
    if (frame >= crowd::kWarmUpFrames) {
      move.push_back(Ms(t1 - t0));
      draw.push_back(Ms(t2 - t1));
      whole.push_back(Ms(t2 - t0));
    }
  }
  std::printf("tessel crowd %c: %d frames at %dx%d after %d warm-up frames\n", workload, frames,
              platform::GraphicsWidth(), platform::GraphicsHeight(), crowd::kWarmUpFrames);
  PrintFigure("move", move);
  PrintFigure("draw", draw);
  PrintFigure("whole frame", whole);
  crowd::PrintCheck(workload, scene.entities, triangles, scene.triangles_each);
  return 0;
}
