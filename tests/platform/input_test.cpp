// Input state driven by scripted events, and by real window-system events through the event pump.
#include "platform/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/window.h"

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

// The speed functions report the pointer's travel since their own last call: X and Y keep separate
// counts, the first call after ResetInput answers 0 whatever went before, travel out and back
// cancels, and MoveMouse (the recentring of a mouse-look program) is no travel.
TEST_F(InputTest, MouseSpeedIsTheTravelSinceTheLastCallOfTheSameFunction) {
  enum Op { kInject, kMove, kSpeedX, kSpeedY };
  struct Step {
    Op op;
    int a, b;  // the position for kInject and kMove; the answer expected for kSpeedX and kSpeedY
  };
  const Step steps[] = {
      {kInject, 30, 40}, {kSpeedX, 0, 0},     {kInject, 50, 45}, {kSpeedX, 20, 0},
      {kSpeedX, 0, 0},   {kSpeedY, 0, 0},     {kInject, 10, 45}, {kInject, 25, 70},
      {kSpeedX, -25, 0}, {kSpeedY, 25, 0},    {kInject, 90, 10}, {kInject, 25, 70},
      {kSpeedX, 0, 0},   {kSpeedY, 0, 0},     {kInject, 35, 60}, {kMove, 80, 60},
      {kInject, 85, 58}, {kSpeedX, 15, 0},    {kSpeedY, -12, 0}, {kMove, 0, 0},
      {kMove, 200, 300}, {kSpeedX, 0, 0},     {kSpeedY, 0, 0},   {kInject, 190, 310},
      {kSpeedY, 10, 0},  {kInject, 180, 300}, {kSpeedX, -20, 0}, {kSpeedY, -10, 0},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << index++);
    switch (step.op) {
      case kInject: InjectMouse(step.a, step.b); break;
      case kMove: MoveMouse(step.a, step.b); break;
      case kSpeedX: EXPECT_EQ(MouseXSpeed(), step.a); break;
      case kSpeedY: EXPECT_EQ(MouseYSpeed(), step.a); break;
    }
  }
  EXPECT_EQ(MouseX(), 180);
  EXPECT_EQ(MouseY(), 300);

  // ResetInput starts over: the first answers are 0 again.
  InjectMouse(400, 400);
  ResetInput();
  InjectMouse(7, 9);
  EXPECT_EQ(MouseXSpeed(), 0);
  EXPECT_EQ(MouseYSpeed(), 0);
  InjectMouse(10, 5);
  EXPECT_EQ(MouseXSpeed(), 3);
  EXPECT_EQ(MouseYSpeed(), -4);

  // Absurd positions saturate instead of wrapping round.
  InjectMouse(INT_MAX, INT_MIN);
  InjectMouse(INT_MIN, INT_MAX);
  EXPECT_EQ(MouseXSpeed(), INT_MIN);
  EXPECT_EQ(MouseYSpeed(), INT_MAX);
}

// The wheel's position adds up the notches either way and keeps them across queries; ResetInput
// takes it back to 0.
TEST_F(InputTest, MouseZAddsUpTheWheelsNotches) {
  EXPECT_EQ(MouseZ(), 0);
  const int turns[] = {1, 1, 1, -5, 0, 3};
  const int positions[] = {1, 2, 3, -2, -2, 1};
  for (int i = 0; i < 6; ++i) {
    InjectMouseWheel(turns[i]);
    EXPECT_EQ(MouseZ(), positions[i]) << "after turn " << i;
    EXPECT_EQ(MouseZ(), positions[i]) << "asked twice after turn " << i;
  }
  // The pointer's travel and the wheel are apart.
  InjectMouse(50, 50);
  EXPECT_EQ(MouseZ(), 1);
  InjectMouseWheel(INT_MAX);
  InjectMouseWheel(INT_MAX);
  EXPECT_EQ(MouseZ(), INT_MAX);
  ResetInput();
  EXPECT_EQ(MouseZ(), 0);
}

// The same through a real window: motion and wheel events pushed into the window system's queue
// reach the functions only when Flip pumps them, a wheel reported reversed ("natural" scrolling)
// counts by the way it really turned, a newly opened window restarts the speeds, and the pointer
// warped by MoveMouse arrives without counting as travel.
TEST_F(InputTest, PointerAndWheelEventsArePumpedByFlip) {
  std::string error;
  ASSERT_TRUE(OpenGraphics(160, 120, 0, 60, kBufferBack, -1, -1, &error)) << error;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  const Uint32 window_id = SDL_GetWindowID(window);
  auto push_motion = [&](int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id;
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  auto push_wheel = [&](int notches, bool flipped) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id;
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };

  // Put the real pointer at the centre and let what the window's opening sends arrive.
  MoveMouse(80, 60);
  for (int i = 0; i < 3; ++i) Flip(false);
  InjectMouse(10, 20);  // travel before the first question is not reported
  EXPECT_EQ(MouseXSpeed(), 0);
  EXPECT_EQ(MouseYSpeed(), 0);
  InjectMouse(80, 60);
  MouseXSpeed();
  MouseYSpeed();

  push_motion(90, 55);
  push_motion(100, 50);
  EXPECT_EQ(MouseX(), 80) << "an event reached the state before Flip";
  Flip(false);
  EXPECT_EQ(MouseX(), 100);
  EXPECT_EQ(MouseY(), 50);
  EXPECT_EQ(MouseXSpeed(), 20);
  EXPECT_EQ(MouseYSpeed(), -10);

  // The pointer really moves, and the window system reports it where MoveMouse put it.
  MoveMouse(20, 30);
  for (int i = 0; i < 3; ++i) Flip(false);
  EXPECT_EQ(MouseX(), 20);
  EXPECT_EQ(MouseY(), 30);
  EXPECT_EQ(MouseXSpeed(), 0);
  EXPECT_EQ(MouseYSpeed(), 0);
  push_motion(26, 22);
  Flip(false);
  EXPECT_EQ(MouseXSpeed(), 6);
  EXPECT_EQ(MouseYSpeed(), -8);

  const int wheel = MouseZ();
  push_wheel(3, false);
  push_wheel(-1, true);  // reported reversed: really one notch away from the user
  push_wheel(-2, false);
  EXPECT_EQ(MouseZ(), wheel);
  Flip(false);
  EXPECT_EQ(MouseZ(), wheel + 2);

  // A new window: the speeds start again at 0.
  push_motion(60, 60);
  Flip(false);
  ASSERT_TRUE(OpenGraphics(160, 120, 0, 60, kBufferBack, -1, -1, &error)) << error;
  EXPECT_EQ(MouseXSpeed(), 0);
  EXPECT_EQ(MouseYSpeed(), 0);
  CloseGraphics();
}

}  // namespace
}  // namespace tessel::platform
