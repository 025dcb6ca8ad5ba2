// The program runs headless for a few frames, writes its screenshot and ends with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
