// The collision demo as a user runs it: a process with a window (under the test X server), a
// screenshot of its last frame, the bench's figures on stdout, messages on stderr and an exit
// status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "examples/collision_controls.h"
#include "platform/pixmap.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace demo = tessel::collision_demo;
using tessel::platform::Pixmap;

using Result = tessel::testing::ProcessResult;
using tessel::testing::ReadFile;
using tessel::testing::RunIn;

Result RunDemo(const fs::path& dir, const std::string& args) {
  return RunIn(dir, std::string(TESSEL_COLLISION_DEMO_PATH) + " " + args);
}

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 255); }

// Sum of the channel differences of two 0xRRGGBB pixels.
int Difference(uint32_t p, uint32_t q) {
  int diff = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    diff += std::abs(Channel(p, shift) - Channel(q, shift));
  return diff;
}

constexpr uint32_t kSky = (demo::kSkyRed << 16) | (demo::kSkyGreen << 8) | demo::kSkyBlue;

struct Counts {
  int sky = 0, green = 0, red = 0, pale = 0, white_text = 0;
};
// What the pixels of the box [x0, x1) x [y0, y1) show: sky, grass (green well above red and
// blue), the red box (red well above green and blue), the player's pale grey body, the text's
// pure white.
Counts Count(const Pixmap& image, int x0, int y0, int x1, int y1) {
  Counts counts;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = image.ReadPixel(x, y) & 0xFFFFFF;
      const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
      counts.sky += Difference(p, kSky) < 12;
      counts.green += g > r + 30 && g > b + 30;
      counts.red += r > g + 60 && r > b + 60;
      counts.pale += r > 120 && g > 120 && b > 120 && std::abs(r - g) < 30 &&
                     std::abs(g - b) < 30 && p != 0xFFFFFF;
      counts.white_text += p == 0xFFFFFF;
    }
  }
  return counts;
}

// A run of 40 frames without input: the player lands on the hills and stands there, seen from
// behind, the red box ahead of it. The picture shows sky above and grass below, the box, the
// status line, the impact lines (the player touches the ground) and the help line.
TEST(CollisionDemo, RunsItsFramesAndShowsTheScene) {
  tessel::testing::TempDir dir;
  constexpr int kWidth = 320, kHeight = 240;
  const Result run = RunDemo(dir.path(), "--size 320x240 --frames 40 --screenshot shot.png");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Screenshot of frame 40: shot.png\n"), std::string::npos) << run.out;
  const auto shot = tessel::platform::LoadPixmap((dir.path() / "shot.png").string());
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width(), kWidth);
  ASSERT_EQ(shot->height(), kHeight);

  // Below the text lines, the top part is mostly sky and the bottom part mostly grass.
  const int area = kWidth * 40;
  const Counts upper = Count(*shot, 0, 64, kWidth, 104);
  const Counts lower = Count(*shot, 0, kHeight - 60, kWidth, kHeight - 20);
  EXPECT_GT(upper.sky, area / 3) << "no sky above the horizon";
  EXPECT_GT(lower.green, area * 2 / 3) << "no grass below";
  EXPECT_GT(Count(*shot, 0, 20, kWidth, kHeight - 20).red, 100) << "the red box is not in view";
  // The player's body just below the middle of the picture.
  const int body_area = 16 * 30;
  EXPECT_GT(Count(*shot, kWidth / 2 - 8, kHeight / 2, kWidth / 2 + 8, kHeight / 2 + 30).pale,
            body_area * 3 / 4)
      << "no player in the middle";

  // Text rows: status, "impacts N", the first impact, and the help line at the bottom.
  for (const int row : {0, 16, 32, kHeight - 16}) {
    EXPECT_GT(Count(*shot, 0, row, kWidth, row + 16).white_text, 40) << "no text at y " << row;
  }
}

// --inspect shows the debug inspector instead of the status and impact lines: on the player, the
// header and page 1 (its title at y 40, "Global:" at 80, six values from 100 to 200, "Local:" at
// 240); on the world, the seven count lines from y 120 to 240 and nothing above them. Without it
// no text reaches those rows.
TEST(CollisionDemo, InspectShowsTheDebugInspectorsLines) {
  tessel::testing::TempDir dir;
  constexpr int kWidth = 480;
  const auto text_at = [](const Pixmap& shot, int row) {
    return Count(shot, 0, row, 120, row + 16).white_text;
  };
  struct Case {
    std::string view;
    std::vector<int> text_rows, empty_rows;
  };
  const Case cases[] = {
      {"player", {0, 40, 80, 100, 120, 140, 160, 180, 200, 240}, {220}},
      {"world", {120, 140, 160, 180, 200, 220, 240}, {0, 40, 80}},
      {"", {}, {120, 140, 160, 180, 200, 220, 240}},
  };
  for (const Case& c : cases) {
    const std::string args = "--size 480x360 --frames 3 --screenshot shot.png" +
                             (c.view.empty() ? "" : " --inspect " + c.view);
    const Result run = RunDemo(dir.path(), args);
    ASSERT_EQ(run.status, 0) << args << "\n" << run.out << run.err;
    const auto shot = tessel::platform::LoadPixmap((dir.path() / "shot.png").string());
    ASSERT_TRUE(shot) << args;
    ASSERT_EQ(shot->width(), kWidth);
    for (const int row : c.text_rows) EXPECT_GT(text_at(*shot, row), 20) << args << ": y " << row;
    for (const int row : c.empty_rows) EXPECT_EQ(text_at(*shot, row), 0) << args << ": y " << row;
    fs::remove(dir.path() / "shot.png");
  }
}

// Reads "NAME VALUE" figures of the bench's report, e.g. Figure(out, "median ") after
// "median 0.0123 ms".
double Figure(const std::string& text, const std::string& name) {
  const size_t at = text.find(name);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + name.size(), nullptr);
}

// The bench walks without a window (it runs with no display at all), prints the cost of the
// collision update and the impacts, and ends with the player on its feet on the terrain: never
// under the ground on the way, never put back at the start.
TEST(CollisionDemo, BenchWalksAndEndsStandingOnTheTerrain) {
  tessel::testing::TempDir dir;
  const Result run = RunIn(dir.path(), std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                                           TESSEL_COLLISION_DEMO_PATH + " --bench 900");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string& out = run.out;
  EXPECT_NE(out.find("tessel_collision_demo: 900 updates of a scripted walk\n"), std::string::npos)
      << out;
  const double median = Figure(out, "median "), max = Figure(out, "max ");
  EXPECT_GT(median, 0) << out;
  EXPECT_GE(max, median) << out;

  const double impacts = Figure(out, "Impacts: "), terrain = Figure(out, "(terrain "),
               boxes = Figure(out, "boxes "), balls = Figure(out, "balls ");
  EXPECT_GT(terrain, 900 * 3 / 4) << "not on the ground most of the walk\n" << out;
  EXPECT_GT(boxes, 0) << out;
  EXPECT_GT(balls, 0) << out;
  EXPECT_EQ(impacts, terrain + boxes + balls) << out;

  const double feet = Figure(out, "feet "), ground = Figure(out, "ground ");
  EXPECT_GE(feet - ground, -0.002) << out;
  EXPECT_LT(feet - ground, 0.05) << "not standing at the end\n" << out;
  EXPECT_GE(Figure(out, "over the walk: "), -0.002) << out;
  EXPECT_EQ(Figure(out, "respawns: "), 0) << out;
}

// Bad options: a message on stderr naming the problem, status 2, nothing on stdout, no picture.
TEST(CollisionDemo, BadOptionsEndWithAMessage) {
  tessel::testing::TempDir dir;
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--frames 0", "--frames wants a positive number, got '0'\n"},
      {"--frames", "--frames needs a value\n"},
      {"--size 320", "--size wants WIDTHxHEIGHT, got '320'\n"},
      {"--bench ten", "--bench wants a positive number of updates, got 'ten'\n"},
      {"--screenshot shot.png", "--screenshot needs --frames N"},
      {"--bench 5 --frames 2",
       "--bench runs without a window; it takes no --frames, --screenshot or --inspect\n"},
      {"--inspect all", "--inspect wants 'player' or 'world', got 'all'\n"},
      {"--bench 5 --inspect world",
       "--bench runs without a window; it takes no --frames, --screenshot or --inspect\n"},
      {"--jump", "unknown option '--jump'\n"},
  };
  for (const Case& c : cases) {
    const Result result = RunDemo(dir.path(), c.args);
    EXPECT_EQ(result.status, 2) << c.args << "\n" << result.err;
    EXPECT_NE(result.err.find("tessel_collision_demo: " + c.message), std::string::npos)
        << c.args << ": stderr was\n"
        << result.err;
    EXPECT_NE(result.err.find("usage: tessel_collision_demo"), std::string::npos) << c.args;
    EXPECT_EQ(result.out, "") << c.args;
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png")) << c.args;
  }
}

// scripts/demo.sh without a display runs the demo under Xvfb, says so, and passes on the demo's
// report and status; the bench needs no window and runs as it is.
TEST(DemoScript, HeadlessRunsReportWhatRanAndWhereThePictureWent) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "TESSEL_SOURCE_DIR names the source tree";
  tessel::testing::TempDir dir;
  const std::string script =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY TESSEL_COLLISION_DEMO=") +
      TESSEL_COLLISION_DEMO_PATH + " " + root + "/scripts/demo.sh ";

  const Result shown =
      RunIn(dir.path(), script + "--size 160x120 --frames 2 --screenshot shot.png");
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  EXPECT_NE(shown.err.find("running tessel_collision_demo --size 160x120 --frames 2 --screenshot "
                           "shot.png under Xvfb"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.out.find("Screenshot of frame 2: shot.png\n"), std::string::npos) << shown.out;
  EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));

  const Result bench = RunIn(dir.path(), script + "--bench 20");
  EXPECT_EQ(bench.status, 0) << bench.out << bench.err;
  EXPECT_EQ(bench.err.find("under Xvfb"), std::string::npos) << bench.err;
  EXPECT_NE(bench.out.find("20 updates of a scripted walk"), std::string::npos) << bench.out;

  const Result bad = RunIn(dir.path(), script + "--screenshot gone.png --size 0x0");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--frames 60 --screenshot gone.png --size 0x0 under Xvfb"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find("--size wants WIDTHxHEIGHT, got '0x0'"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir.path() / "gone.png"));
}

}  // namespace
