// SaveScreenshot writes the back buffer to a PNG file: the file read back shows what was drawn,
// the right way up, opaque; a file that cannot be written gives 0 and one debug-log line.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <filesystem>
#include <string>

#include "support/gl_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tessel {
namespace {

using testing::GLTest;
using testing::LogCapture;
using testing::TempDir;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

uint32_t Rgb(const platform::Pixmap& image, int x, int y) {
  return image.ReadPixel(x, y) & 0xFFFFFF;
}

class SaveScreenshotTest : public GLTest {
 protected:
  // Two cameras: the upper half of the window cleared red, the lower half green with a blue
  // full-bright square in its left part, so a picture upside down or mirrored reads wrong.
  void BuildScene() {
    const CameraRef top = CreateCamera();
    CameraViewport(top, 0, 0, kWidth, kHeight / 2);
    CameraClsColor(top, 255, 0, 0);
    const CameraRef bottom = CreateCamera();
    CameraViewport(bottom, 0, kHeight / 2, kWidth, kHeight / 2);
    CameraClsColor(bottom, 0, 255, 0);
    PositionEntity(bottom, 0, 1000, 0);  // only this camera sees the square

    square = CreateMesh();
    const SurfaceRef surf = CreateSurface(square);
    AddVertex(surf, -1, 1, 0);
    AddVertex(surf, 1, 1, 0);
    AddVertex(surf, 1, -1, 0);
    AddVertex(surf, -1, -1, 0);
    AddTriangle(surf, 0, 1, 2);
    AddTriangle(surf, 0, 2, 3);
    EntityColor(square, 0, 0, 255);
    EntityFX(square, 1 + 16);
  }

  // Draws a frame with the square at x (in front of the lower camera) and, through the 2D layer,
  // text at the window's top-left.
  void DrawFrame(float x) {
    PositionEntity(square, x, 1000, 5);
    RenderWorld();
    BeginVex2D();
    platform::DrawText(0, 0, "###");
    EndVex2D();
  }

  MeshRef square;
};

TEST_F(SaveScreenshotTest, TheFileShowsTheLastFrameTheRightWayUp) {
  BuildScene();
  TempDir dir;
  const std::string file = dir.File("shot.png");

  // An earlier frame with the square elsewhere, flipped away: the file shows the frame drawn last.
  DrawFrame(1.5f);
  platform::Flip(false);
  DrawFrame(-1.5f);
  ASSERT_EQ(SaveScreenshot(file), 1);

  const auto image = platform::LoadPixmap(file);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), kWidth);
  ASSERT_EQ(image->height(), kHeight);

  // Every pixel is the back buffer's pixel at the same place, counted from the top.
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) differing += Rgb(*image, x, y) != Pixel(x, y);
  }
  EXPECT_EQ(differing, 0);

  // What the two cameras and the text drew, where they drew it.
  EXPECT_EQ(Rgb(*image, kWidth - 5, 5), kRed);
  EXPECT_EQ(Rgb(*image, kWidth - 5, kHeight / 2 - 5), kRed);
  EXPECT_EQ(Rgb(*image, kWidth - 5, kHeight - 5), kGreen);
  EXPECT_EQ(Rgb(*image, kWidth / 2, kHeight / 2 + 5), kGreen);
  int blue_left = 0, blue_right = 0, white_text = 0;
  for (int y = kHeight / 2; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      (x < kWidth / 2 ? blue_left : blue_right) += Rgb(*image, x, y) == kBlue;
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) white_text += Rgb(*image, x, y) == kWhite;
  }
  EXPECT_GT(blue_left, 100) << "the square of the last frame is missing";
  EXPECT_EQ(blue_right, 0) << "the square of the earlier frame (or a mirror image) shows";
  EXPECT_GT(white_text, 20) << "the text is missing";
}

TEST_F(SaveScreenshotTest, AnUnwritableFileGivesZeroAndOneLogLine) {
  BuildScene();
  DrawFrame(0);
  TempDir dir;
  const std::string cases[] = {dir.File("missing-dir/shot.png"), "", dir.path().string()};
  for (const std::string& file : cases) {
    LogCapture log;
    EXPECT_EQ(SaveScreenshot(file), 0) << "'" << file << "'";
    EXPECT_EQ(log.lines().size(), 1u) << "'" << file << "'\n" << log.Joined();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing-dir")));
}

TEST_F(SaveScreenshotTest, WithoutAWindowNothingIsWritten) {
  platform::CloseGraphics();
  TempDir dir;
  const std::string file = dir.File("shot.png");
  LogCapture log;
  EXPECT_EQ(SaveScreenshot(file), 0);
  EXPECT_EQ(log.lines().size(), 1u) << log.Joined();
  EXPECT_TRUE(log.Contains("SaveScreenshot")) << log.Joined();
  EXPECT_FALSE(std::filesystem::exists(file));
}

// With destination alpha in the window, what the drawing left there must not make the picture
// transparent.
TEST_F(SaveScreenshotTest, ThePictureIsOpaqueWhateverTheWindowsAlpha) {
  platform::CloseGraphics();
  Graphics3D(kWidth, kHeight, 0, 2, 60,
             platform::kBufferBack | platform::kBufferAlpha | platform::kBufferDepth);
  if ((platform::GraphicsFlags() & platform::kBufferAlpha) == 0) {
    GTEST_SKIP() << "the display offers no visual with destination alpha";
  }
  glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  TempDir dir;
  const std::string file = dir.File("shot.png");
  ASSERT_EQ(SaveScreenshot(file), 1);
  const auto image = platform::LoadPixmap(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->ReadPixel(kWidth / 2, kHeight / 2), 0xFF0000FFu);
}

}  // namespace
}  // namespace tessel
