// The fly-through's frame logic, driven by input snapshots and a manual clock (no window).
#include "app/flight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel::app {
namespace {

// A window one pixel larger than usual has an exact centre pixel: (960, 540) of 1921 x 1081
// gives pitch and yaw rates of exactly 0, so these flights go straight.
FlightInput Still() {
  FlightInput in;
  in.width = 1921;
  in.height = 1081;
  in.mouse_x = 960;
  in.mouse_y = 540;
  return in;
}

class FlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreStartValues();
    world = CreatePivot();
    cam = CreateCamera();
  }
  void TearDown() override { RestoreStartValues(); }

  // Runs `frames` whole frames (step and damping) with the same input.
  void Fly(const FlightInput& in, int frames) {
    for (int i = 0; i < frames; ++i) {
      StepFlight(st, in, cam, world);
      Damp(st);
    }
  }

  FlightState st;
  EntityRef world;
  EntityRef cam;
};

TEST_F(FlightTest, PointerOffsetGivesPitchAndYawRates) {
  struct Case {
    int x, y;
    float pitch, yaw;
  };
  // pitch = y / 1079 * 4 - 2, yaw = x / 1919 * -4 + 2: the centre pixel drifts by
  // 2/1079 = 0.00185 and -2/1919 = -0.00104 degrees per frame.
  const Case cases[] = {
      {960, 540, 2.0f / 1079.0f, -2.0f / 1919.0f},
      {0, 0, -2.0f, 2.0f},
      {1919, 0, -2.0f, -2.0f},
      {0, 1079, 2.0f, 2.0f},
      {1919, 1079, 2.0f, -2.0f},
  };
  for (const Case& c : cases) {
    RotateEntity(cam, 0, 0, 0);
    FlightInput in;
    in.width = 1920;
    in.height = 1080;
    in.mouse_x = c.x;
    in.mouse_y = c.y;
    StepFlight(st, in, cam, world);
    EXPECT_NEAR(EntityPitch(cam), c.pitch, 2e-5) << c.x << "," << c.y;
    EXPECT_NEAR(EntityYaw(cam), c.yaw, 2e-5) << c.x << "," << c.y;
  }
}

TEST_F(FlightTest, HeldKeysGrowTheirFactorsToExactCaps) {
  struct Case {
    const char* name;
    bool FlightInput::*key;
    float FlightState::*factor;
    int frame;
    float expected;  // < 0: strictly below the cap named in `cap`
    float cap;
  };
  // W: (0.001 + 0.01) * 1.025 = 0.011275, then (0.011275 + 0.01) * 1.025 = 0.021806875.
  const Case cases[] = {
      {"W", &FlightInput::w, &FlightState::accel_z, 1, 0.011275f, 2.0f},
      {"W", &FlightInput::w, &FlightState::accel_z, 2, 0.0218069f, 2.0f},
      {"W", &FlightInput::w, &FlightState::accel_z, 71, -1.0f, 2.0f},
      {"W", &FlightInput::w, &FlightState::accel_z, 72, 2.0f, 2.0f},
      {"W", &FlightInput::w, &FlightState::accel_z, 90, 2.0f, 2.0f},
      {"S", &FlightInput::s, &FlightState::accel_z, 72, 2.0f, 2.0f},
      {"D", &FlightInput::d, &FlightState::accel_x, 72, 2.0f, 2.0f},
      {"R", &FlightInput::r, &FlightState::accel_y, 72, 2.0f, 2.0f},
      // Tab: (0.1 + 0.05) * 1.025 = 0.15375 first, then (b + 0.05) * 1.025.
      {"Tab", &FlightInput::tab, &FlightState::boost, 1, 0.15375f, 25.0f},
      {"Tab", &FlightInput::tab, &FlightState::boost, 102, -1.0f, 25.0f},
      {"Tab", &FlightInput::tab, &FlightState::boost, 103, 25.0f, 25.0f},
      // Q: (0.01 + 0.025) * 1.025 = 0.035875.
      {"Q", &FlightInput::q, &FlightState::accel_roll, 1, 0.035875f, 1.5f},
      {"Q", &FlightInput::q, &FlightState::accel_roll, 36, -1.0f, 1.5f},
      {"Q", &FlightInput::q, &FlightState::accel_roll, 37, 1.5f, 1.5f},
      {"E", &FlightInput::e, &FlightState::accel_roll, 37, 1.5f, 1.5f},
  };
  for (const Case& c : cases) {
    st = FlightState{};
    FlightInput in = Still();
    in.*c.key = true;
    Fly(in, c.frame);
    const float got = st.*c.factor;
    if (c.expected < 0.0f) {
      EXPECT_LT(got, c.cap) << c.name << " frame " << c.frame;
      EXPECT_GT(got, c.cap * 0.9f) << c.name << " frame " << c.frame;
    } else if (c.expected == c.cap) {
      EXPECT_EQ(got, c.cap) << c.name << " frame " << c.frame;
    } else {
      EXPECT_NEAR(got, c.expected, 1e-7) << c.name << " frame " << c.frame;
    }
  }
}

TEST_F(FlightTest, VelocitiesFollowKeysBoostAndSign) {
  struct Case {
    FlightInput in;
    int frames;
    float vx, vy, vz;  // set by the last step, before its damping
  };
  auto with = [](bool FlightInput::*k1, bool FlightInput::*k2) {
    FlightInput in = Still();
    in.*k1 = true;
    if (k2) in.*k2 = true;
    return in;
  };
  const Case cases[] = {
      // cap 2 * 5 = 10 units per frame; with boost 25 it is 26 * 10 = 260.
      {with(&FlightInput::w, nullptr), 80, 0, 0, 10},
      {with(&FlightInput::s, nullptr), 80, 0, 0, -10},
      {with(&FlightInput::a, nullptr), 80, -10, 0, 0},
      {with(&FlightInput::r, nullptr), 80, 0, 10, 0},
      {with(&FlightInput::w, &FlightInput::tab), 110, 0, 0, 260},
      {with(&FlightInput::f, &FlightInput::tab), 110, 0, -260, 0},
      // W and S together: no input on z, the velocity stays 0.
      {with(&FlightInput::w, &FlightInput::s), 80, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    world = CreatePivot();
    cam = CreateCamera();
    st = FlightState{};
    Fly(c.in, c.frames - 1);
    StepFlight(st, c.in, cam, world);
    EXPECT_EQ(st.vel_x, c.vx);
    EXPECT_EQ(st.vel_y, c.vy);
    EXPECT_EQ(st.vel_z, c.vz);
  }
}

TEST_F(FlightTest, TopSpeedCrossesOriginShiftsAndKeepsTheCameraNear) {
  FlightInput in = Still();
  in.w = true;
  in.tab = true;
  Fly(in, 110);
  ASSERT_EQ(st.vel_z, 260.0f * 0.95f);
  const float sim_before = st.sim_z;
  StepFlight(st, in, cam, world);
  EXPECT_EQ(st.vel_z, 260.0f);
  EXPECT_NEAR(st.sim_z - sim_before, 260.0f, 0.05f);
  EXPECT_GT(st.origin_z, 0.0f);
  EXPECT_EQ(std::fmod(st.origin_z, 2000.0f), 0.0f);
  EXPECT_LE(std::fabs(EntityZ(cam)), 2000.0f);
  EXPECT_NEAR(EntityZ(cam) + st.origin_z, st.sim_z, 1e-3f);
  // The world pivot moved back by the whole shift.
  EXPECT_EQ(EntityZ(world, 1), -st.origin_z);
}

TEST_F(FlightTest, ReleasingWDropsTheFactorAndTheSpeedDecays) {
  FlightInput in = Still();
  in.w = true;
  Fly(in, 80);  // vel_z 10, damped once to 9.5
  in.w = false;
  const float expected[] = {9.025f, 8.57375f, 8.1450625f};  // 10 * 0.95^(k + 1)
  for (float v : expected) {
    StepFlight(st, in, cam, world);
    EXPECT_EQ(st.accel_z, 0.0f);
    Damp(st);
    EXPECT_NEAR(st.vel_z, v, 1e-5);
  }
}

TEST_F(FlightTest, QAndETogetherResetTheRollFactorAndLetTheRollDecay) {
  FlightInput in = Still();
  in.q = true;
  StepFlight(st, in, cam, world);
  EXPECT_NEAR(st.roll_rate, 0.035875f, 1e-8);
  Damp(st);
  in.e = true;
  Fly(in, 2);
  EXPECT_EQ(st.accel_roll, 0.0f);
  EXPECT_NEAR(st.roll_rate, 0.035875f * 0.857375f, 1e-8);  // three dampings: 0.95^3
  in.q = false;  // E alone: the rate turns negative from a fresh start
  StepFlight(st, in, cam, world);
  EXPECT_NEAR(st.roll_rate, -0.035875f, 1e-8);
}

TEST_F(FlightTest, LocalIsTheCameraInTheWorldPivotsFrame) {
  PositionEntity(world, -4000, 0, 0);
  TurnEntity(world, 0, 90, 0);
  PositionEntity(cam, 10, 20, 30);
  FlightInput in = Still();
  StepFlight(st, in, cam, world);
  // The camera relative to the world pivot: subtract the pivot's position, then undo its 90-degree
  // yaw (positive yaw turns left: local +x lies along global +z, local +z along global -x).
  // offset = (4010, 20, 30); local x = offset.z = 30, local z = -offset.x = -4010.
  EXPECT_NEAR(st.local_x, 30.0f, 1e-2);
  EXPECT_NEAR(st.local_y, 20.0f, 1e-2);
  EXPECT_NEAR(st.local_z, -4010.0f, 1e-2);
}

TEST_F(FlightTest, RecentreShiftsWholeStepsPerAxisInOrder) {
  struct Case {
    float x, y, z;     // camera before
    float cx, cy, cz;  // camera after
    float ox, oy, oz;  // origin after (the world pivot ends at its negative)
  };
  const Case cases[] = {
      {4100, 0, 0, 100, 0, 0, 4000, 0, 0},
      {2000, 0, 0, 2000, 0, 0, 0, 0, 0},
      {-2000, 2000, -2000, -2000, 2000, -2000, 0, 0, 0},
      {-4100, 0, 0, -100, 0, 0, -4000, 0, 0},
      {0, 2001, 0, 0, 1, 0, 0, 2000, 0},
      {0, 0, -6500, 0, 0, -500, 0, 0, -6000},
      {2500, -2500, 2000.5f, 500, -500, 0.5f, 2000, -2000, 2000},
  };
  for (const Case& c : cases) {
    RestoreStartValues();
    world = CreatePivot();
    cam = CreateCamera();
    EntityRef child = CreatePivot(world);
    PositionEntity(child, 10, 20, 30);
    st = FlightState{};
    PositionEntity(cam, c.x, c.y, c.z);
    RecentreOrigin(cam, world, 2000, st);
    EXPECT_FLOAT_EQ(EntityX(cam), c.cx) << c.x << "," << c.y << "," << c.z;
    EXPECT_FLOAT_EQ(EntityY(cam), c.cy);
    EXPECT_FLOAT_EQ(EntityZ(cam), c.cz);
    EXPECT_EQ(st.origin_x, c.ox);
    EXPECT_EQ(st.origin_y, c.oy);
    EXPECT_EQ(st.origin_z, c.oz);
    EXPECT_EQ(EntityX(world, 1), -c.ox);
    EXPECT_EQ(EntityY(world, 1), -c.oy);
    EXPECT_EQ(EntityZ(world, 1), -c.oz);
    EXPECT_EQ(EntityX(child, 1), 10 - c.ox);
    EXPECT_EQ(EntityY(child, 1), 20 - c.oy);
    EXPECT_EQ(EntityZ(child, 1), 30 - c.oz);
  }
}

TEST_F(FlightTest, StepRecentresAndTracksTheSimulatedPosition) {
  PositionEntity(cam, 1995, 0, -1999);
  st.vel_x = 10;  // kept: no D/A input
  st.vel_z = -5;
  StepFlight(st, Still(), cam, world);
  EXPECT_FLOAT_EQ(EntityX(cam), 5);
  EXPECT_FLOAT_EQ(EntityZ(cam), -4);
  EXPECT_EQ(st.origin_x, 2000);
  EXPECT_EQ(st.origin_z, -2000);
  EXPECT_FLOAT_EQ(st.sim_x, 2005);
  EXPECT_FLOAT_EQ(st.sim_z, -2004);
  // The camera relative to the shifted world is where it would be without the shift.
  EXPECT_FLOAT_EQ(st.local_x, 2005);
  EXPECT_FLOAT_EQ(st.local_z, -2004);
}

TEST(Quat, EulerToQuatKnownRotations) {
  const float h = 0.70710678f;  // cos 45 = sin 45
  struct Case {
    float pitch, yaw, roll;
    float w, x, y, z;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0, 0, 0},
      {90, 0, 0, h, 0, h, 0},
      {0, 90, 0, h, 0, 0, h},
      {0, 0, 90, h, -h, 0, 0},  // the roll is negated
      {0, 180, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const TQuaternion q = EulerToQuat(c.pitch, c.yaw, c.roll);
    EXPECT_NEAR(q.w, c.w, 1e-6) << c.pitch << "," << c.yaw << "," << c.roll;
    EXPECT_NEAR(q.x, c.x, 1e-6);
    EXPECT_NEAR(q.y, c.y, 1e-6);
    EXPECT_NEAR(q.z, c.z, 1e-6);
  }
}

TEST(Quat, MulIsTheHamiltonProductAndNormalizeScalesToUnit) {
  auto quat = [](float w, float x, float y, float z) {
    TQuaternion q;
    q.w = w;
    q.x = x;
    q.y = y;
    q.z = z;
    return q;
  };
  struct Case {
    TQuaternion a, b, want;
  };
  const Case cases[] = {
      {quat(0, 1, 0, 0), quat(0, 0, 1, 0), quat(0, 0, 0, 1)},   // i j = k
      {quat(0, 0, 1, 0), quat(0, 1, 0, 0), quat(0, 0, 0, -1)},  // j i = -k
      {quat(0, 1, 0, 0), quat(0, 1, 0, 0), quat(-1, 0, 0, 0)},  // i i = -1
      {quat(1, 2, 3, 4), quat(5, 6, 7, 8), quat(-60, 12, 30, 24)},
  };
  for (const Case& c : cases) {
    const TQuaternion q = QuatMul(c.a, c.b);
    EXPECT_EQ(q.w, c.want.w);
    EXPECT_EQ(q.x, c.want.x);
    EXPECT_EQ(q.y, c.want.y);
    EXPECT_EQ(q.z, c.want.z);
  }
  TQuaternion q = quat(1, 2, 2, 4);  // length 5
  TQuaternion& same = QuatNormalize(q);
  EXPECT_EQ(&same, &q);
  EXPECT_FLOAT_EQ(q.w, 0.2f);
  EXPECT_FLOAT_EQ(q.x, 0.4f);
  EXPECT_FLOAT_EQ(q.y, 0.4f);
  EXPECT_FLOAT_EQ(q.z, 0.8f);
}

TEST(Quat, AnglesRoundTripForOrdinaryAngles) {
  const float cases[][3] = {
      {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {20, -35, 10}, {-60, 120, -150}, {89, 10, 5},
  };
  for (const auto& c : cases) {
    const TQuaternion q = EulerToQuat(c[0], c[1], c[2]);
    float p = 0, y = 0, r = 0;
    QuatToAngles(q.x, q.y, q.z, q.w, p, y, r);
    EXPECT_NEAR(p, c[0], 1e-3) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_NEAR(y, c[1], 1e-3) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_NEAR(r, c[2], 1e-3) << c[0] << "," << c[1] << "," << c[2];
  }
}

TEST(Quat, AnglesAtTheVerticalPutTheHeadingIntoTheRoll) {
  struct Case {
    float x, y, z, w;
    float pitch, roll;  // yaw is 0 on this branch
  };
  // s = 2 (w y - x z) = +-1 exactly; roll = -atan2(2 (w x - y z), 1 - 2 (x^2 + z^2)).
  const Case cases[] = {
      {-0.5f, 0.5f, 0.5f, 0.5f, 90, 90},     // -atan2(-1, 0)
      {0.5f, 0.5f, -0.5f, 0.5f, 90, -90},    // -atan2(1, 0)
      {0.5f, -0.5f, 0.5f, 0.5f, -90, -90},   // -atan2(1, 0)
      {-0.5f, -0.5f, -0.5f, 0.5f, -90, 90},  // -atan2(-1, 0)
      {0, 1, 0, 1, 90, 0},                   // not unit, s = 2: treated as the pole, not a NaN
  };
  for (const Case& c : cases) {
    float p = 1, y = 1, r = 1;
    QuatToAngles(c.x, c.y, c.z, c.w, p, y, r);
    EXPECT_FLOAT_EQ(p, c.pitch) << c.x << "," << c.y << "," << c.z << "," << c.w;
    EXPECT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(r, c.roll);
  }
}

TEST(Quat, TurnEntityQuatTurnsAboutTheEntitysOwnAxes) {
  RestoreStartValues();
  struct Case {
    int euler;
    float fx, fy, fz;  // forward (local +z) in world space after the turn
  };
  // Pitched 30 down (forward (0, -0.5, 0.866)), then yawed 90 left: about the camera's own up
  // axis the forward swings to the left, level: (-1, 0, 0). Adding to the Euler angles yaws about
  // the world's vertical instead, keeping the downward look: (-0.866, -0.5, 0).
  const Case cases[] = {
      {0, -1, 0, 0},
      {1, -0.8660254f, -0.5f, 0},
  };
  for (const Case& c : cases) {
    EntityRef ent = CreatePivot();
    RotateEntity(ent, 30, 0, 0);
    TurnEntityQuat(ent, 0, 90, 0, c.euler);
    const TVector f = TFormVector(0, 0, 1, ent, nullptr);
    EXPECT_NEAR(f.x, c.fx, 1e-5) << "euler " << c.euler;
    EXPECT_NEAR(f.y, c.fy, 1e-5) << "euler " << c.euler;
    EXPECT_NEAR(f.z, c.fz, 1e-5) << "euler " << c.euler;
  }
  // A roll through the quaternion path turns about the entity's forward axis only.
  EntityRef ent = CreatePivot();
  RotateEntity(ent, 0, 90, 0);
  TurnEntityQuat(ent, 0, 0, 30, 0);
  EXPECT_NEAR(EntityPitch(ent), 0, 1e-4);
  EXPECT_NEAR(EntityYaw(ent), 90, 1e-4);
  EXPECT_NEAR(EntityRoll(ent), 30, 1e-4);
  RestoreStartValues();
}

class TFPSTest : public ::testing::Test {
 protected:
  void SetUp() override { TFPS::renders = 0; }
  void TearDown() override {
    platform::ResumeRealClock();
    TFPS::renders = 0;
  }
};

TEST_F(TFPSTest, StartValues) {
  platform::SetManualClock(1234);
  TFPS fps;
  EXPECT_EQ(fps.FPS, 60);
  EXPECT_EQ(fps.interval, 999);
  EXPECT_EQ(fps.averagefps, 60);
  EXPECT_EQ(fps.framedrops, 0);
  EXPECT_EQ(fps.memory, 0);
  EXPECT_EQ(fps.oldlooptime, 0);
  EXPECT_EQ(fps.looptime, 0);
  EXPECT_EQ(fps.multi, 0.0f);
  EXPECT_EQ(fps.old, 1234);
  EXPECT_EQ(fps.totalfps, 30);
  EXPECT_EQ(fps.Ticks, 0);
}

TEST_F(TFPSTest, IntervalClosesAtTheFirstUpdateAfter999Ms) {
  platform::SetManualClock(1000);
  TFPS fps;
  struct Step {
    int64_t now;
    int32_t looptime, renders, FPS, Ticks, totalfps, averagefps, old;
  };
  const Step steps[] = {
      {1000, 1000, 1, 60, 0, 30, 60, 1000},  // first looptime counts from 0
      {1100, 100, 2, 60, 0, 30, 60, 1000},
      {1998, 898, 3, 60, 0, 30, 60, 1000},   // 998 ms: still open
      {1999, 1, 0, 4, 1, 34, 34, 1999},      // 999 ms: FPS = 4 frames, average 4 + 30
      {2500, 501, 1, 4, 1, 34, 34, 1999},
      {3100, 600, 0, 2, 2, 36, 18, 3100},    // (34 + 2) / 2
  };
  for (const Step& s : steps) {
    platform::SetManualClock(s.now);
    fps.Update();
    EXPECT_EQ(fps.looptime, s.looptime) << s.now;
    EXPECT_EQ(fps.oldlooptime, static_cast<int32_t>(s.now)) << s.now;
    EXPECT_EQ(TFPS::renders, s.renders) << s.now;
    EXPECT_EQ(fps.FPS, s.FPS) << s.now;
    EXPECT_EQ(fps.Ticks, s.Ticks) << s.now;
    EXPECT_EQ(fps.totalfps, s.totalfps) << s.now;
    EXPECT_EQ(fps.averagefps, s.averagefps) << s.now;
    EXPECT_EQ(fps.old, s.old) << s.now;
  }
  EXPECT_EQ(fps.framedrops, 0);
  EXPECT_EQ(fps.multi, 0.0f);
}

TEST_F(TFPSTest, ShorterIntervalScalesTheCountToASecond) {
  platform::SetManualClock(0);
  TFPS fps;
  fps.interval = 250;
  for (int64_t t : {100, 200, 250}) {
    platform::SetManualClock(t);
    fps.Update();
  }
  EXPECT_EQ(fps.FPS, 12);  // (1000 / 250) * 3
  EXPECT_EQ(fps.averagefps, 42);
}

TEST(Readout, FourLabelledLinesOfNineDigitNumbers) {
  RestoreStartValues();
  EntityRef cam = CreateCamera();
  PositionEntity(cam, 1.5f, -2.0f, 0.01f);
  FlightState st;
  st.origin_x = 4000;
  st.origin_y = -2000;
  st.local_x = 123456789.0f;  // stored as 123456792
  st.local_y = 1e10f;
  st.local_z = -0.25f;
  st.sim_x = 4100.5f;
  const std::vector<std::string> want = {
      "Camera XYZ: 1.50000000 | -2.00000000 | 0.00999999978",
      "Global XYZ: 4000.00000 | -2000.00000 | 0.00000000",
      "Local  XYZ: 123456792. | 1.00000000e+10 | -0.250000000",
      "Sim    XYZ: 4100.50000 | 0.00000000 | 0.00000000",
  };
  EXPECT_EQ(ReadoutLines(st, cam), want);
  RestoreStartValues();
}

TEST(QuatToAnglesRounding, ASineJustPastOneStillGivesAFiniteQuarterTurn) {
  // w = y = 0.70710683 in float: 2(w y - x z) rounds to just above 1, so 1 - s^2 is negative.
  float pitch = 0, yaw = 0, roll = 0;
  QuatToAngles(0.0f, 0.70710683f, 0.0f, 0.70710683f, pitch, yaw, roll);
  EXPECT_TRUE(std::isfinite(pitch));
  EXPECT_NEAR(pitch, 90.0f, 1e-3f);
  EXPECT_EQ(yaw, 0.0f);
  EXPECT_TRUE(std::isfinite(roll));
}

}  // namespace
}  // namespace tessel::app
