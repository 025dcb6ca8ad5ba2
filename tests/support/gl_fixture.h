// A small real window under the test X server, opened through Graphics3D, for tests that draw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tessel::testing {

class GLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override;
  void TearDown() override;

  // The back buffer pixel at (x, y), y counted from the top, as 0xRRGGBB.
  static uint32_t Pixel(int x, int y);
  static bool IsEnabled(unsigned cap);
  static int Integer(unsigned name);
};

// True when every channel of two 0xRRGGBB pixels differs by at most `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance = 3);

// One channel of a 0xRRGGBB pixel (shift 16 red, 8 green, 0 blue), 0-255.
inline int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }
inline int Red(uint32_t rgb) { return Channel(rgb, 16); }
inline int Green(uint32_t rgb) { return Channel(rgb, 8); }
inline int Blue(uint32_t rgb) { return Channel(rgb, 0); }

// The largest difference of one channel between two 0xRRGGBB pixels.
inline int LargestChannelDifference(uint32_t a, uint32_t b) {
  return std::max(
      {std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

}  // namespace tessel::testing
