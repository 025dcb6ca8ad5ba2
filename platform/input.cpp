// Input state: SDL events mapped to Windows virtual-key codes.
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/window.h"

namespace tessel::platform {
namespace {

struct InputState {
  std::array<bool, kKeyCount> down{};
  std::array<int, kKeyCount> hits{};
  int mouse_x = 0, mouse_y = 0;
  // Pointer travel not yet reported by MouseXSpeed / MouseYSpeed. Each function keeps its own
  // count, and answers 0 the first time (its `started` flag is still false).
  int64_t travel_x = 0, travel_y = 0;
  bool x_speed_started = false, y_speed_started = false;
  int64_t wheel = 0;
  bool terminate = false;
};
InputState g_input;

bool ValidKey(int vk) { return vk > 0 && vk < kKeyCount; }

// Scan codes name physical keys, as virtual-key codes do for letters and digits, so the mapping
// does not change with the keyboard layout.
int VirtualKey(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_ENTER: return 108;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    // The extra key beside left Shift on keyboards of the European shape.
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    default: return 0;
  }
}

// The generic Shift, Control and Alt codes follow either side's key.
int GenericModifier(int vk) {
  switch (vk) {
    case 160: case 161: return kVkShift;
    case 162: case 163: return kVkControl;
    case 164: case 165: return 18;
    default: return 0;
  }
}

int MouseButtonKey(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kVkLeftButton;
    case SDL_BUTTON_RIGHT: return kVkRightButton;
    case SDL_BUTTON_MIDDLE: return kVkMiddleButton;
    // The side buttons, back and forward.
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
  }
}

// Counts stay within int: a run of absurd injected positions saturates instead of wrapping.
int64_t Saturated(int64_t value) { return std::clamp<int64_t>(value, INT_MIN, INT_MAX); }

// The pointer reached (x, y) by itself. Travel is counted from where it was, so the event that
// answers a MoveMouse warp (the pointer arriving where MoveMouse already put it) adds nothing.
void PointerTo(int x, int y) {
  g_input.travel_x = Saturated(g_input.travel_x + (int64_t{x} - g_input.mouse_x));
  g_input.travel_y = Saturated(g_input.travel_y + (int64_t{y} - g_input.mouse_y));
  g_input.mouse_x = x;
  g_input.mouse_y = y;
}

void TurnWheel(int64_t notches) {
  g_input.wheel = Saturated(g_input.wheel + notches);
}

int TakeTravel(int64_t& travel, bool& started) {
  const int64_t taken = started ? travel : 0;
  started = true;
  travel = 0;
  return static_cast<int>(taken);
}

void SetKey(int vk, bool down) {
  if (!ValidKey(vk)) return;
  if (down && !g_input.down[vk]) ++g_input.hits[vk];
  g_input.down[vk] = down;
}

}  // namespace

void PollEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        g_input.terminate = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) g_input.terminate = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (event.key.repeat) break;
        const bool down = event.type == SDL_KEYDOWN;
        const int vk = VirtualKey(event.key.keysym.scancode);
        SetKey(vk, down);
        if (int generic = GenericModifier(vk)) {
          const bool other_side = g_input.down[(vk & 1) ? vk - 1 : vk + 1];
          SetKey(generic, down || other_side);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        PointerTo(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEWHEEL:
        // A system set to "natural" scrolling reports the wheel reversed; the notches are counted
        // by which way the wheel really turned.
        TurnWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -int64_t{event.wheel.y}
                                                                  : int64_t{event.wheel.y});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        SetKey(MouseButtonKey(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
      default:
        break;
    }
  }
}

int KeyDown(int vk) { return ValidKey(vk) && g_input.down[vk] ? 1 : 0; }

int KeyHit(int vk) {
  if (!ValidKey(vk)) return 0;
  const int hits = g_input.hits[vk];
  g_input.hits[vk] = 0;
  return hits;
}

int MouseX() { return g_input.mouse_x; }
int MouseY() { return g_input.mouse_y; }

void MoveMouse(int x, int y) {
  g_input.mouse_x = x;
  g_input.mouse_y = y;
  if (SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr) {
    SDL_WarpMouseInWindow(window, x, y);
  }
}

int MouseXSpeed() { return TakeTravel(g_input.travel_x, g_input.x_speed_started); }
int MouseYSpeed() { return TakeTravel(g_input.travel_y, g_input.y_speed_started); }
int MouseZ() { return static_cast<int>(g_input.wheel); }

void RestartMouseSpeed() {
  g_input.travel_x = g_input.travel_y = 0;
  g_input.x_speed_started = g_input.y_speed_started = false;
}

int AppTerminate() { return g_input.terminate ? 1 : 0; }

void InjectKey(int vk, bool down) { SetKey(vk, down); }

void InjectMouse(int x, int y) { PointerTo(x, y); }

void InjectMouseWheel(int notches) { TurnWheel(notches); }

void InjectTerminate() { g_input.terminate = true; }

void ResetInput() { g_input = InputState{}; }

}  // namespace tessel::platform
