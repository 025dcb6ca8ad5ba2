// The event pump with a real window: key, button, motion and wheel events put into the window
// system's queue, as a user's keyboard and mouse put them there, reach KeyHit, KeyDown, MouseX/Y,
// MouseXSpeed/YSpeed and MouseZ through Flip, translated to virtual-key codes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/gl_fixture.h"

namespace tessel {
namespace {

using testing::GLTest;

class EventPumpTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    window_id_ = SDL_GetWindowID(window);
    // Let what the window's opening sends arrive before the test's own events; the pointer is put
    // where the test wants it, so the window system reports nothing that the test did not push.
    platform::MoveMouse(kWidth / 2, kHeight / 2);
    for (int i = 0; i < 3; ++i) platform::Flip(false);
    platform::ResetInput();
    platform::MoveMouse(kWidth / 2, kHeight / 2);
    for (int i = 0; i < 3; ++i) platform::Flip(false);
  }
  void TearDown() override {
    GLTest::TearDown();
    platform::ResetInput();
  }

  // The event a key produces: its scan code, the key symbol the keyboard's layout gives it, and
  // the modifier state as it is after the key changed.
  void PushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    if (Uint16 bit = ModifierBit(scancode)) {
      mods_ = static_cast<Uint16>(down ? (mods_ | bit) : (mods_ & ~bit));
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = window_id_;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mods_;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  void PushButton(Uint8 button, bool down, int clicks = 1) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = SDL_GetTicks();
    event.button.windowID = window_id_;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(clicks);
    event.button.x = platform::MouseX();
    event.button.y = platform::MouseY();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  void PushMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.timestamp = SDL_GetTicks();
    event.motion.windowID = window_id_;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = x - last_x_;
    event.motion.yrel = y - last_y_;
    last_x_ = x;
    last_y_ = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  void PushWheel(int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.timestamp = SDL_GetTicks();
    event.wheel.windowID = window_id_;
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Every code 0..255 where KeyDown or KeyHit differs from what is expected: held keys `down`,
  // keys pressed once since the last question `hit`, nothing else. Empty when all agree. Asking
  // KeyHit clears the counts, so the next question starts afresh.
  static std::string Differences(const std::set<int>& down, const std::set<int>& hit) {
    std::ostringstream out;
    for (int vk = 0; vk < platform::kKeyCount; ++vk) {
      const int want_down = down.count(vk) ? 1 : 0;
      const int want_hits = hit.count(vk) ? 1 : 0;
      const int is_down = platform::KeyDown(vk);
      const int hits = platform::KeyHit(vk);
      if (is_down != want_down) out << " KeyDown(" << vk << ")=" << is_down;
      if (hits != want_hits) out << " KeyHit(" << vk << ")=" << hits;
    }
    return out.str();
  }

  int last_x_ = kWidth / 2, last_y_ = kHeight / 2;

 private:
  static Uint16 ModifierBit(SDL_Scancode scancode) {
    switch (scancode) {
      case SDL_SCANCODE_LSHIFT:
        return KMOD_LSHIFT;
      case SDL_SCANCODE_RSHIFT:
        return KMOD_RSHIFT;
      case SDL_SCANCODE_LCTRL:
        return KMOD_LCTRL;
      case SDL_SCANCODE_RCTRL:
        return KMOD_RCTRL;
      case SDL_SCANCODE_LALT:
        return KMOD_LALT;
      case SDL_SCANCODE_RALT:
        return KMOD_RALT;
      case SDL_SCANCODE_LGUI:
        return KMOD_LGUI;
      case SDL_SCANCODE_RGUI:
        return KMOD_RGUI;
      default:
        return 0;
    }
  }

  Uint32 window_id_ = 0;
  Uint16 mods_ = 0;
};

// A physical key and the virtual-key code a program reads for it. A left or right modifier also
// holds the generic code that either side's key holds (Shift 16, Control 17, Alt 18).
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  int code;
  int generic = 0;
};

const KeyCase kKeys[] = {
    {"A", SDL_SCANCODE_A, 'A'},
    {"B", SDL_SCANCODE_B, 'B'},
    {"C", SDL_SCANCODE_C, 'C'},
    {"D", SDL_SCANCODE_D, 'D'},
    {"E", SDL_SCANCODE_E, 'E'},
    {"F", SDL_SCANCODE_F, 'F'},
    {"G", SDL_SCANCODE_G, 'G'},
    {"H", SDL_SCANCODE_H, 'H'},
    {"I", SDL_SCANCODE_I, 'I'},
    {"J", SDL_SCANCODE_J, 'J'},
    {"K", SDL_SCANCODE_K, 'K'},
    {"L", SDL_SCANCODE_L, 'L'},
    {"M", SDL_SCANCODE_M, 'M'},
    {"N", SDL_SCANCODE_N, 'N'},
    {"O", SDL_SCANCODE_O, 'O'},
    {"P", SDL_SCANCODE_P, 'P'},
    {"Q", SDL_SCANCODE_Q, 'Q'},
    {"R", SDL_SCANCODE_R, 'R'},
    {"S", SDL_SCANCODE_S, 'S'},
    {"T", SDL_SCANCODE_T, 'T'},
    {"U", SDL_SCANCODE_U, 'U'},
    {"V", SDL_SCANCODE_V, 'V'},
    {"W", SDL_SCANCODE_W, 'W'},
    {"X", SDL_SCANCODE_X, 'X'},
    {"Y", SDL_SCANCODE_Y, 'Y'},
    {"Z", SDL_SCANCODE_Z, 'Z'},
    {"0", SDL_SCANCODE_0, '0'},
    {"1", SDL_SCANCODE_1, '1'},
    {"2", SDL_SCANCODE_2, '2'},
    {"3", SDL_SCANCODE_3, '3'},
    {"4", SDL_SCANCODE_4, '4'},
    {"5", SDL_SCANCODE_5, '5'},
    {"6", SDL_SCANCODE_6, '6'},
    {"7", SDL_SCANCODE_7, '7'},
    {"8", SDL_SCANCODE_8, '8'},
    {"9", SDL_SCANCODE_9, '9'},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 8},
    {"Tab", SDL_SCANCODE_TAB, platform::kVkTab},
    {"Return", SDL_SCANCODE_RETURN, platform::kVkReturn},
    {"Pause", SDL_SCANCODE_PAUSE, 19},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, 20},
    {"Escape", SDL_SCANCODE_ESCAPE, platform::kVkEscape},
    {"Space", SDL_SCANCODE_SPACE, platform::kVkSpace},
    {"Page Up", SDL_SCANCODE_PAGEUP, 33},
    {"Page Down", SDL_SCANCODE_PAGEDOWN, 34},
    {"End", SDL_SCANCODE_END, 35},
    {"Home", SDL_SCANCODE_HOME, 36},
    {"Left", SDL_SCANCODE_LEFT, 37},
    {"Up", SDL_SCANCODE_UP, 38},
    {"Right", SDL_SCANCODE_RIGHT, 39},
    {"Down", SDL_SCANCODE_DOWN, 40},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN, 44},
    {"Insert", SDL_SCANCODE_INSERT, 45},
    {"Delete", SDL_SCANCODE_DELETE, 46},
    {"left Windows", SDL_SCANCODE_LGUI, 91},
    {"right Windows", SDL_SCANCODE_RGUI, 92},
    {"Menu", SDL_SCANCODE_APPLICATION, 93},
    {"keypad 0", SDL_SCANCODE_KP_0, platform::kVkNumpad0},
    {"keypad 1", SDL_SCANCODE_KP_1, platform::kVkNumpad1},
    {"keypad 2", SDL_SCANCODE_KP_2, platform::kVkNumpad2},
    {"keypad 3", SDL_SCANCODE_KP_3, platform::kVkNumpad3},
    {"keypad 4", SDL_SCANCODE_KP_4, platform::kVkNumpad4},
    {"keypad 5", SDL_SCANCODE_KP_5, platform::kVkNumpad5},
    {"keypad 6", SDL_SCANCODE_KP_6, 102},
    {"keypad 7", SDL_SCANCODE_KP_7, 103},
    {"keypad 8", SDL_SCANCODE_KP_8, 104},
    {"keypad 9", SDL_SCANCODE_KP_9, 105},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, platform::kVkMultiply},
    {"keypad +", SDL_SCANCODE_KP_PLUS, platform::kVkAdd},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, 108},
    {"keypad -", SDL_SCANCODE_KP_MINUS, platform::kVkSubtract},
    {"keypad .", SDL_SCANCODE_KP_PERIOD, 110},
    {"keypad /", SDL_SCANCODE_KP_DIVIDE, platform::kVkDivide},
    {"F1", SDL_SCANCODE_F1, 112},
    {"F2", SDL_SCANCODE_F2, 113},
    {"F3", SDL_SCANCODE_F3, 114},
    {"F4", SDL_SCANCODE_F4, 115},
    {"F5", SDL_SCANCODE_F5, 116},
    {"F6", SDL_SCANCODE_F6, 117},
    {"F7", SDL_SCANCODE_F7, 118},
    {"F8", SDL_SCANCODE_F8, 119},
    {"F9", SDL_SCANCODE_F9, 120},
    {"F10", SDL_SCANCODE_F10, 121},
    {"F11", SDL_SCANCODE_F11, 122},
    {"F12", SDL_SCANCODE_F12, 123},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, 145},
    {"left Shift", SDL_SCANCODE_LSHIFT, 160, platform::kVkShift},
    {"right Shift", SDL_SCANCODE_RSHIFT, 161, platform::kVkShift},
    {"left Control", SDL_SCANCODE_LCTRL, 162, platform::kVkControl},
    {"right Control", SDL_SCANCODE_RCTRL, 163, platform::kVkControl},
    {"left Alt", SDL_SCANCODE_LALT, 164, 18},
    {"right Alt", SDL_SCANCODE_RALT, 165, 18},
    {";", SDL_SCANCODE_SEMICOLON, 186},
    {"=", SDL_SCANCODE_EQUALS, 187},
    {",", SDL_SCANCODE_COMMA, 188},
    {"-", SDL_SCANCODE_MINUS, 189},
    {".", SDL_SCANCODE_PERIOD, 190},
    {"/", SDL_SCANCODE_SLASH, 191},
    {"`", SDL_SCANCODE_GRAVE, 192},
    {"[", SDL_SCANCODE_LEFTBRACKET, 219},
    {"\\", SDL_SCANCODE_BACKSLASH, 220},
    {"]", SDL_SCANCODE_RIGHTBRACKET, 221},
    {"'", SDL_SCANCODE_APOSTROPHE, 222},
    // The key between left Shift and Z that keyboards of the European (ISO) shape have.
    {"ISO key beside left Shift", SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// Each key in turn: its press is nothing until Flip pumps it, then KeyHit and KeyDown report its
// code and no other; its release, pumped by the next Flip, clears KeyDown and is no hit.
TEST_F(EventPumpTest, EveryKeyReachesItsCodeThroughFlip) {
  std::set<int> codes;
  for (const KeyCase& key : kKeys) {
    SCOPED_TRACE(key.name);
    EXPECT_TRUE(codes.insert(key.code).second) << "two keys in the table share code " << key.code;
    std::set<int> held = {key.code};
    if (key.generic) held.insert(key.generic);

    PushKey(key.scancode, true);
    EXPECT_EQ(platform::KeyDown(key.code), 0) << "the press arrived before Flip";
    platform::Flip(false);
    EXPECT_EQ(Differences(held, held), "") << "after the press";
    EXPECT_EQ(Differences(held, {}), "") << "held through a second question";

    PushKey(key.scancode, false);
    platform::Flip(false);
    EXPECT_EQ(Differences({}, {}), "") << "after the release";
  }
}

// Repeats of a held key are no new presses; a press and release inside one frame is a hit of a key
// no longer down; and the generic modifier code stays down until the last of its two keys is up.
TEST_F(EventPumpTest, RepeatsQuickTapsAndBothModifierKeys) {
  PushKey(SDL_SCANCODE_W, true);
  for (int i = 0; i < 3; ++i) PushKey(SDL_SCANCODE_W, true, /*repeat=*/true);
  platform::Flip(false);
  EXPECT_EQ(Differences({'W'}, {'W'}), "") << "a held key that repeats";
  PushKey(SDL_SCANCODE_W, false);
  PushKey(SDL_SCANCODE_W, true);
  PushKey(SDL_SCANCODE_W, false);
  PushKey(SDL_SCANCODE_W, true);
  PushKey(SDL_SCANCODE_W, false);
  platform::Flip(false);
  EXPECT_EQ(platform::KeyHit('W'), 2) << "two taps within a frame";
  EXPECT_EQ(Differences({}, {}), "") << "after the taps";

  // Both Control keys: pressing the second is no new Control press, releasing the first leaves
  // Control down.
  PushKey(SDL_SCANCODE_LCTRL, true);
  platform::Flip(false);
  EXPECT_EQ(Differences({162, 17}, {162, 17}), "") << "left Control pressed";
  PushKey(SDL_SCANCODE_RCTRL, true);
  platform::Flip(false);
  EXPECT_EQ(Differences({162, 163, 17}, {163}), "") << "right Control pressed too";
  PushKey(SDL_SCANCODE_LCTRL, false);
  platform::Flip(false);
  EXPECT_EQ(Differences({163, 17}, {}), "") << "left Control released";
  PushKey(SDL_SCANCODE_RCTRL, false);
  platform::Flip(false);
  EXPECT_EQ(Differences({}, {}), "") << "both released";

  // Shift held while a letter is typed: each keeps its own code.
  PushKey(SDL_SCANCODE_RSHIFT, true);
  PushKey(SDL_SCANCODE_A, true);
  platform::Flip(false);
  EXPECT_EQ(Differences({161, 16, 'A'}, {161, 16, 'A'}), "") << "Shift+A";
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_RSHIFT, false);
  platform::Flip(false);
  EXPECT_EQ(Differences({}, {}), "") << "Shift+A released";
}

// Each button is the key code the reference gives it; clicks between two frames are counted.
TEST_F(EventPumpTest, MouseButtonsAreKeysWithHitCounts) {
  struct ButtonCase {
    const char* name;
    Uint8 button;
    int code;
  };
  const ButtonCase buttons[] = {{"left", SDL_BUTTON_LEFT, platform::kVkLeftButton},
                                {"right", SDL_BUTTON_RIGHT, platform::kVkRightButton},
                                {"middle", SDL_BUTTON_MIDDLE, platform::kVkMiddleButton},
                                {"side (back)", SDL_BUTTON_X1, 5},
                                {"side (forward)", SDL_BUTTON_X2, 6}};
  for (const ButtonCase& b : buttons) {
    SCOPED_TRACE(b.name);
    PushButton(b.button, true);
    EXPECT_EQ(platform::KeyDown(b.code), 0) << "the press arrived before Flip";
    platform::Flip(false);
    EXPECT_EQ(Differences({b.code}, {b.code}), "") << "pressed";
    platform::Flip(false);
    EXPECT_EQ(Differences({b.code}, {}), "") << "held over a frame";
    PushButton(b.button, false);
    platform::Flip(false);
    EXPECT_EQ(Differences({}, {}), "") << "released";

    // A double click and a third press still held when the frame ends.
    PushButton(b.button, true, 1);
    PushButton(b.button, false, 1);
    PushButton(b.button, true, 2);
    PushButton(b.button, false, 2);
    PushButton(b.button, true, 1);
    platform::Flip(false);
    EXPECT_EQ(platform::KeyHit(b.code), 3);
    EXPECT_EQ(Differences({b.code}, {}), "") << "after three clicks";
    PushButton(b.button, false);
    platform::Flip(false);
    EXPECT_EQ(Differences({}, {}), "") << "after the last release";
  }
}

// Frame by frame: the motion pumped by each Flip gives the pointer's position and its travel since
// the frame before (frames without motion travel 0), and the wheel's notches add up either way.
TEST_F(EventPumpTest, PointerTravelAndWheelFrameByFrame) {
  struct Frame {
    std::vector<std::pair<int, int>> motion;
    std::vector<int> wheel;
    int x, y, x_speed, y_speed, z;
  };
  const Frame frames[] = {
      {{}, {}, kWidth / 2, kHeight / 2, 0, 0, 0},
      {{{90, 55}, {100, 50}}, {}, 100, 50, 20, -10, 0},
      {{}, {1}, 100, 50, 0, 0, 1},
      {{{95, 52}, {60, 70}, {10, 110}}, {1, 1}, 10, 110, -90, 60, 3},
      {{{11, 109}}, {-1}, 11, 109, 1, -1, 2},
      {{}, {-1, -1, -1, -1}, 11, 109, 0, 0, -2},
      {{{150, 0}, {159, 119}}, {2, -1}, 159, 119, 148, 10, -1},
      {{}, {}, 159, 119, 0, 0, -1},
  };
  // The first question after the window opened answers 0 whatever travelled before.
  EXPECT_EQ(platform::MouseXSpeed(), 0);
  EXPECT_EQ(platform::MouseYSpeed(), 0);
  int index = 0;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(::testing::Message() << "frame " << index++);
    for (auto [x, y] : frame.motion) PushMotion(x, y);
    for (int notches : frame.wheel) PushWheel(notches);
    platform::Flip(false);
    EXPECT_EQ(platform::MouseX(), frame.x);
    EXPECT_EQ(platform::MouseY(), frame.y);
    EXPECT_EQ(platform::MouseXSpeed(), frame.x_speed);
    EXPECT_EQ(platform::MouseYSpeed(), frame.y_speed);
    EXPECT_EQ(platform::MouseZ(), frame.z);
    // Motion and the wheel press no key.
    EXPECT_EQ(Differences({}, {}), "");
  }
}

}  // namespace
}  // namespace tessel
