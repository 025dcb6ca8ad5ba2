// The program runs headless for a few frames, writes its screenshot and ends with status 0; the
// run script reports what ran and where the picture went.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixmap.h"
#include "support/temp_dir.h"

namespace {

TEST(HeadlessRun, WritesAScreenshotOfTheStarFieldAndTheReadout) {
  tessel::testing::TempDir dir;
  const std::string shot = dir.File("shot.png");
  const std::string command = std::string(TESSEL_FLYTHROUGH_PATH) +
                              " --size 640x360 --frames 3 --seed 5 --screenshot " + shot +
                              " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto image = tessel::platform::LoadPixmap(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 640);
  EXPECT_EQ(image->height(), 360);

  // Below the four readout lines: black space with stars, drawn additively in tinted colours.
  int lit = 0, tinted = 0;
  for (int y = 64; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      const uint32_t p = image->ReadPixel(x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (r + g + b > 96) ++lit;
      if (r + g + b > 96 && (r != g || g != b)) ++tinted;
    }
  }
  EXPECT_GT(lit, 200) << "too few star pixels";
  EXPECT_GT(tinted, 20) << "the stars' vertex colours do not show";
  EXPECT_LT(lit, image->width() * (image->height() - 64) / 2) << "the sky is not dark";

  // The readout: white glyph pixels in each of the four text rows (y 0, 15, 30, 45).
  for (int row = 0; row < 4; ++row) {
    int white = 0;
    for (int y = row * 15; y < row * 15 + 13; ++y) {
      for (int x = 0; x < 96; ++x) white += (image->ReadPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_GT(white, 40) << "readout line " << row;
  }
}

// Runs a shell command and returns its standard output and error together; *status gets the exit
// status.
std::string Capture(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// The star region (below the readout) of two screenshots: how many pixels differ clearly.
int ChangedStarPixels(const tessel::platform::Pixmap& a, const tessel::platform::Pixmap& b) {
  int changed = 0;
  for (int y = 64; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const uint32_t p = a.ReadPixel(x, y), q = b.ReadPixel(x, y);
      int diff = 0;
      for (int shift = 0; shift <= 16; shift += 8)
        diff += std::abs(int((p >> shift) & 255) - int((q >> shift) & 255));
      changed += diff > 48;
    }
  }
  return changed;
}

int LitStarPixels(const tessel::platform::Pixmap& image) {
  int lit = 0;
  for (int y = 64; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t p = image.ReadPixel(x, y);
      lit += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) > 48;
    }
  }
  return lit;
}

// Without input the camera stands still, so a short headless run shows no flight. --demo flies
// the scripted course instead: the picture after a few frames differs from the first one, while
// a still run's does not.
TEST(HeadlessRun, DemoFliesTheScriptedCourse) {
  tessel::testing::TempDir dir;
  const std::string base =
      std::string(TESSEL_FLYTHROUGH_PATH) + " --size 320x180 --seed 5 --screenshot ";
  struct Run {
    std::string args, file;
  };
  const Run runs[] = {{"--frames 1", dir.File("first.png")},
                      {"--frames 12", dir.File("still.png")},
                      {"--demo --frames 12", dir.File("demo.png")}};
  std::vector<std::shared_ptr<tessel::platform::Pixmap>> shots;
  for (const Run& run : runs) {
    int status = -1;
    const std::string output = Capture(base + run.file + " " + run.args, &status);
    ASSERT_EQ(status, 0) << run.args << "\n" << output;
    // The line scripts report the picture from, printed once the file is written.
    const std::string frames = run.args.substr(run.args.rfind(' ') + 1);
    EXPECT_NE(output.find("Screenshot of frame " + frames + ": " + run.file + "\n"),
              std::string::npos)
        << output;
    shots.push_back(tessel::platform::LoadPixmap(run.file));
    ASSERT_TRUE(shots.back()) << run.file;
  }
  // A still camera's picture changes a little (the pointer at the centre pixel turns it by a
  // hair each frame); the flight moves most of the stars.
  const int stars = LitStarPixels(*shots[0]);
  const int still = ChangedStarPixels(*shots[0], *shots[1]);
  const int flown = ChangedStarPixels(*shots[0], *shots[2]);
  EXPECT_GT(stars, 200);
  EXPECT_GT(flown, 3 * still) << flown << " pixels changed in flight, " << still << " without it";
  EXPECT_GT(flown, stars / 2) << flown << " pixels changed in flight, of " << stars
                              << " star pixels";
}

// scripts/run.sh without a display: it says what it runs, and reports a picture only when the
// program wrote one, where it went (relative names from the caller's directory).
TEST(RunScript, HeadlessRunsReportWhatRanAndWhereThePictureWent) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "TESSEL_SOURCE_DIR names the source tree";
  tessel::testing::TempDir dir;
  struct Case {
    std::string args;
    std::vector<std::string> present, absent;
    std::string written;  // the file the run must leave, relative to the directory it ran in
  };
  const Case cases[] = {
      {"--help", {"usage: tessel_flythrough"}, {"Screenshot of", "No display found"}, ""},
      {"--size 160x90 --frames 2 --screenshot shot.png",
       {"running tessel_flythrough --size 160x90 --frames 2 --screenshot shot.png under Xvfb",
        "Screenshot of frame 2: shot.png\n"},
       {"--demo", "--frames 30", "build/screenshot.png"},
       "shot.png"},
      {"--size 160x90 --bench 2",
       {"running tessel_flythrough --size 160x90 --bench 2 under Xvfb",
        "scripted flight: 2 frames"},
       {"Screenshot", "--frames 30", "build/screenshot.png"},
       ""},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string output = Capture(
        "cd " + dir.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY TESSEL_FLYTHROUGH=" +
            TESSEL_FLYTHROUGH_PATH + " " + root + "/scripts/run.sh " + c.args,
        &status);
    EXPECT_EQ(status, 0) << c.args << "\n" << output;
    for (const auto& text : c.present) {
      EXPECT_NE(output.find(text), std::string::npos) << c.args << ": missing '" << text << "'\n"
                                                      << output;
    }
    for (const auto& text : c.absent) {
      EXPECT_EQ(output.find(text), std::string::npos) << c.args << ": unexpected '" << text << "'\n"
                                                      << output;
    }
    if (!c.written.empty()) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() / c.written)) << c.args;
    }
  }
}

}  // namespace
