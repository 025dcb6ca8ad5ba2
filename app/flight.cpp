// The fly-through program's per-frame logic; see flight.h.
#include "app/flight.h"

#include <cmath>
#include <cstdio>

namespace tessel::app {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kTiny = 4.65661287e-10f;  // below this a term counts as zero in QuatToAngles

int Axis(bool plus, bool minus) { return (plus ? 1 : 0) - (minus ? 1 : 0); }

// Working value of a key-driven factor: 0 when the axis is idle, otherwise the factor (or its
// kick-start value when it is exactly 0) plus the fixed increment.
float Working(int input, float factor, float start, float increment) {
  if (input == 0) return 0.0f;
  return (factor == 0.0f ? start : factor) + increment;
}

// The cap is tested on the working value, so a factor lands on it exactly.
float Grow(float working, float threshold, float cap) {
  return working > threshold ? cap : working * 1.025f;
}

// Two-argument arc tangent in double, in degrees.
float Atan2Deg(float a, float b) {
  return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)) * kRadToDeg);
}

float Sign(int v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

std::string Triple(const char* label, float a, float b, float c) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s%#.9g | %#.9g | %#.9g", label, static_cast<double>(a),
                static_cast<double>(b), static_cast<double>(c));
  return buffer;
}

}  // namespace

FlightInput ReadInput(int width, int height) {
  namespace p = tessel::platform;
  FlightInput in;
  in.mouse_x = p::MouseX();
  in.mouse_y = p::MouseY();
  in.width = width;
  in.height = height;
  in.d = p::KeyDown(kKeyD) != 0;
  in.a = p::KeyDown(kKeyA) != 0;
  in.r = p::KeyDown(kKeyR) != 0;
  in.f = p::KeyDown(kKeyF) != 0;
  in.w = p::KeyDown(kKeyW) != 0;
  in.s = p::KeyDown(kKeyS) != 0;
  in.q = p::KeyDown(kKeyQ) != 0;
  in.e = p::KeyDown(kKeyE) != 0;
  in.tab = p::KeyDown(kKeyTab) != 0;
  return in;
}

void StepFlight(FlightState& st, const FlightInput& in, const EntityRef& cam, const EntityRef& world) {
  // The pointer is never re-centred: its offset from the centre acts as a joystick.
  const float pitch_in =
      static_cast<float>(in.mouse_y) / static_cast<float>(in.height - 1) * 4.0f - 2.0f;
  const float yaw_in =
      static_cast<float>(in.mouse_x) / static_cast<float>(in.width - 1) * -4.0f + 2.0f;

  const int dx = Axis(in.d, in.a);
  const int dy = Axis(in.r, in.f);
  const int dz = Axis(in.w, in.s);
  const int droll = Axis(in.q, in.e);

  const float wx = Working(dx, st.accel_x, 0.001f, 0.01f);
  const float wy = Working(dy, st.accel_y, 0.001f, 0.01f);
  const float wz = Working(dz, st.accel_z, 0.001f, 0.01f);
  const float wroll = Working(droll, st.accel_roll, 0.01f, 0.025f);

  float b = 0.0f;
  if (st.boost == 0.0f) {
    b = in.tab ? 0.1f : 0.0f;
  } else {
    b = in.tab ? st.boost : st.boost * 0.9f;
    if (b < 0.01f) b = 0.0f;
  }
  if (in.tab) b += 0.05f;

  // Thresholds are the caps divided by 1.025.
  st.accel_x = Grow(wx, 1.9512196f, 2.0f);
  st.accel_y = Grow(wy, 1.9512196f, 2.0f);
  st.accel_z = Grow(wz, 1.9512196f, 2.0f);
  st.accel_roll = Grow(wroll, 1.4634147f, 1.5f);
  st.boost = Grow(b, 24.390244f, 25.0f);

  // An idle axis keeps its velocity; only Damp slows it.
  if (dx != 0) st.vel_x = (1.0f + st.boost) * Sign(dx) * (st.accel_x * 5.0f);
  if (dy != 0) st.vel_y = (1.0f + st.boost) * Sign(dy) * (st.accel_y * 5.0f);
  if (dz != 0) st.vel_z = (1.0f + st.boost) * Sign(dz) * (st.accel_z * 5.0f);
  if (droll != 0) st.roll_rate = droll > 0 ? st.accel_roll : -st.accel_roll;

  TurnEntityQuat(cam, pitch_in, yaw_in, st.roll_rate, 0);
  MoveEntity(cam, st.vel_x, st.vel_y, st.vel_z);
  RecentreOrigin(cam, world, kOriginStep, st);

  st.sim_x = EntityX(cam) + st.origin_x;
  st.sim_y = EntityY(cam) + st.origin_y;
  st.sim_z = EntityZ(cam) + st.origin_z;

  // The camera as seen from the world pivot, i.e. within the star field's own frame.
  const TVector local = TFormPoint(EntityX(cam, 1), EntityY(cam, 1), EntityZ(cam, 1), nullptr, world);
  st.local_x = local.x;
  st.local_y = local.y;
  st.local_z = local.z;
}

void Damp(FlightState& st) {
  st.vel_x *= 0.95f;
  st.vel_y *= 0.95f;
  st.vel_z *= 0.95f;
  st.roll_rate *= 0.95f;
}

TQuaternion EulerToQuat(float pitch, float yaw, float roll) {
  const double p = pitch / 2.0 * kDegToRad;
  const double y = yaw / 2.0 * kDegToRad;
  const double r = -roll / 2.0 * kDegToRad;
  const float cp = static_cast<float>(std::cos(p));
  const float sp = static_cast<float>(std::sin(p));
  const float cy = static_cast<float>(std::cos(y));
  const float sy = static_cast<float>(std::sin(y));
  const float cr = static_cast<float>(std::cos(r));
  const float sr = static_cast<float>(std::sin(r));
  TQuaternion q;
  q.w = cr * cp * cy + sr * sp * sy;
  q.x = sr * cp * cy - cr * sp * sy;
  q.y = cr * sp * cy + sr * cp * sy;
  q.z = cr * cp * sy - sr * sp * cy;
  return q;
}

TQuaternion QuatMul(const TQuaternion& a, const TQuaternion& b) {
  TQuaternion q;
  q.w = a.w * b.w - a.z * b.z - (a.x * b.x + a.y * b.y);
  q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  q.y = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
  q.z = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
  return q;
}

TQuaternion& QuatNormalize(TQuaternion& q) {
  const float len = static_cast<float>(
      std::sqrt(static_cast<double>(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z)));
  q.w /= len;
  q.x /= len;
  q.y /= len;
  q.z /= len;
  return q;
}

void QuatToAngles(float x, float y, float z, float w, float& pitch, float& yaw, float& roll) {
  const float s = 2.0f * (w * y - x * z);
  // Rounding can push |s| a hair past 1 for a unit quaternion; that is the pole, not a NaN.
  float one_minus = 1.0f - s * s;
  if (one_minus < 0.0f) one_minus = 0.0f;
  const float c = static_cast<float>(std::sqrt(static_cast<double>(one_minus)));
  const bool first_ok = std::fabs(one_minus) > kTiny;
  if (first_ok && c > kTiny) {
    pitch = Atan2Deg(s, c);
    yaw = Atan2Deg(2.0f * (x * y + w * z), 1.0f - 2.0f * (y * y + z * z));
    roll = -Atan2Deg(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y));
    return;
  }
  // Pitch at +-90 degrees: yaw and roll turn about the same axis, so the roll carries it all.
  pitch = Atan2Deg(s, first_ok ? c : 0.0f);
  yaw = 0.0f;
  roll = -Atan2Deg(2.0f * (w * x - y * z), 1.0f - 2.0f * (x * x + z * z));
}

void TurnEntityQuat(const EntityRef& ent, float pitch, float yaw, float roll, int euler) {
  if (euler != 0) {
    RotateEntity(ent, EntityPitch(ent) + pitch, EntityYaw(ent) + yaw, EntityRoll(ent) + roll, 0);
    return;
  }
  const TQuaternion q1 = EulerToQuat(EntityPitch(ent, 1), EntityYaw(ent, 1), EntityRoll(ent, 1));
  const TQuaternion q2 = EulerToQuat(pitch, yaw, roll);
  // The delta on the right turns the entity about its own axes.
  TQuaternion q = QuatMul(q1, q2);
  QuatNormalize(q);
  float p = 0.0f, y = 0.0f, r = 0.0f;
  QuatToAngles(q.x, q.y, q.z, q.w, p, y, r);
  RotateEntity(ent, p, y, r, 0);
}

void RecentreOrigin(const EntityRef& cam, const EntityRef& world, float step, FlightState& st) {
  float x = EntityX(cam);
  float y = EntityY(cam);
  float z = EntityZ(cam);
  while (x > step) {
    st.origin_x += step;
    x -= step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, -step, 0.0f, 0.0f);
  }
  while (x < -step) {
    st.origin_x -= step;
    x += step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, step, 0.0f, 0.0f);
  }
  while (y > step) {
    st.origin_y += step;
    y -= step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, 0.0f, -step, 0.0f);
  }
  while (y < -step) {
    st.origin_y -= step;
    y += step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, 0.0f, step, 0.0f);
  }
  while (z > step) {
    st.origin_z += step;
    z -= step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, 0.0f, 0.0f, -step);
  }
  while (z < -step) {
    st.origin_z -= step;
    z += step;
    PositionEntity(cam, x, y, z, 0);
    MoveEntity(world, 0.0f, 0.0f, step);
  }
}

TFPS::TFPS() : old(static_cast<int32_t>(tessel::platform::Millisecs())) {}

int TFPS::Update() {
  namespace p = tessel::platform;
  renders += 1;
  const auto now = static_cast<int32_t>(p::Millisecs());
  looptime = now - oldlooptime;
  oldlooptime = now;
  if (static_cast<int32_t>(p::Millisecs()) - old < interval) return 0;
  FPS = (1000 / interval) * renders;
  renders = 0;
  Ticks += 1;
  totalfps += FPS;
  averagefps = totalfps / Ticks;
  old = static_cast<int32_t>(p::Millisecs());
  memory = static_cast<int32_t>(p::MemoryInUse());
  return 0;
}

std::vector<std::string> ReadoutLines(const FlightState& st, const EntityRef& cam) {
  return {
      Triple("Camera XYZ: ", EntityX(cam, 1), EntityY(cam, 1), EntityZ(cam, 1)),
      Triple("Global XYZ: ", st.origin_x, st.origin_y, st.origin_z),
      Triple("Local  XYZ: ", st.local_x, st.local_y, st.local_z),
      Triple("Sim    XYZ: ", st.sim_x, st.sim_y, st.sim_z),
  };
}

FlightInput ScriptedInput(int frame, int frames, int width, int height) {
  FlightInput in{};
  in.width = width;
  in.height = height;
  in.mouse_x = width / 2;
  in.mouse_y = height / 2;
  const double t = static_cast<double>(frame) / frames;
  if (t < 0.25) {
    in.w = true;
    in.mouse_x = width / 2 + width / 8;  // a slow right turn while speeding up
  } else if (t < 0.6) {
    in.w = true;
    in.tab = true;  // top speed: 260 units a frame, an origin shift every few frames
    in.mouse_y = height / 2 - height / 10;
  } else if (t < 0.8) {
    in.w = true;
    in.q = true;
    in.d = true;
  }
  return in;
}

}  // namespace tessel::app
