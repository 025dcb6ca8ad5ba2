// What the example programs share: the window options (--size, --frames, --screenshot, --help),
// number parsing, and the last frame written as a screenshot.
#pragma once

#include <string>

namespace tessel::examples {

struct WindowOptions {
  int width = 960, height = 720;
  int frames = 0;  // 0: run until Escape or the window closes
  std::string screenshot;
  bool help = false;
};

// The whole text as an int of at least `min`.
bool ParseInt(const std::string& text, int min, int* out);

// The value after the option at argv[i], moving i onto it; false (with "OPTION needs a value" in
// `error`) when the command line ends there.
bool OptionValue(int argc, char** argv, int& i, std::string& text, std::string& error);

// Reads one window option at argv[i] (and its value, moving i past it). Returns false when
// argv[i] is none of them; `error` is then untouched. When it is one but its value is missing or
// wrong, returns true and sets `error`.
bool ParseWindowOption(int argc, char** argv, int& i, WindowOptions& options, std::string& error);

// "--screenshot needs --frames N ..." when a screenshot is asked for without a frame count, else
// empty.
std::string CheckWindowOptions(const WindowOptions& options);

// At the end of frame `frame` (before Flip): true when it is the last one. The last frame is
// written to the screenshot file when one was asked for and its path printed, which the scripts
// report from; `failed` is set when the file could not be written (with a message on stderr).
bool LastFrame(const WindowOptions& options, int frame, const char* program, bool& failed);

}  // namespace tessel::examples
