// Tessel start-up program: opens the 3D window, prints the hardware report, creates a camera, and
// each frame renders the world (the camera clears to its colour), writes a line of engine text and a line of
// 2D-layer text, and flips. Escape or closing the window ends it.
#include <tessel.h>

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"

using namespace tessel;

int main(int argc, char** argv) {
  // ---- set-up ----
  std::string error;
  const auto options = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "tessel_flythrough: %s\n%s", error.c_str(), app::UsageText().c_str());
    return 2;
  }
  if (options->help) {
    std::printf("%s", app::UsageText().c_str());
    return 0;
  }
  RestoreStartValues();
  Graphics3D(options->width, options->height, 32, 2, 60, -1);
  DisplayInfo(0);
  const CameraRef camera = CreateCamera();
  CameraClsColor(camera, 16, 24, 48);

  for (int frame = 1;; ++frame) {
    // ---- per-frame update ----
    if (platform::KeyHit(platform::kVkEscape) || platform::AppTerminate()) break;
    const bool last = options->frames > 0 && frame >= options->frames;

    // ---- draw ----
    RenderWorld();
    Text(0, 0, "Tessel " + THardwareInfo::Renderer + " | frame " + std::to_string(frame));
    BeginVex2D();
    glColor3ub(255, 208, 64);
    platform::DrawText(0, 20, "2D layer: Escape or closing the window ends the program");
    EndVex2D();

    if (last && !options->screenshot.empty()) {
      auto shot = platform::GrabBackBuffer();
      if (!shot || !platform::SavePixmapPNG(*shot, options->screenshot)) {
        std::fprintf(stderr, "tessel_flythrough: cannot write %s\n", options->screenshot.c_str());
        return 1;
      }
      std::printf("screenshot: %s\n", options->screenshot.c_str());
    }
    platform::Flip(true);
    if (last) break;
  }

  // ---- clean-up ----
  platform::CloseGraphics();
  return 0;
}
