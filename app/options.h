// Command-line options of the fly-through program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel::app {

struct Options {
  int width = 1920;
  int height = 1080;
  int frames = 0;          // 0: run until Escape or the window closes
  std::string screenshot;  // PNG written from the last frame, when set
  bool seeded = false;     // --seed given: a fixed star field
  uint64_t seed = 0;
  int bench_frames = 0;    // --bench N: a scripted flight of N frames with timing figures
  std::string record;      // --record FILE (with --bench): the scene and course written to FILE
  bool demo = false;       // --demo: the scripted course flies the camera, without timing figures
  bool help = false;
};

// Parses argv[1..]; on a bad option returns nothing and puts the reason in *error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

std::string UsageText();

}  // namespace tessel::app
