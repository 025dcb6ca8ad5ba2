// Tessel collision demo: an ellipsoid player walks under gravity over generated hills, among box
// and ball obstacles, while the engine's collision update keeps it on the ground and out of the
// obstacles. The impacts of the last update are listed on screen.
//
//   tessel_collision_demo [--frames N] [--screenshot FILE.png] [--size WxH] [--bench N]
//
// --bench N walks a scripted path for N updates without a window and prints what the collision
// update cost per update, how many impacts it reported, and where the player ended, with the
// ground under it.
//
// The world and the controls are in collision_controls.h.
#include <tessel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "examples/collision_controls.h"
#include "examples/example_options.h"

using namespace tessel;
namespace demo = tessel::collision_demo;

namespace {

constexpr const char* kProgram = "tessel_collision_demo";

// ---- options ----

struct Options : examples::WindowOptions {
  int bench = 0;         // updates of the scripted walk; 0: no bench
  int inspect = 0;       // the inspector's view to start with: 0 none, 1 the player, 2 the counts
};

// What the I key cycles through. The inspector's page and the world's counts share rows, so they
// take turns.
enum InspectorView { kNoInspector = 0, kInspectPlayer = 1, kInspectWorld = 2 };

std::string UsageText() {
  return std::string("usage: ") + kProgram +
         " [options]\n"
         "An ellipsoid player walks over generated hills among box and ball obstacles; the\n"
         "collision update keeps it on the ground and lists the impacts of every update.\n"
         "  --size WxH           window size (default 960x720)\n"
         "  --frames N           end after N frames\n"
         "  --screenshot FILE    write the last frame as a PNG file (needs --frames)\n"
         "  --bench N            walk a scripted path for N updates without a window, print the\n"
         "                       time UpdateWorld took per update (median, max), the impacts and\n"
         "                       where the player ended\n"
         "  --inspect VIEW       start with the debug inspector shown: 'player' (its parts, one\n"
         "                       at a time) or 'world' (the entities by kind)\n"
         "  --help               this text\n"
         "Keys: mouse looks, W/A/S/D walk, space jumps, R goes back to the start, I shows the\n"
         "inspector on the player, then the world's counts, then hides it, Escape quits. On the\n"
         "player the numeric keypad walks its parts (+ and -) and their surfaces (* and /), hides\n"
         "the overlays (0) and turns the pages (1 to 5).\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string text;
    auto value = [&] { return examples::OptionValue(argc, argv, i, text, *error); };
    if (examples::ParseWindowOption(argc, argv, i, options, *error)) {
      if (!error->empty()) return std::nullopt;
    } else if (arg == "--inspect") {
      if (!value()) return std::nullopt;
      if (text == "player") {
        options.inspect = kInspectPlayer;
      } else if (text == "world") {
        options.inspect = kInspectWorld;
      } else {
        *error = "--inspect wants 'player' or 'world', got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--bench") {
      if (!value()) return std::nullopt;
      if (!examples::ParseInt(text, 1, &options.bench)) {
        *error = "--bench wants a positive number of updates, got '" + text + "'";
        return std::nullopt;
      }
    } else {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.bench > 0 && (options.frames > 0 || !options.screenshot.empty() ||
                            options.inspect != kNoInspector)) {
    *error = "--bench runs without a window; it takes no --frames, --screenshot or --inspect";
    return std::nullopt;
  }
  *error = examples::CheckWindowOptions(options);
  if (!error->empty()) return std::nullopt;
  return options;
}

// ---- the bench ----

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int RunBench(int updates) {
  RestoreStartValues();
  demo::World world = demo::CreateDemoWorld(640, 480);
  const EntityRef& player = world.player.pivot;
  std::vector<double> ms;
  ms.reserve(updates);
  long impacts = 0, terrain = 0, boxes = 0, balls = 0;
  float lowest_gap = demo::FeetAboveGround(world);
  for (int update = 0; update < updates; ++update) {
    demo::MovePlayer(world, demo::ScriptedInput(update, updates));
    const auto start = std::chrono::steady_clock::now();
    UpdateWorld();
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    demo::ReadImpacts(world);
    for (int i = 1; i <= CountCollisions(player); ++i) {
      const int type = GetEntityType(CollisionEntity(player, i));
      terrain += type == demo::kTypeTerrain;
      boxes += type == demo::kTypeBox;
      balls += type == demo::kTypeBall;
      ++impacts;
    }
    lowest_gap = std::min(lowest_gap, demo::FeetAboveGround(world));
  }
  const float x = EntityX(player, 1), y = EntityY(player, 1), z = EntityZ(player, 1);
  std::printf("%s: %d updates of a scripted walk\n", kProgram, updates);
  std::printf("UpdateWorld per update: median %.4f ms, max %.4f ms\n", Median(ms),
              *std::max_element(ms.begin(), ms.end()));
  std::printf("Impacts: %ld (terrain %ld, boxes %ld, balls %ld)\n", impacts, terrain, boxes, balls);
  std::printf("Player at (%.3f, %.3f, %.3f): feet %.4f, ground %.4f\n", x, y, z,
              y - demo::kPlayerRadiusY, world.terrain.HeightAt(x, z));
  std::printf("Lowest feet above ground over the walk: %.4f; respawns: %d\n", lowest_gap,
              world.player.respawns);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // ---- set-up ----
  std::string error;
  const auto options = ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options->help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }
  if (options->bench > 0) return RunBench(options->bench);

  RestoreStartValues();
  Graphics3D(options->width, options->height, 32, 2, 60, -1);
  const int width = platform::GraphicsWidth(), height = platform::GraphicsHeight();
  demo::World world = demo::CreateDemoWorld(width, height);
  platform::MoveMouse(width / 2, height / 2);
  int inspect = options->inspect;

  for (int frame = 1; !platform::AppTerminate(); ++frame) {
    // ---- per-frame update ----
    const demo::Input input = demo::ReadInput(width, height);
    if (input.quit) return 0;
    if (input.toggle_inspector) inspect = (inspect + 1) % 3;
    demo::Step(world, input);

    // ---- draw ----
    RenderWorld();
    if (inspect == kInspectPlayer) {
      // The player's parts (pivot, body, rig, camera), one at a time; the overlays drawn for the
      // selection show from the next frame on.
      DebugEntity(world.player.pivot, world.player.cam);
    } else if (inspect == kInspectWorld) {
      DebugWorld();
    } else {
      Text(0, 0, demo::StatusLine(world));
      int y = 16;
      for (const std::string& line : demo::ImpactLines(world.player.pivot)) {
        Text(0, y, line);
        y += 16;
      }
    }
    if (inspect != kInspectPlayer) Text(0, height - 16, demo::kHelpLine);  // page 1 reaches down

    bool failed = false;
    const bool last = examples::LastFrame(*options, frame, kProgram, failed);
    if (failed) return 1;
    platform::Flip(true);
    if (last) break;
  }

  // ---- clean-up ----
  // The engine's objects go with the process.
  return 0;
}
