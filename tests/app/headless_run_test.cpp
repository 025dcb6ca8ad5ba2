// The program runs headless for a few frames, writes its screenshot and ends with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pixmap.h"
#include "support/temp_dir.h"

namespace {

TEST(HeadlessRun, WritesAScreenshotWithBothTextLines) {
  tessel::testing::TempDir dir;
  const std::string shot = dir.File("shot.png");
  const std::string command = std::string(TESSEL_FLYTHROUGH_PATH) +
                              " --size 640x360 --frames 3 --screenshot " + shot + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto image = tessel::platform::LoadPixmap(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 640);
  EXPECT_EQ(image->height(), 360);
  // The engine's white line sits in rows 0-15, the 2D layer's amber line in rows 20-35; the rest
  // is the clear colour.
  int white = 0, amber = 0, other = 0;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      const uint32_t p = image->ReadPixel(x, y) & 0xFFFFFF;
      if (p == 0xFFFFFF && y < 16) {
        ++white;
      } else if (p == 0xFFD040 && y >= 20 && y < 36) {
        ++amber;
      } else if (p != 0x101830) {
        ++other;
      }
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(amber, 100);
  EXPECT_EQ(other, 0);
}

}  // namespace
