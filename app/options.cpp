/*
 * Turns the program's arguments into an Options value, reading them left to right; an option that
 * takes a value consumes the next argument as it stands. Numbers must be whole decimal integers
 * with nothing after them and no less than a per-option minimum. Rules that tie options together
 * are checked only after every argument is read, so their order does not matter. Any failure
 * returns no value and leaves the reason in *error, and UsageText supplies the help text.
 */
#include "app/options.h"

#include <charconv>

namespace tessel::app {
namespace {

// from_chars rejects a leading space or plus sign and any value outside int, and ptr != end
// rejects trailing text such as "12x"; on failure *out keeps its old value.
bool ParseInt(const std::string& text, int min, int* out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min) return false;
  *out = value;
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  // A repeated option simply overwrites the earlier setting.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value it takes, so the loop never reads that value as an option; text
    // such as "--demo" after "--frames" is taken as the value and then fails to parse.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--size") {
      if (!value(&text)) return std::nullopt;
      // Splits at the first 'x': "1920x1080" gives 1920 and 1080, while "1920x" fails on the empty
      // height and "1x2x3" fails because "2x3" has trailing text.
      const size_t x = text.find('x');
      if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, &options.width) ||
          !ParseInt(text.substr(x + 1), 1, &options.height)) {
        *error = "--size wants WIDTHxHEIGHT, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--frames") {
      if (!value(&text)) return std::nullopt;
      if (!ParseInt(text, 1, &options.frames)) {
        *error = "--frames wants a positive number, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--seed") {
      if (!value(&text)) return std::nullopt;
      // Parsed as an int, so only 0 to INT_MAX is accepted before widening to uint64_t.
      int seed = 0;
      if (!ParseInt(text, 0, &seed)) {
        *error = "--seed wants a number of 0 or more, got '" + text + "'";
        return std::nullopt;
      }
      options.seeded = true;
      options.seed = static_cast<uint64_t>(seed);
    } else if (arg == "--bench") {
      if (!value(&text)) return std::nullopt;
      if (!ParseInt(text, 1, &options.bench_frames)) {
        *error = "--bench wants a positive number of frames, got '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--record") {
      if (!value(&options.record)) return std::nullopt;
      // The value itself may be an empty argument, which would leave record unset and silently
      // skip recording.
      if (options.record.empty()) {
        *error = "--record wants a file name";
        return std::nullopt;
      }
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--screenshot") {
      if (!value(&options.screenshot)) return std::nullopt;
      if (options.screenshot.empty()) {
        *error = "--screenshot wants a file name";
        return std::nullopt;
      }
    } else {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // The screenshot is taken on the last frame, so a run with no frame limit has no frame to write.
  if (!options.screenshot.empty() && options.frames == 0 && options.bench_frames == 0) {
    *error = "--screenshot needs --frames N or --bench N (the frame it writes is the last one)";
    return std::nullopt;
  }
  if (!options.record.empty() && options.bench_frames == 0) {
    *error = "--record needs --bench N (it writes the scripted course)";
    return std::nullopt;
  }
  return options;
}

std::string UsageText() {
  return "usage: tessel_flythrough [options]\n"
         "Fly through a star field: the mouse pointer's offset from the centre turns the camera,\n"
         "W/S A/D R/F accelerate forward/back, left/right, up/down, Q/E roll, Tab boosts, Escape ends.\n"
         "  --size WxH         window size in pixels (default 1920x1080)\n"
         "  --frames N         end after N frames (default: run until Escape or the window closes)\n"
         "  --screenshot FILE  write the last frame to FILE as PNG\n"
         "  --seed N           a fixed star field (the same N gives the same stars)\n"
         "  --bench N          fly a scripted course of N frames (fixed seed) and print per-frame\n"
         "                     medians, 95th percentiles and maxima of the star update, RenderWorld\n"
         "                     and the whole frame, the copies drawn per frame (the triangles\n"
         "                     drawn, in copies of the star field), and the frames per second\n"
         "  --record FILE      with --bench: write the star field and, per frame, the camera's pose\n"
         "                     in the engine's root frame (where the grid copies hang) and each\n"
         "                     grid copy's fade to FILE (text)\n"
         "  --demo             fly the scripted course of --bench (laid out over 300 frames)\n"
         "                     instead of following the mouse and keys, without timing figures;\n"
         "                     with --frames 30 the camera flies the course's first tenth\n"
         "  --help             show this text\n";
}

}  // namespace tessel::app
