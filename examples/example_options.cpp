/*
 * Parses the command-line options that the example programs share into WindowOptions fields and
 * error messages, and decides each frame whether the run ends and writes its screenshot.
 * ParseWindowOption takes one argument at the caller's index, plus its value through OptionValue.
 * CheckWindowOptions checks combinations after parsing, and LastFrame runs once per frame.
 */
#include "examples/example_options.h"

#include <tessel.h>

#include <charconv>
#include <cstdio>
#include <system_error>

namespace tessel::examples {

// Succeeds only if the whole text is a number no smaller than min: for "12x" from_chars stops at
// the x, so ptr differs from end; on failure *out is left unchanged.
bool ParseInt(const std::string& text, int min, int* out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min) return false;
  *out = value;
  return true;
}

bool OptionValue(int argc, char** argv, int& i, std::string& text, std::string& error) {
  if (i + 1 >= argc) {
    error = std::string(argv[i]) + " needs a value";
    return false;
  }
  text = argv[++i];
  return true;
}

// True means the argument was one of these options, even when error was set; false leaves i and
// error untouched for the caller.
bool ParseWindowOption(int argc, char** argv, int& i, WindowOptions& options, std::string& error) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    options.help = true;
    return true;
  }
  if (arg != "--size" && arg != "--frames" && arg != "--screenshot") return false;
  std::string text;
  if (!OptionValue(argc, argv, i, text, error)) return true;
  if (arg == "--size") {
    // Splits at the first 'x', so "960x720" gives 960 and 720.
    const size_t x = text.find('x');
    if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, &options.width) ||
        !ParseInt(text.substr(x + 1), 1, &options.height)) {
      error = "--size wants WIDTHxHEIGHT, got '" + text + "'";
    }
  } else if (arg == "--frames") {
    if (!ParseInt(text, 1, &options.frames)) {
      error = "--frames wants a positive number, got '" + text + "'";
    }
  } else {
    options.screenshot = text;
    if (text.empty()) error = "--screenshot wants a file name";
  }
  return true;
}

std::string CheckWindowOptions(const WindowOptions& options) {
  if (!options.screenshot.empty() && options.frames == 0) {
    return "--screenshot needs --frames N (the frame it writes is the last one)";
  }
  return "";
}

bool LastFrame(const WindowOptions& options, int frame, const char* program, bool& failed) {
  // Zero frames means no limit, so the run goes on until quit.
  const bool last = options.frames > 0 && frame >= options.frames;
  if (last && !options.screenshot.empty()) {
    if (!SaveScreenshot(options.screenshot)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program, options.screenshot.c_str());
      failed = true;
      return true;
    }
    // Scripts that run the programs report the picture from this line, so it appears only once
    // the file is really written.
    std::printf("Screenshot of frame %d: %s\n", frame, options.screenshot.c_str());
    std::fflush(stdout);
  }
  return last;
}

}  // namespace tessel::examples
