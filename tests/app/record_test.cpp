// The fly-through's --record: the option's rules, and a short recorded bench run read back
// against the star field and the flight computed here.
#include "app/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/flight.h"
#include "app/options.h"
#include "app/starfield.h"
#include "support/temp_dir.h"

namespace tessel::app {
namespace {

TEST(RecordOption, NeedsBenchAndAFileName) {
  std::string error;
  const auto good = ParseOptions({"--bench", "3", "--record", "course.txt"}, &error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->record, "course.txt");
  EXPECT_EQ(good->bench_frames, 3);
  EXPECT_TRUE(ParseOptions({"--bench", "3"}, &error)->record.empty());

  const std::vector<std::vector<std::string>> bad = {
      {"--record", "course.txt"},                     // nothing to record without --bench
      {"--frames", "3", "--record", "course.txt"},    // an interactive run has no course
      {"--demo", "--record", "course.txt"},
      {"--bench", "3", "--record", ""},
      {"--bench", "3", "--record"},
  };
  for (const auto& args : bad) {
    std::string why;
    EXPECT_FALSE(ParseOptions(args, &why)) << args[args.size() - 1];
    EXPECT_FALSE(why.empty()) << args[args.size() - 1];
  }
}

class RecordRun : public ::testing::Test {
 protected:
  void SetUp() override { RestoreStartValues(); }
  void TearDown() override { RestoreStartValues(); }
};

// The program's bench run with seed 1 at 320x180 for 3 frames, recorded, then the same field and
// the same first step of the course built here: the file must carry both exactly.
TEST_F(RecordRun, ABenchRunWritesItsFieldAndCourse) {
  tessel::testing::TempDir dir;
  const std::string file = dir.File("course.txt");
  const std::string command = std::string(TESSEL_FLYTHROUGH_PATH) +
                              " --size 320x180 --bench 3 --seed 1 --record " + file + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Recording rec;
  std::string error;
  ASSERT_TRUE(ReadRecording(file, &rec, &error)) << error;
  EXPECT_EQ(rec.width, 320);
  EXPECT_EQ(rec.height, 180);
  EXPECT_NEAR(rec.fovy, 2.0 * std::atan(180.0 / 320.0) * 180.0 / 3.14159265358979, 1e-4);
  EXPECT_EQ(rec.near_range, 1.0f);
  EXPECT_EQ(rec.far_range, 16000.0f);
  EXPECT_NE(rec.texture.find("star.tga"), std::string::npos) << rec.texture;
  EXPECT_EQ(rec.grid_side, 5);
  EXPECT_EQ(rec.grid_spacing, 2000.0f);
  EXPECT_EQ(rec.grid_first, -4000.0f);

  // The same field, built here from the same seed.
  platform::SeedRandom(1);
  const EntityRef world = CreatePivot();
  const CameraRef cam = CreateCamera();
  PositionEntity(cam, 0, 0, 0.01f, 0);
  const StarField field = BuildStarField(cam, world, "no such star.tga");
  ASSERT_EQ(rec.stars.size(), static_cast<size_t>(kStarCount));
  ASSERT_EQ(field.star_list.size(), rec.stars.size());
  for (size_t n = 0; n < rec.stars.size(); ++n) {
    const TQuad& q = *field.star_list[n];
    const Recording::Star& s = rec.stars[n];
    ASSERT_TRUE(s.x == q.x && s.y == q.y && s.z == q.z && s.half == q.scalex) << "star " << n;
    ASSERT_TRUE(s.r == q.RGB[0] && s.g == q.RGB[1] && s.b == q.RGB[2] && s.alpha == q.Alpha)
        << "star " << n;
  }

  ASSERT_EQ(rec.frames.size(), 3u);
  // The first frame's pose: one step of the course from the start, in the root frame.
  FlightState flight;
  StepFlight(flight, ScriptedInput(1, 3, 320, 180), cam, world);
  const TVector p = TFormPoint(0, 0, 0, cam, nullptr);
  const TVector axes[3] = {TFormVector(1, 0, 0, cam, nullptr), TFormVector(0, 1, 0, cam, nullptr),
                           TFormVector(0, 0, 1, cam, nullptr)};
  const Recording::Frame& first = rec.frames[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_NEAR(first.pos[0], p.x, 1e-3);
  EXPECT_NEAR(first.pos[1], p.y, 1e-3);
  EXPECT_NEAR(first.pos[2], p.z, 1e-3);
  EXPECT_GT(first.pos[2], 0.05f) << "the first step flies forward from 0.01";
  const float* recorded[3] = {first.right, first.up, first.forward};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(recorded[a][0], axes[a].x, 1e-5) << "axis " << a;
    EXPECT_NEAR(recorded[a][1], axes[a].y, 1e-5) << "axis " << a;
    EXPECT_NEAR(recorded[a][2], axes[a].z, 1e-5) << "axis " << a;
  }
  EXPECT_LT(first.up[1], 1.0f - 1e-6f) << "the course pitches from the first frame";

  // Every frame: numbered in order, its fades those of the copies' distances from the recorded
  // camera, and the camera flying on along its forward axis.
  for (size_t f = 0; f < rec.frames.size(); ++f) {
    const Recording::Frame& fr = rec.frames[f];
    EXPECT_EQ(fr.number, static_cast<int>(f) + 1);
    ASSERT_EQ(fr.alpha.size(), 125u);
    size_t c = 0;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        for (int k = 0; k < 5; ++k, ++c) {
          const double dx = -4000.0 + 2000.0 * i - fr.pos[0];
          const double dy = -4000.0 + 2000.0 * j - fr.pos[1];
          const double dz = -4000.0 + 2000.0 * k - fr.pos[2];
          const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
          EXPECT_NEAR(fr.alpha[c], 1.0 - (d - 1000.0) * 0.0002, 1e-3) << "frame " << f << " copy " << c;
        }
      }
    }
    if (f > 0) {
      const Recording::Frame& prev = rec.frames[f - 1];
      const double moved = (fr.pos[0] - prev.pos[0]) * prev.forward[0] +
                           (fr.pos[1] - prev.pos[1]) * prev.forward[1] +
                           (fr.pos[2] - prev.pos[2]) * prev.forward[2];
      EXPECT_GT(moved, 0.0) << "frame " << f;
    }
  }
}

// The fades a replay works out for a camera at `pos` in the root frame, where the copies hang.
std::vector<double> ReplayFades(const float* pos) {
  std::vector<double> fades;
  for (int i = 0; i < kGridSide; ++i) {
    for (int j = 0; j < kGridSide; ++j) {
      for (int k = 0; k < kGridSide; ++k) {
        const double dx = -4000.0 + 2000.0 * i - pos[0];
        const double dy = -4000.0 + 2000.0 * j - pos[1];
        const double dz = -4000.0 + 2000.0 * k - pos[2];
        fades.push_back(1.0 - (std::sqrt(dx * dx + dy * dy + dz * dz) - 1000.0) * 0.0002);
      }
    }
  }
  return fades;
}

// The scripted course over 150 frames crosses its first origin shift at frame 106: the camera
// jumps back by a grid step while the world pivot moves the other way and the copies stay. Each
// frame is recorded as the program records it; read back, every frame's camera must be where it
// stands among the copies (the root frame), so that a replay placing the copies at their grid
// places sees what the engine drew, before the shift and after it.
TEST_F(RecordRun, TheCameraIsRecordedAmongTheCopiesAcrossOriginShifts) {
  tessel::testing::TempDir dir;
  const std::string file = dir.File("course.txt");
  platform::SeedRandom(1);
  const EntityRef world = CreatePivot();
  const CameraRef cam = CreateCamera();
  PositionEntity(cam, 0, 0, 0.01f, 0);
  const StarField field = BuildStarField(cam, world, "no such star.tga");

  Recorder recorder;
  ASSERT_TRUE(recorder.Open(file));
  recorder.WriteScene(field, 320, 180, VerticalFov(320.0f / 180.0f, 1.0f), 1.0f, 16000.0f,
                      "star.tga");
  constexpr int kFrames = 150;
  FlightState flight;
  std::vector<TVector> engine_pos, pivot_pos;
  for (int frame = 1; frame <= kFrames; ++frame) {
    StepFlight(flight, ScriptedInput(frame, kFrames, 320, 180), cam, world);
    engine_pos.push_back({EntityX(cam, 1), EntityY(cam, 1), EntityZ(cam, 1)});
    pivot_pos.push_back({EntityX(world, 1), EntityY(world, 1), EntityZ(world, 1)});
    recorder.WriteFrame(frame, cam, field);
    Damp(flight);
  }
  ASSERT_TRUE(recorder.Close());

  Recording rec;
  std::string error;
  ASSERT_TRUE(ReadRecording(file, &rec, &error)) << error;
  ASSERT_EQ(rec.frames.size(), static_cast<size_t>(kFrames));
  int shifted = 0;
  for (size_t f = 0; f < rec.frames.size(); ++f) {
    const Recording::Frame& fr = rec.frames[f];
    const TVector& at = engine_pos[f];
    const bool after_shift =
        pivot_pos[f].x != 0.0f || pivot_pos[f].y != 0.0f || pivot_pos[f].z != 0.0f;
    shifted += after_shift ? 1 : 0;
    EXPECT_NEAR(fr.pos[0], at.x, 1e-2) << "frame " << f + 1 << (after_shift ? ", shifted" : "");
    EXPECT_NEAR(fr.pos[1], at.y, 1e-2) << "frame " << f + 1 << (after_shift ? ", shifted" : "");
    EXPECT_NEAR(fr.pos[2], at.z, 1e-2) << "frame " << f + 1 << (after_shift ? ", shifted" : "");
    for (const float v : fr.pos) EXPECT_LE(std::fabs(v), kOriginStep) << "frame " << f + 1;
    // The recorded fades are the ones a replay works out from the recorded camera.
    const std::vector<double> fades = ReplayFades(fr.pos);
    ASSERT_EQ(fr.alpha.size(), fades.size());
    for (size_t c = 0; c < fades.size(); ++c) {
      ASSERT_NEAR(fr.alpha[c], fades[c], 1e-3) << "frame " << f + 1 << " copy " << c;
    }
  }
  EXPECT_GT(shifted, 10) << "the course must fly on for a while after its first origin shift";
  EXPECT_LT(shifted, kFrames) << "and start before it";
}

// Files a reader must refuse with a reason: one cut short, and an older version whose camera was
// in the star field's frame (complete, and otherwise well formed).
TEST(ReadRecording, RefusesShortFilesAndOtherVersions) {
  const std::string scene =
      "window 4 3\ncamera 60 1 100\ntexture a b.tga\ngrid 1 10 0\nstars 2\n"
      "1 2 3 4 255 0 0 1\n";
  const std::string second_star = "5 6 7 8 0 255 0 0.5\n";
  const std::string frames = "frames 1\nframe 1 0 0 5 1 0 0 0 1 0 0 0 1 1.2\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;  // a word the error must hold
  } cases[] = {
      {"cut short", "tessel-record 2\n" + scene + "frames 0\n", ""},
      {"version 1", "tessel-record 1\n" + scene + second_star + frames, "version 1"},
      {"version 3", "tessel-record 3\n" + scene + second_star + frames, "version 3"},
  };
  tessel::testing::TempDir dir;
  for (const auto& c : cases) {
    const std::string file = dir.File("course.txt");
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(c.text.c_str(), out);
    std::fclose(out);
    Recording rec;
    std::string error;
    EXPECT_FALSE(ReadRecording(file, &rec, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // The same scene and frame as the current version reads.
  const std::string file = dir.File("good.txt");
  FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(("tessel-record 2\n" + scene + second_star + frames).c_str(), out);
  std::fclose(out);
  Recording rec;
  std::string error;
  ASSERT_TRUE(ReadRecording(file, &rec, &error)) << error;
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_EQ(rec.frames[0].pos[2], 5.0f);
  EXPECT_EQ(rec.frames[0].alpha[0], 1.2f);
}

}  // namespace
}  // namespace tessel::app
