// The model viewer as a user runs it: a process with a window (under the test X server), a
// screenshot of its last frame, messages on stderr and an exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixmap.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/b3d_writer.h"
#include "tools/gltf_writer.h"

namespace {

namespace fs = std::filesystem;
using tessel::platform::Pixmap;

constexpr int kWidth = 320, kHeight = 240;
// The viewer's clear colour.
constexpr int kClsR = 48, kClsG = 56, kClsB = 72;

using Result = tessel::testing::ProcessResult;
using tessel::testing::ReadFile;
using tessel::testing::RunIn;

Result RunViewer(const fs::path& dir, const std::string& args) {
  return RunIn(dir, std::string(TESSEL_MODEL_VIEWER_PATH) + " " + args);
}

// Sum of the channel differences of two 0xRRGGBB pixels.
int Difference(uint32_t p, uint32_t q) {
  int diff = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    diff += std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255));
  }
  return diff;
}

constexpr uint32_t kClear = (kClsR << 16) | (kClsG << 8) | kClsB;

// Pixels of the box [x0, x1) x [y0, y1) that differ clearly from the clear colour.
int ModelPixels(const Pixmap& image, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += Difference(image.ReadPixel(x, y), kClear) > 24;
  }
  return count;
}

// Pixels between the two text lines (top 16 rows: status, bottom 16: help) that differ clearly,
// counted apart for the upper and the lower half of the picture.
struct Changed {
  int upper = 0, lower = 0;
  int total() const { return upper + lower; }
};
Changed ChangedPixels(const Pixmap& a, const Pixmap& b) {
  Changed changed;
  for (int y = 20; y < a.height() - 20; ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (Difference(a.ReadPixel(x, y), b.ReadPixel(x, y)) > 48) {
        (y < a.height() / 2 ? changed.upper : changed.lower) += 1;
      }
    }
  }
  return changed;
}

// Pixels between the two text lines that are the model's in one picture and the clear colour in
// the other: where the outlines differ, whatever the shading.
int OutlineDifference(const Pixmap& a, const Pixmap& b) {
  int count = 0;
  for (int y = 20; y < a.height() - 20; ++y) {
    for (int x = 0; x < a.width(); ++x) {
      count += (Difference(a.ReadPixel(x, y), kClear) > 24) !=
               (Difference(b.ReadPixel(x, y), kClear) > 24);
    }
  }
  return count;
}

std::shared_ptr<Pixmap> Shot(const fs::path& dir, const std::string& args,
                             const std::string& name) {
  const Result run = RunViewer(dir, "--size 320x240 --screenshot " + name + " " + args);
  EXPECT_EQ(run.status, 0) << args << "\n" << run.out << run.err;
  return tessel::platform::LoadPixmap((dir / name).string());
}

// Without a file the viewer shows its own sample: a column whose upper half bends over the
// frames. The first frame shows it straight in the middle of the picture; after 16 frames of its
// sideways bend the upper half has moved and the lower half has not; with speed 0 nothing moves;
// sequence 2 bends the other way.
TEST(ModelViewer, ShowsTheSampleModelAndPlaysItsAnimation) {
  tessel::testing::TempDir dir;
  struct Run {
    std::string args, file, frames;
  };
  const Run runs[] = {{"--frames 1", "first.png", "1"},
                      {"--frames 16", "bent.png", "16"},
                      {"--frames 16 --speed 0", "still.png", "16"},
                      {"--frames 16 --seq 2", "forward.png", "16"}};
  std::vector<std::shared_ptr<Pixmap>> shots;
  for (const Run& run : runs) {
    const Result result =
        RunViewer(dir.path(), "--size 320x240 --screenshot " + run.file + " " + run.args);
    ASSERT_EQ(result.status, 0) << run.args << "\n" << result.out << result.err;
    // The line scripts report the picture from, printed once the file is written.
    EXPECT_NE(result.out.find("Screenshot of frame " + run.frames + ": " + run.file + "\n"),
              std::string::npos)
        << result.out;
    shots.push_back(tessel::platform::LoadPixmap((dir.path() / run.file).string()));
    ASSERT_TRUE(shots.back()) << run.file;
    ASSERT_EQ(shots.back()->width(), kWidth);
    ASSERT_EQ(shots.back()->height(), kHeight);
  }
  const Pixmap &first = *shots[0], &bent = *shots[1], &still = *shots[2], &forward = *shots[3];

  // The model fills a good part of the middle and leaves the corners to the clear colour.
  const int middle =
      ModelPixels(first, kWidth * 3 / 8, kHeight / 4, kWidth * 5 / 8, kHeight * 3 / 4);
  EXPECT_GT(middle, kWidth / 4 * kHeight / 2 / 4) << "the model does not fill the middle";
  EXPECT_EQ(ModelPixels(first, 0, 20, 16, 36), 0) << "the top-left corner is not the clear colour";
  EXPECT_EQ(ModelPixels(first, kWidth - 16, kHeight - 36, kWidth, kHeight - 20), 0)
      << "the bottom-right corner is not the clear colour";

  // The status and help lines: white glyph pixels in the top and the bottom text row.
  for (const int row : {0, kHeight - 16}) {
    int white = 0;
    for (int y = row; y < row + 16; ++y) {
      for (int x = 0; x < 160; ++x) white += (first.ReadPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_GT(white, 40) << "no text in the row at y " << row;
  }

  const Changed bend = ChangedPixels(first, bent);
  EXPECT_GT(bend.total(), 1500) << "the model did not move in 16 frames";
  EXPECT_GT(bend.upper, 4 * bend.lower)
      << "the bend is not in the upper half: " << bend.upper << " pixels changed above the middle, "
      << bend.lower << " below";
  EXPECT_LT(ChangedPixels(first, still).total(), 20) << "speed 0 still moved the model";
  EXPECT_GT(ChangedPixels(bent, forward).total(), 1500) << "sequence 2 bends as sequence 0 does";
}

// A model file named on the command line (relative to the directory the viewer runs in, its
// texture beside it) shows as the sample does; without its texture it looks different, and the
// screenshot, named relative to where the viewer was started, still lands there.
TEST(ModelViewer, ShowsAModelFileWithTheTextureBesideIt) {
  tessel::testing::TempDir dir;
  fs::create_directories(dir.path() / "models");
  ASSERT_TRUE(tessel::b3d::SaveSample((dir.path() / "models" / "column.b3d").string(), "skin.tga"));
  const auto sample = Shot(dir.path(), "--frames 6", "sample.png");
  const auto loaded = Shot(dir.path(), "models/column.b3d --frames 6", "loaded.png");
  // A name ending in ".3ds" is read with every ".3ds" in it made ".b3d", folders' too.
  fs::create_directories(dir.path() / "kit.b3d");
  fs::copy(dir.path() / "models", dir.path() / "kit.b3d");
  const auto renamed = Shot(dir.path(), "kit.3ds/column.3ds --frames 6", "renamed.png");
  fs::remove(dir.path() / "models" / "skin.tga");
  const auto bare = Shot(dir.path(), "models/column.b3d --frames 6", "bare.png");
  ASSERT_TRUE(sample && loaded && renamed && bare);
  EXPECT_LT(ChangedPixels(*sample, *loaded).total(), 20) << "the file does not show as the sample";
  EXPECT_LT(ChangedPixels(*loaded, *renamed).total(), 20) << "the .3ds name did not load the .b3d";
  EXPECT_GT(ChangedPixels(*loaded, *bare).total(), 1500) << "the texture does not show";
}

// A binary glTF file written from the sample's description shows as the B3D file of it does, at
// rest and bent: the same outline, and the same colours (lighting by the file's normals, the
// embedded texture); the viewer lists its sequences by name at the start (the writer names its one
// animation "Take") and starts one given by name as it starts it given by number.
TEST(ModelViewer, ShowsAGlbFileAsTheB3dFileOfTheSameModel) {
  tessel::testing::TempDir dir;
  fs::create_directories(dir.path() / "models");
  ASSERT_TRUE(tessel::b3d::SaveSample((dir.path() / "models" / "column.b3d").string(), "skin.tga"));
  ASSERT_TRUE(tessel::gltf::Save(tessel::b3d::SampleModel("skin.tga"),
                                 (dir.path() / "models" / "column.glb").string(),
                                 tessel::gltf::Layout::kBinary));
  const auto b3d_rest = Shot(dir.path(), "models/column.b3d --frames 1", "b3d_rest.png");
  const auto glb_rest = Shot(dir.path(), "models/column.glb --frames 1", "glb_rest.png");
  const auto b3d_bent = Shot(dir.path(), "models/column.b3d --frames 16", "b3d_bent.png");
  const auto glb_bent = Shot(dir.path(), "models/column.glb --frames 16", "glb_bent.png");
  const auto by_number = Shot(dir.path(), "models/column.glb --frames 16 --seq 1", "number.png");
  const auto by_name = Shot(dir.path(), "models/column.glb --frames 16 --seq Take", "name.png");
  ASSERT_TRUE(b3d_rest && glb_rest && b3d_bent && glb_bent && by_number && by_name);
  EXPECT_GT(ModelPixels(*glb_rest, kWidth * 3 / 8, kHeight / 4, kWidth * 5 / 8, kHeight * 3 / 4),
            kWidth / 4 * kHeight / 2 / 4)
      << "the .glb model does not fill the middle";
  EXPECT_LT(OutlineDifference(*b3d_rest, *glb_rest), 20) << "the .glb's outline is not the .b3d's";
  EXPECT_LT(OutlineDifference(*b3d_bent, *glb_bent), 20) << "the .glb does not bend as the .b3d";
  EXPECT_GT(ChangedPixels(*glb_rest, *glb_bent).total(), 1500) << "the .glb model did not move";
  EXPECT_LT(ChangedPixels(*b3d_rest, *glb_rest).total(), 20)
      << "the .glb is not coloured as the .b3d";
  EXPECT_LT(ChangedPixels(*b3d_bent, *glb_bent).total(), 20)
      << "the bent .glb is not coloured as the .b3d";
  EXPECT_LT(ChangedPixels(*by_number, *by_name).total(), 20) << "--seq Take is not sequence 1";

  const Result glb = RunViewer(dir.path(), "--size 160x120 --frames 1 models/column.glb");
  EXPECT_EQ(glb.status, 0) << glb.err;
  EXPECT_NE(glb.out.find("Sequences: 0 all, 1 Take\n"), std::string::npos) << glb.out;
  const Result b3d = RunViewer(dir.path(), "--size 160x120 --frames 1 models/column.b3d");
  EXPECT_EQ(b3d.status, 0) << b3d.err;
  EXPECT_NE(b3d.out.find("Sequences: 0 all\n"), std::string::npos) << b3d.out;
  const Result unknown =
      RunViewer(dir.path(), "--size 160x120 --frames 1 --seq Walk models/column.glb");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("tessel_model_viewer: no sequence named 'Walk' (this model has 0 "
                             "all, 1 Take)\n"),
            std::string::npos)
      << unknown.err;
}

// Files that cannot be shown: a message on stderr naming the problem, a non-zero status, and no
// picture.
TEST(ModelViewer, FilesThatCannotBeShownEndWithAMessage) {
  tessel::testing::TempDir dir;
  std::ofstream(dir.File("notes.b3d")) << "these are notes, not a model";
  // Read as glTF by its content (a JSON object, cut short), whatever its name.
  std::ofstream(dir.File("broken.glb")) << "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [";
  tessel::b3d::Model future = tessel::b3d::SampleModel();
  future.version = 100;
  ASSERT_TRUE(tessel::b3d::Save(future, dir.File("future.b3d")));
  // A file whose root node is a bone has no mesh to show.
  tessel::b3d::Model bones;
  bones.root.name = "Hip";
  bones.root.is_bone = true;
  ASSERT_TRUE(tessel::b3d::Save(bones, dir.File("bones.b3d")));
  fs::create_directories(dir.path() / "folder.b3d");

  struct Case {
    std::string args, message;
    int status;
  };
  const Case cases[] = {
      {"missing.b3d", "tessel_model_viewer: cannot open missing.b3d\n", 1},
      {"folder.b3d", "tessel_model_viewer: cannot open folder.b3d\n", 1},
      {"notes.b3d", "tessel_model_viewer: notes.b3d: Invalid b3d file\n", 1},
      {"future.b3d", "tessel_model_viewer: future.b3d: Invalid b3d file version\n", 1},
      {"broken.glb",
       "tessel_model_viewer: broken.glb: Invalid gltf file: the JSON cannot be parsed\n", 1},
      {"bones.b3d", "tessel_model_viewer: bones.b3d holds no mesh at its root\n", 1},
      {"--seq 3", "tessel_model_viewer: no sequence 3 (this model has 0 to 2)\n", 2},
      {"--extract 10:70", "--extract 10:70 goes beyond the animation's 60 frames\n", 2},
      {"--speed fast", "--speed wants a number from 0 to 100, got 'fast'\n", 2},
      {"--wobble", "unknown option '--wobble'\n", 2},
  };
  for (const Case& c : cases) {
    const Result result =
        RunViewer(dir.path(), "--size 160x120 --frames 1 --screenshot shot.png " + c.args);
    EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << ": stderr was\n"
                                                             << result.err;
    EXPECT_EQ(result.out, "") << c.args;
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png")) << c.args;
  }
}

// scripts/view.sh without a display runs the viewer under Xvfb, says so, and passes on the
// viewer's report and status.
TEST(ViewScript, HeadlessRunsReportWhatRanAndWhereThePictureWent) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "TESSEL_SOURCE_DIR names the source tree";
  tessel::testing::TempDir dir;
  const std::string script = std::string("env -u DISPLAY -u WAYLAND_DISPLAY TESSEL_MODEL_VIEWER=") +
                             TESSEL_MODEL_VIEWER_PATH + " " + root + "/scripts/view.sh ";

  const Result shown =
      RunIn(dir.path(), script + "--size 160x120 --frames 2 --screenshot shot.png");
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  EXPECT_NE(shown.err.find("running tessel_model_viewer --size 160x120 --frames 2 --screenshot "
                           "shot.png under Xvfb"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.out.find("Screenshot of frame 2: shot.png\n"), std::string::npos) << shown.out;
  EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));

  const Result missing = RunIn(dir.path(), script + "--screenshot gone.png missing.b3d");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("--frames 16 --screenshot gone.png missing.b3d under Xvfb"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("tessel_model_viewer: cannot open missing.b3d\n"), std::string::npos)
      << missing.err;
  EXPECT_FALSE(fs::exists(dir.path() / "gone.png"));
}

}  // namespace
