// Input state driven by scripted events.
#include "platform/input.h"

#include <gtest/gtest.h>

namespace tessel::platform {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetInput(); }
  void TearDown() override { ResetInput(); }
};

TEST_F(InputTest, KeyHitCountsPressesSinceTheLastQuery) {
  InjectKey('W', true);
  EXPECT_EQ(KeyDown('W'), 1);
  InjectKey('W', true);  // held, not pressed again
  InjectKey('W', false);
  EXPECT_EQ(KeyDown('W'), 0);
  InjectKey('W', true);
  EXPECT_EQ(KeyHit('W'), 2);
  EXPECT_EQ(KeyHit('W'), 0);
  EXPECT_EQ(KeyDown('W'), 1);
  EXPECT_EQ(KeyHit(kVkEscape), 0);
}

TEST_F(InputTest, CodesOutsideTheTableAreNeverDown) {
  for (int vk : {-1, 0, kKeyCount, 100000}) {
    InjectKey(vk, true);
    EXPECT_EQ(KeyDown(vk), 0);
    EXPECT_EQ(KeyHit(vk), 0);
  }
}

TEST_F(InputTest, MouseAndTerminate) {
  InjectMouse(12, 34);
  EXPECT_EQ(MouseX(), 12);
  EXPECT_EQ(MouseY(), 34);
  EXPECT_EQ(AppTerminate(), 0);
  InjectTerminate();
  EXPECT_EQ(AppTerminate(), 1);
  ResetInput();
  EXPECT_EQ(AppTerminate(), 0);
  EXPECT_EQ(MouseX(), 0);
}

}  // namespace
}  // namespace tessel::platform
