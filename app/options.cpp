#include "app/options.h"

#include <charconv>

namespace tessel::app {
namespace {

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
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
  return options;
}

std::string UsageText() {
  return "usage: tessel_flythrough [options]\n"
         "  --size WxH         window size in pixels (default 1920x1080)\n"
         "  --frames N         end after N frames (default: run until Escape or the window closes)\n"
         "  --screenshot FILE  write the last frame to FILE as PNG\n"
         "  --help             show this text\n";
}

}  // namespace tessel::app
