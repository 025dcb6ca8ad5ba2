// Input polled by Windows virtual-key codes.
//
// Key codes: letters 'A'..'Z' = 65..90, digits '0'..'9' = 48..57, Escape 27, Tab 9, Return 13,
// Space 32, Backspace 8, Shift 16, Control 17, Alt 18, arrows 37..40 (left, up, right, down),
// F1..F12 = 112..123, numeric keypad 0..9 = 96..105, keypad * + Enter - . / = 106..111, left and
// right Shift, Control, Alt 160..165 (either side also holds 16, 17, 18), and the rest of the usual
// keyboard (see input.cpp). Mouse buttons are keys 1 (left), 2 (right), 4 (middle), 5 and 6 (the
// side buttons, back and forward).
//
// Events are processed by Flip() and PollEvents(). Tests and replays drive the same state through
// the Inject functions, without a window.
#pragma once

namespace tessel::platform {

inline constexpr int kKeyCount = 256;

inline constexpr int kVkLeftButton = 1;
inline constexpr int kVkRightButton = 2;
inline constexpr int kVkMiddleButton = 4;
inline constexpr int kVkTab = 9;
inline constexpr int kVkReturn = 13;
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkNumpad0 = 96;
inline constexpr int kVkNumpad1 = 97;
inline constexpr int kVkNumpad2 = 98;
inline constexpr int kVkNumpad3 = 99;
inline constexpr int kVkNumpad4 = 100;
inline constexpr int kVkNumpad5 = 101;
inline constexpr int kVkMultiply = 106;
inline constexpr int kVkAdd = 107;
inline constexpr int kVkSubtract = 109;
inline constexpr int kVkDivide = 111;

// Processes pending window and input events.
void PollEvents();

// 1 while the key is held down.
int KeyDown(int vk);
// How often the key went down since the last KeyHit query for it; the count restarts at 0.
int KeyHit(int vk);

int MouseX();
int MouseY();
// Moves the pointer to (x, y) in window pixels. The move is not pointer travel: MouseXSpeed and
// MouseYSpeed leave it out.
void MoveMouse(int x, int y);
// Pixels the pointer travelled right (down) since the last call of the same function; the first
// call after a window opens, or after ResetInput, answers 0.
int MouseXSpeed();
int MouseYSpeed();
// The wheel's position: +1 for each notch turned away from the user, -1 for each notch towards.
int MouseZ();
// The window calls this when it opens: the next MouseXSpeed and MouseYSpeed answer 0.
void RestartMouseSpeed();

// 1 once the user asked the application to end (the window was closed).
int AppTerminate();

// Scripted input: the same state the window's events change.
void InjectKey(int vk, bool down);
// The pointer goes to (x, y): travel as far as the speed functions are concerned.
void InjectMouse(int x, int y);
// The wheel turns by `notches` (positive: away from the user).
void InjectMouseWheel(int notches);
void InjectTerminate();
// Releases every key, clears hit counts, the pointer, its travel, the wheel and the terminate
// request.
void ResetInput();

}  // namespace tessel::platform
