// Flight: the fly-through program's per-frame logic, kept apart from the window.
//
// A frame reads an input snapshot (FlightInput), grows the acceleration factors, sets the
// velocities, turns the camera through quaternions, moves it, and shifts the floating origin so
// the camera never strays more than 2,000 units from the engine origin on any axis. Because the
// input is a plain struct, the same logic runs in tests and in scripted replays without a window.
//
// What this file does NOT do: open the window, render, draw the readout or end the program; the
// frame loop in main.cpp does those around StepFlight and Damp.
//
// Angles at every interface are in degrees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tessel.h>

namespace tessel::app {

// One frame's input: pointer position in window pixels, window size, and the held keys.
struct FlightInput {
  int mouse_x = 0;
  int mouse_y = 0;
  int width = 1920;
  int height = 1080;
  bool d = false;    // right
  bool a = false;    // left
  bool r = false;    // up
  bool f = false;    // down
  bool w = false;    // forward
  bool s = false;    // backward
  bool q = false;    // roll +
  bool e = false;    // roll -
  bool tab = false;  // boost
};

// Virtual-key codes of the flight controls.
inline constexpr int kKeyD = 68;
inline constexpr int kKeyA = 65;
inline constexpr int kKeyR = 82;
inline constexpr int kKeyF = 70;
inline constexpr int kKeyW = 87;
inline constexpr int kKeyS = 83;
inline constexpr int kKeyQ = 81;
inline constexpr int kKeyE = 69;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEscape = 27;

// Floating-origin step: the camera is shifted back once it is farther than this on an axis.
inline constexpr float kOriginStep = 2000.0f;

// Snapshot of the pointer and the flight keys from the platform layer.
FlightInput ReadInput(int width, int height);

// Frame `frame` (from 1) of the scripted course of --bench and --demo, laid over `frames` frames:
// turn while speeding up, boost, cross several origin shifts, roll, then coast (also past the
// course's end). The pointer offsets scale with the window.
FlightInput ScriptedInput(int frame, int frames, int width, int height);

// The program-wide flight state; everything starts at 0.
struct FlightState {
  float accel_x = 0.0f;     // D/A factor, 0..2
  float accel_y = 0.0f;     // R/F factor, 0..2
  float accel_z = 0.0f;     // W/S factor, 0..2
  float accel_roll = 0.0f;  // Q/E factor, 0..1.5
  float boost = 0.0f;       // Tab factor, 0..25
  float vel_x = 0.0f;       // units per frame along the camera's right axis
  float vel_y = 0.0f;       // ... up axis
  float vel_z = 0.0f;       // ... forward axis
  float roll_rate = 0.0f;   // degrees per frame
  float origin_x = 0.0f;    // where the engine origin lies in the simulated space
  float origin_y = 0.0f;
  float origin_z = 0.0f;
  float sim_x = 0.0f;       // the camera in the simulated space
  float sim_y = 0.0f;
  float sim_z = 0.0f;
  float local_x = 0.0f;     // the camera relative to the world pivot (the star field's frame)
  float local_y = 0.0f;
  float local_z = 0.0f;
};

// One frame of flight: mouse rates, keys, factors, velocities, roll, turn, move, recentre, and
// the simulated and world-relative positions. Damping is separate (Damp), at the frame's end.
void StepFlight(FlightState& state, const FlightInput& input, const EntityRef& cam,
                const EntityRef& world);

// End-of-frame damping: velocities and roll rate lose 5 %.
void Damp(FlightState& state);

// ---- quaternion helpers (components w, x, y, z; angles in degrees) ----
TQuaternion EulerToQuat(float pitch, float yaw, float roll);  // rotation of the given angles (roll negated)
TQuaternion QuatMul(const TQuaternion& a, const TQuaternion& b);  // Hamilton product a * b
TQuaternion& QuatNormalize(TQuaternion& q);                   // q scaled in place to unit length
void QuatToAngles(float x, float y, float z, float w, float& pitch, float& yaw, float& roll);  // inverse of EulerToQuat
// Turns ent by the angles: euler != 0 adds them to the local angles; euler == 0 applies them as
// a quaternion on the right of the global orientation, i.e. about the entity's own axes.
void TurnEntityQuat(const EntityRef& ent, float pitch, float yaw, float roll, int euler);
// Shifts cam back by whole steps on each axis (x, then y, then z) while it lies beyond +-step,
// moving world the other way and adding the shift to the state's origin.
void RecentreOrigin(const EntityRef& cam, const EntityRef& world, float step, FlightState& state);

// Frame counter: counts Update calls and recomputes its statistics once per interval.
class TFPS {
 public:
  TFPS();
  virtual ~TFPS() = default;

  int32_t FPS = 60;          // frames in the last interval (scaled to a second)
  int32_t interval = 999;    // measuring interval, ms
  int32_t averagefps = 60;   // average FPS over all completed intervals
  int32_t framedrops = 0;
  int32_t memory = 0;        // bytes in use at the end of the last interval
  int32_t oldlooptime = 0;   // clock at the previous Update
  int32_t looptime = 0;      // ms between the last two Updates
  float multi = 0.0f;
  int32_t old = 0;           // clock at the start of the current interval
  int32_t totalfps = 30;     // sum of every FPS plus 30
  int32_t Ticks = 0;         // completed intervals

  inline static int32_t renders = 0;  // frames counted in the current interval

  virtual int Update();  // counts a frame; closes the interval once it has lasted `interval` ms
};

// The four readout lines: camera world position, origin, world-relative and simulated position.
std::vector<std::string> ReadoutLines(const FlightState& state, const EntityRef& cam);

}  // namespace tessel::app
