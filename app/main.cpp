// Tessel fly-through: fly a camera through a star field of 25,000 camera-facing quads repeated as a
// 5 x 5 x 5 grid. The mouse pointer's offset from the window centre turns the camera (through
// quaternions, about its own axes); W/S, A/D, R/F accelerate, Q/E roll, Tab boosts, Escape ends. A
// floating origin keeps the camera within 2,000 units of the engine origin; four lines of text
// show the camera, origin, local and simulated positions.
#include <tessel.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/flight.h"
#include "app/options.h"
#include "app/record.h"
#include "app/starfield.h"

using namespace tessel;
using namespace tessel::app;

namespace {

// The star texture ships in assets/ beside the executable.
std::string AssetPath(const char* name) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string("assets/") + name;
  return (exe.parent_path() / "assets" / name).string();
}

// Length of the course --demo flies; --bench lays the course over its own frame count.
constexpr int kDemoCourseFrames = 300;

// The camera's clip range: the far grid copies fade out well inside it.
constexpr float kCameraNear = 1.0f;
constexpr float kCameraFar = 16000.0f;

struct Timings {
  std::vector<double> stars, render, frame;
  std::vector<double> copies;  // triangles drawn per frame, in copies of the star field
};

void PrintFigure(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  std::printf("%-14s median %8.3f ms   p95 %8.3f ms   max %8.3f ms\n", what, at(0.5), at(0.95),
              ms.back());
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // ---- set-up ----
  std::string error;
  const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "tessel_flythrough: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options->help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }
  const bool bench = options->bench_frames > 0;
  const bool scripted = bench || options->demo;
  const int course_frames = bench ? options->bench_frames : kDemoCourseFrames;
  const int last_frame = bench ? options->bench_frames : options->frames;

  RestoreStartValues();
  TFPS::renders = 0;
  Graphics3D(options->width, options->height, 32, 2, 60, -1);
  const int width = platform::GraphicsWidth(), height = platform::GraphicsHeight();
  if (options->seeded || bench) platform::SeedRandom(options->seeded ? options->seed : 1);

  TFPS fps;
  const EntityRef world = CreatePivot();
  const CameraRef cam = CreateCamera();
  CameraRange(cam, kCameraNear, kCameraFar);
  PositionEntity(cam, 0, 0, 0.01f, 0);
  const std::string star_file = AssetPath("star.tga");
  StarField stars = BuildStarField(cam, world, star_file);
  if (!stars.star_tex) {
    std::fprintf(stderr, "tessel_flythrough: cannot load %s; the stars are drawn untextured\n",
                 star_file.c_str());
  }
  platform::MoveMouse(width / 2, height / 2);

  Recorder recorder;
  if (!options->record.empty()) {
    if (!recorder.Open(options->record)) {
      std::fprintf(stderr, "tessel_flythrough: cannot write %s\n", options->record.c_str());
      return 1;
    }
    // The camera keeps zoom 1; the view fills the window.
    const float fovy = VerticalFov(static_cast<float>(width) / static_cast<float>(height), 1.0f);
    recorder.WriteScene(stars, width, height, fovy, kCameraNear, kCameraFar, star_file);
  }

  FlightState flight;
  Timings timings;
  const auto bench_start = std::chrono::steady_clock::now();
  for (int frame = 1; !platform::AppTerminate(); ++frame) {
    // ---- per-frame update ----
    if (!bench && platform::KeyHit(platform::kVkEscape)) return 0;
    const auto t0 = std::chrono::steady_clock::now();
    const FlightInput input =
        scripted ? ScriptedInput(frame, course_frames, width, height) : ReadInput(width, height);
    StepFlight(flight, input, cam, world);
    const auto t1 = std::chrono::steady_clock::now();
    UpdateStarField(stars, cam);
    const auto t2 = std::chrono::steady_clock::now();

    // ---- draw ----
    RenderWorld();
    const auto t3 = std::chrono::steady_clock::now();
    const int64_t tris_drawn = TrisRendered();
    fps.Update();
    BeginVex2D();
    const std::vector<std::string> lines = ReadoutLines(flight, cam);
    for (size_t i = 0; i < lines.size(); ++i) {
      platform::DrawText(0, static_cast<int>(i) * 15, lines[i]);
    }
    EndVex2D();

    const bool last = last_frame > 0 && frame >= last_frame;
    if (last && !options->screenshot.empty()) {
      if (!SaveScreenshot(options->screenshot)) {
        std::fprintf(stderr, "tessel_flythrough: cannot write %s\n", options->screenshot.c_str());
        return 1;
      }
      // Scripts that run the program report the picture from this line, so it appears only once
      // the file is really written.
      std::printf("Screenshot of frame %d: %s\n", frame, options->screenshot.c_str());
    }
    platform::Flip(!bench);
    Damp(flight);
    if (bench) {
      const auto t4 = std::chrono::steady_clock::now();
      timings.stars.push_back(Ms(t2 - t1));
      timings.render.push_back(Ms(t3 - t2));
      timings.frame.push_back(Ms(t4 - t0));
      // Drawing culls runs of a copy's triangles and skips faded-out copies, so the copies drawn
      // are counted as what they cost: the triangles drawn over the triangles of one copy.
      timings.copies.push_back(static_cast<double>(tris_drawn) / (2.0 * kStarCount));
      recorder.WriteFrame(frame, cam, stars);
    }
    if (last) break;
  }

  // ---- clean-up ----
  if (bench) {
    const double seconds = Ms(std::chrono::steady_clock::now() - bench_start) / 1000.0;
    const double shifts =
        (std::fabs(flight.origin_x) + std::fabs(flight.origin_y) + std::fabs(flight.origin_z)) / 2000.0;
    std::printf("scripted flight: %d frames at %dx%d, origin now %.0f %.0f %.0f (%.0f shifts or more)\n",
                last_frame, width, height, flight.origin_x, flight.origin_y, flight.origin_z, shifts);
    PrintFigure("star update", timings.stars);
    PrintFigure("RenderWorld", timings.render);
    PrintFigure("whole frame", timings.frame);
    std::vector<double> copies = timings.copies;
    if (!copies.empty()) {
      std::sort(copies.begin(), copies.end());
      std::printf("copies drawn   median %8.1f of %zu per frame   min %.1f   max %.1f"
                  "   (triangles drawn / triangles of one copy)\n",
                  copies[copies.size() / 2], stars.grid_list.size(), copies.front(), copies.back());
    }
    std::printf("frames per second: %.1f\n", last_frame / seconds);
  }
  if (!options->record.empty()) {
    if (!recorder.Close()) {
      std::fprintf(stderr, "tessel_flythrough: cannot write %s\n", options->record.c_str());
      return 1;
    }
    std::printf("Recording of %d frames: %s\n", last_frame, options->record.c_str());
  }
  return 0;
}
