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
  // The first frame's pose: one step of the course from the start, in the pivot's frame.
  FlightState flight;
  StepFlight(flight, ScriptedInput(1, 3, 320, 180), cam, world);
  const TVector p = TFormPoint(0, 0, 0, cam, world);
  const TVector axes[3] = {TFormVector(1, 0, 0, cam, world), TFormVector(0, 1, 0, cam, world),
                           TFormVector(0, 0, 1, cam, world)};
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

TEST(ReadRecording, RefusesATruncatedFile) {
  tessel::testing::TempDir dir;
  const std::string file = dir.File("short.txt");
  FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("tessel-record 1\nwindow 4 3\ncamera 60 1 100\ntexture a b.tga\ngrid 1 10 0\n"
             "stars 2\n1 2 3 4 255 0 0 1\nframes 0\n",
             out);
  std::fclose(out);
  Recording rec;
  std::string error;
  EXPECT_FALSE(ReadRecording(file, &rec, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tessel::app
