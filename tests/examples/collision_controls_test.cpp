// The collision demo's player driven by scripted input over small worlds of its own building: a
// flat, a sloping or a hilly terrain, a box or a ball in the way. Each update is the demo's
// (move, UpdateWorld, impacts), drawn in a small window with the impact lines and flipped, as the
// program does.
#include "examples/collision_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/gl_fixture.h"

namespace {

using namespace tessel;
namespace demo = tessel::collision_demo;

float Flat(float, float) { return 0; }
float Raised(float, float) { return 3.5f; }
float GentleSlope(float x, float) { return 0.25f * x; }
float SlopeAlongZ(float, float z) { return -0.4f * z; }

class CollisionControls : public tessel::testing::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    platform::ResetInput();
  }
  void TearDown() override {
    platform::ResetInput();
    GLTest::TearDown();
  }

  // A terrain of 32 x 32 cells of one unit and the demo's rules, the player at (x, z) facing
  // along +z turned by yaw. Obstacles are added by the test before the player.
  void Build(demo::HeightFunction height) {
    demo::SetCollisionRules();
    AmbientLight(120, 120, 120);
    CreateLight(1);
    world_.terrain = demo::CreateTerrain(32, 1, height);
  }
  void AddPlayer(float x, float z, float yaw) {
    demo::CreatePlayer(world_, x, z, yaw, kWidth, kHeight);
  }

  // One frame of the demo.
  void Frame(const demo::Input& input) {
    demo::Step(world_, input);
    RenderWorld();
    int y = 0;
    for (const std::string& line : demo::ImpactLines(player())) {
      Text(0, y, line);
      y += 16;
    }
    platform::Flip(false);
  }

  const EntityRef& player() const { return world_.player.pivot; }
  float X() const { return EntityX(player(), 1); }
  float Y() const { return EntityY(player(), 1); }
  float Z() const { return EntityZ(player(), 1); }

  // The impacts of the last update on `ent`, 1-based indices.
  std::vector<int> ImpactsWith(const EntityRef& ent) const {
    std::vector<int> found;
    for (int i = 1; i <= CountCollisions(player()); ++i) {
      if (CollisionEntity(player(), i) == ent) found.push_back(i);
    }
    return found;
  }

  static demo::Input Walk() {
    demo::Input input;
    input.forward = true;
    return input;
  }

  demo::World world_;
};

// Dropped from 8 units above the ground, the player falls, never lower than the ground, and ends
// standing on it: feet on the ground (an upright ellipsoid on a slope stands a little higher),
// the impact on the terrain with the surface's real normal at a point of the terrain. On a slope
// it stays where it landed instead of sliding down, for as long as no key is held.
TEST_F(CollisionControls, GravityBringsThePlayerDownOntoTheTerrain) {
  struct Case {
    const char* name;
    demo::HeightFunction height;
    float slope_x, slope_z;  // the ground's gradient at the landing point
  };
  const Case cases[] = {{"flat", Flat, 0, 0},
                        {"raised", Raised, 0, 0},
                        {"slope along x", GentleSlope, 0.25f, 0},
                        {"slope along z", SlopeAlongZ, 0, -0.4f},
                        {"hills", demo::RollingHills, NAN, NAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreStartValues();
    world_ = demo::World();
    Build(c.height);
    AddPlayer(2.3f, -1.6f, 0);
    PositionEntity(player(), 2.3f, world_.terrain.HeightAt(2.3f, -1.6f) + 8, -1.6f, 1);
    ResetEntity(player());
    world_.player.on_ground = false;

    float last_y = Y();
    for (int update = 0; update < 100; ++update) {
      Frame({});
      ASSERT_GE(demo::FeetAboveGround(world_), -0.002f) << "below the ground at update " << update;
      ASSERT_LE(Y(), last_y + 1e-4f) << "rose at update " << update;
      last_y = Y();
    }
    EXPECT_TRUE(world_.player.on_ground);
    EXPECT_NEAR(X(), 2.3f, 1e-3f);
    EXPECT_NEAR(Z(), -1.6f, 1e-3f);
    EXPECT_GE(demo::FeetAboveGround(world_), 0);
    EXPECT_LT(demo::FeetAboveGround(world_), 0.05f);
    EXPECT_EQ(world_.player.respawns, 0);

    // Standing still, the player is pushed onto the ground every update and touches it.
    const std::vector<int> hits = ImpactsWith(world_.terrain.mesh);
    ASSERT_FALSE(hits.empty());
    const int i = hits.front();
    const SurfaceRef surf = CollisionSurface(player(), i);
    EXPECT_TRUE(surf == GetSurface(world_.terrain.mesh, 1) ||
                surf == GetSurface(world_.terrain.mesh, 2));
    EXPECT_NEAR(CollisionY(player(), i),
                world_.terrain.HeightAt(CollisionX(player(), i), CollisionZ(player(), i)), 0.01f);
    const float nx = CollisionNX(player(), i), ny = CollisionNY(player(), i),
                nz = CollisionNZ(player(), i);
    EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1, 1e-3f);
    if (!std::isnan(c.slope_x)) {
      const float length = std::sqrt(c.slope_x * c.slope_x + 1 + c.slope_z * c.slope_z);
      EXPECT_NEAR(nx, -c.slope_x / length, 0.01f);
      EXPECT_NEAR(ny, 1 / length, 0.01f);
      EXPECT_NEAR(nz, -c.slope_z / length, 0.01f);
    }

    // What the demo shows of it.
    const std::vector<std::string> lines = demo::ImpactLines(player());
    ASSERT_EQ(static_cast<int>(lines.size()), CountCollisions(player()) + 1);
    EXPECT_EQ(lines[0], "impacts " + std::to_string(CountCollisions(player())));
    EXPECT_NE(lines[i].find("terrain"), std::string::npos) << lines[i];
  }
}

// Walking straight at a box (a long low wall): the player stops with its side at the box face and
// never gets into it; the impact names the box with the face's normal and no surface. Walking at it
// at an angle slides along the face instead. A ball in the way stops the player outside it.
TEST_F(CollisionControls, WalkingIntoAnObstacleStopsThePlayerAtIt) {
  struct Case {
    const char* name;
    float yaw;    // of the player
    bool ball;    // a ball of radius 1 at (0, 5) instead of the box
    bool slides;  // moves sideways along the face
  };
  const Case cases[] = {{"box head-on", 0, false, false},
                        {"box at an angle", -30, false, true},
                        {"ball head-on", 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreStartValues();
    world_ = demo::World();
    Build(Flat);
    // The box is a wall from x -8 to 8 whose near face is at z = 4.
    const EntityRef obstacle = c.ball ? demo::AddBall(world_, "ball", 0, 5, 1, 200, 200, 0)
                                      : demo::AddBox(world_, "box", 0, 5, 16, 2, 2, 0, 200, 0, 0);
    AddPlayer(0, 0, c.yaw);

    int box_hits = 0;
    for (int update = 0; update < 80; ++update) {
      Frame(Walk());
      if (!c.ball) {
        ASSERT_LE(Z(), 4 - demo::kPlayerRadiusX + 0.002f) << "in the box at " << update;
      }
      ASSERT_GE(demo::FeetAboveGround(world_), -0.002f);
      box_hits += !ImpactsWith(obstacle).empty();
    }
    EXPECT_GT(box_hits, 10);
    const std::vector<int> hits = ImpactsWith(obstacle);
    ASSERT_FALSE(hits.empty()) << "the last update reported no impact with the obstacle";
    const int i = hits.front();
    EXPECT_EQ(CollisionSurface(player(), i), nullptr);
    EXPECT_EQ(CollisionTriangle(player(), i), 0);
    EXPECT_EQ(EntityCollided(player(), demo::kTypeBox), c.ball ? nullptr : obstacle);
    EXPECT_EQ(EntityCollided(player(), demo::kTypeBall), c.ball ? obstacle : nullptr);
    EXPECT_TRUE(world_.player.on_ground);
    if (c.ball) {
      // Stopped short of the ball, its impact normal pointing back at the player.
      EXPECT_LT(Z(), 5 - 1);
      EXPECT_GT(Z(), 2.5f);
      EXPECT_LT(CollisionNZ(player(), i), -0.5f);
      EXPECT_NEAR(X(), 0, 1e-3f);
    } else {
      EXPECT_NEAR(Z(), 4 - demo::kPlayerRadiusX, 0.01f);
      EXPECT_NEAR(CollisionZ(player(), i), 4, 0.01f);
      EXPECT_NEAR(CollisionNX(player(), i), 0, 0.01f);
      EXPECT_NEAR(CollisionNY(player(), i), 0, 0.01f);
      EXPECT_NEAR(CollisionNZ(player(), i), -1, 0.01f);
      if (c.slides) {
        // Turned right by 30 degrees, the walk goes on along the face towards +x.
        EXPECT_GT(X(), 2);
      } else {
        EXPECT_NEAR(X(), 0, 1e-3f);
      }
    }
  }
}

// Up a gentle slope (1 in 4) the player keeps most of its walking speed over the ground (the
// slide along the slope takes off a little) and its feet on the slope; down it, it keeps its full
// speed and stays on the ground instead of hopping. The mouse turns the walk: a pointer travel of
// 360 pixels to the right turns the player right by 90 degrees, from +z to +x.
TEST_F(CollisionControls, WalkingUpAndDownAGentleSlope) {
  Build(GentleSlope);
  AddPlayer(-10, 0, 0);
  demo::Input turn;
  turn.look_x = 90 / demo::kLookSpeed;
  Frame(turn);
  EXPECT_NEAR(world_.player.yaw, -90, 1e-3f);

  struct Leg {
    const char* name;
    bool forward;
    float min_speed;  // the least part of the walking speed kept over the ground
  };
  const Leg legs[] = {{"up", true, 0.9f}, {"down", false, 1}};
  for (const Leg& leg : legs) {
    SCOPED_TRACE(leg.name);
    const float x_start = X();
    demo::Input input;
    input.forward = leg.forward;
    input.back = !leg.forward;
    for (int update = 0; update < 100; ++update) {
      Frame(input);
      ASSERT_TRUE(world_.player.on_ground) << "left the ground at update " << update;
      ASSERT_GE(demo::FeetAboveGround(world_), -0.002f) << update;
      ASSERT_LT(demo::FeetAboveGround(world_), 0.05f) << update;
      ASSERT_NEAR(Z(), 0, 1e-3f);
    }
    const float travel = std::abs(X() - x_start), full = 100 * demo::kWalkSpeed;
    EXPECT_GE(travel, leg.min_speed * full - 0.01f);
    EXPECT_LE(travel, full + 0.01f);
    EXPECT_EQ(X() > x_start, leg.forward);
    EXPECT_NEAR(Y(), 0.25f * X() + demo::kPlayerRadiusY, 0.05f);
  }
}

// Space on the ground jumps: the player rises by about the jump's height (speed² / 2 gravity),
// comes down and stands again; held, it does nothing in the air. A box overhead ends the rise.
TEST_F(CollisionControls, JumpingRisesAndLandsAgain) {
  Build(Flat);
  // A slab whose underside is 3.5 units above the ground (1.5 over the standing player's head),
  // over x 4 to 8.
  demo::AddBox(world_, "slab", 6, 0, 4, 0.5f, 4, 0, 100, 100, 100);
  const EntityRef slab = world_.boxes.back();
  PositionEntity(slab, 6, 3.75f, 0);
  AddPlayer(0, 0, 0);
  const float ground_y = Y();
  const float height = demo::kJumpSpeed * demo::kJumpSpeed / (2 * demo::kGravity);

  demo::Input jump;
  jump.jump = true;
  float peak = ground_y;
  int landed_at = -1;
  for (int update = 0; update < 80 && landed_at < 0; ++update) {
    Frame(jump);  // held: only the first, on the ground, counts
    peak = std::max(peak, Y());
    if (update > 0 && world_.player.on_ground) landed_at = update;
  }
  EXPECT_NEAR(peak - ground_y, height, 0.2f);
  ASSERT_GT(landed_at, 0) << "never landed";
  EXPECT_NEAR(Y(), ground_y, 0.02f);

  // Under the slab the jump stops at its underside and falls back.
  PositionEntity(player(), 6, ground_y, 0, 1);
  ResetEntity(player());
  float under_peak = Y();
  bool hit_slab = false;
  for (int update = 0; update < 40; ++update) {
    Frame(update == 0 ? jump : demo::Input{});
    under_peak = std::max(under_peak, Y());
    hit_slab = hit_slab || !ImpactsWith(slab).empty();
  }
  EXPECT_TRUE(hit_slab);
  // The head never gets into the slab, and the rise ends well below the free jump's top.
  EXPECT_LE(under_peak + demo::kPlayerRadiusY, 3.5f + 0.002f);
  EXPECT_LT(under_peak, ground_y + height / 2);
  EXPECT_TRUE(world_.player.on_ground);
  EXPECT_NEAR(Y(), ground_y, 0.02f);
}

// Dropped onto a ball, on its top or off to the side of it, the player lands and stands on it:
// on the ground, not sliding off, its body resting on the ball's surface; dropped far down its
// side, it slides off. Two cameras draw every
// frame: the player's own (left half) and one looking across the contact from the side (right
// half). In the side view the column through the contact point shows the player's body right above
// the ball, with no sky between them.
TEST_F(CollisionControls, ThePlayerStandsOnABall) {
  constexpr uint32_t kBackdrop = 0x0000FF;
  constexpr float kRadius = 1.5f, kBallZ = 5;
  const auto is_ball = [](uint32_t p) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return r > g + 60 && r > b + 60;
  };
  Build(Flat);
  const EntityRef ball = demo::AddBall(world_, "ball", 0, kBallZ, kRadius, 220, 40, 40);
  const float ball_y = EntityY(ball, 1);
  AddPlayer(6, 0, 0);
  CameraViewport(world_.player.cam, 0, 0, kWidth / 2, kHeight);
  const CameraRef side = CreateCamera();
  CameraViewport(side, kWidth / 2, 0, kWidth / 2, kHeight);
  CameraClsColor(side, 0, 0, 255);
  CameraZoom(side, 2);
  for (const float dx : {0.0f, 0.5f, -0.8f}) {
    SCOPED_TRACE("landing " + std::to_string(dx) + " to the side of the top");
    PositionEntity(player(), dx, ball_y + kRadius + 4, kBallZ, 1);
    ResetEntity(player());
    world_.player.on_ground = false;
    world_.player.vy = 0;
    PositionEntity(side, dx / 2, ball_y + kRadius, kBallZ - 6);

    // Where it lands it stays: past the landing's own short slide and a few updates of settling,
    // it does not slip down the ball.
    int landed_at = -1;
    float settled_x = 0, settled_y = 0;
    for (int update = 0; update < 90; ++update) {
      Frame({});
      const bool on_ball = !ImpactsWith(ball).empty();
      if (landed_at < 0 && on_ball) landed_at = update;
      if (landed_at < 0) continue;
      ASSERT_TRUE(on_ball) << "left the ball at update " << update;
      ASSERT_TRUE(world_.player.on_ground) << "not standing at update " << update;
      if (update == landed_at + 5) {
        settled_x = X();
        settled_y = Y();
        EXPECT_NEAR(settled_x, dx, 0.05f);
      } else if (update > landed_at + 5) {
        ASSERT_NEAR(X(), settled_x, 1e-4f) << "slid down the ball at update " << update;
        ASSERT_NEAR(Y(), settled_y, 1e-4f) << "slid down the ball at update " << update;
      }
    }
    ASSERT_GE(landed_at, 0) << "never landed on the ball";
    ASSERT_LT(landed_at, 80);
    EXPECT_NEAR(Z(), kBallZ, 1e-3f);

    // One more frame, its pixels read before the text goes over them.
    demo::Step(world_, {});
    const std::vector<int> hits = ImpactsWith(ball);
    ASSERT_FALSE(hits.empty());
    const int i = hits.back();
    const float cx = CollisionX(player(), i), cy = CollisionY(player(), i),
                cz = CollisionZ(player(), i);
    // The contact lies on the ball and on the player's ellipsoid alike.
    EXPECT_NEAR(std::sqrt(cx * cx + (cy - ball_y) * (cy - ball_y) + (cz - kBallZ) * (cz - kBallZ)),
                kRadius, 1e-3f);
    const float ex = (cx - X()) / demo::kPlayerRadiusX, ey = (cy - Y()) / demo::kPlayerRadiusY,
                ez = (cz - Z()) / demo::kPlayerRadiusX;
    EXPECT_NEAR(ex * ex + ey * ey + ez * ez, 1, 0.01f);

    RenderWorld();
    CameraProject(side, cx, cy, cz);
    const int column = kWidth / 2 + static_cast<int>(ProjectedX());
    const int row = static_cast<int>(ProjectedY());
    ASSERT_GT(column, kWidth / 2 + 4);
    ASSERT_LT(column, kWidth - 4);
    ASSERT_GT(row, 12);
    ASSERT_LT(row, kHeight - 12);
    // Down the column: the body above the contact, the ball below it, at most a pixel of backdrop
    // between the two where the drawn outlines (facets, not true curves) part.
    int last_body = -1, first_ball = -1, backdrop = 0;
    for (int y = row - 12; y <= row + 12; ++y) {
      const uint32_t p = Pixel(column, y);

      if (is_ball(p)) {
        if (first_ball < 0) first_ball = y;
      } else if (p == kBackdrop) {
        backdrop += first_ball < 0 && last_body >= 0;
      } else if (first_ball < 0) {
        last_body = y;
      }
    }
    EXPECT_GE(last_body, row - 3) << "no body just above the contact";
    EXPECT_GE(first_ball, row - 3) << "no ball just below the contact";
    EXPECT_LE(first_ball, row + 3) << "no ball just below the contact";
    EXPECT_LE(backdrop, 1) << "a gap between the player and the ball";
    // The player's own view shows the ball it stands on under its body.
    int ball_seen = 0;
    for (int y = kHeight / 2; y < kHeight; ++y) {
      for (int x = 0; x < kWidth / 2; ++x) ball_seen += is_ball(Pixel(x, y));
    }
    EXPECT_GT(ball_seen, 200);
    for (const std::string& line : demo::ImpactLines(player())) Text(0, 0, line);
    platform::Flip(false);
  }

  // Landing far down the ball's side, where it is steeper than ground, the player slides off it
  // onto the terrain.
  PositionEntity(player(), 1.8f, ball_y + kRadius + 4, kBallZ, 1);
  ResetEntity(player());
  world_.player.on_ground = false;
  bool touched_ball = false;
  for (int update = 0; update < 120; ++update) {
    Frame({});
    touched_ball = touched_ball || !ImpactsWith(ball).empty();
  }
  EXPECT_TRUE(touched_ball);
  EXPECT_TRUE(world_.player.on_ground);
  EXPECT_GT(X(), 1.8f);
  EXPECT_LT(demo::FeetAboveGround(world_), 0.05f);
}

// The keys and the pointer as the demo reads them: the pointer's travel since the last frame (none
// in the first, wherever the pointer was), after which the pointer is back at the centre, which is
// no travel; R puts the player back at its start.
TEST_F(CollisionControls, InputFromTheKeysAndThePointer) {
  Build(Flat);
  AddPlayer(1, 2, 0);
  platform::InjectMouse(kWidth / 2 + 40, kHeight / 2 - 20);
  platform::InjectKey('W', true);
  platform::InjectKey('D', true);
  const demo::Input first = demo::ReadInput(kWidth, kHeight);
  EXPECT_EQ(first.look_x, 0);
  EXPECT_EQ(first.look_y, 0);
  EXPECT_TRUE(first.forward && first.right);
  EXPECT_FALSE(first.back || first.left || first.jump || first.restart || first.quit);
  EXPECT_EQ(platform::MouseX(), kWidth / 2);
  EXPECT_EQ(platform::MouseY(), kHeight / 2);
  platform::InjectMouse(kWidth / 2 + 40, kHeight / 2 - 20);
  const demo::Input moved = demo::ReadInput(kWidth, kHeight);
  EXPECT_EQ(moved.look_x, 40);
  EXPECT_EQ(moved.look_y, -20);
  EXPECT_EQ(platform::MouseX(), kWidth / 2);
  EXPECT_EQ(platform::MouseY(), kHeight / 2);
  const demo::Input still = demo::ReadInput(kWidth, kHeight);
  EXPECT_EQ(still.look_x, 0);
  EXPECT_EQ(still.look_y, 0);
  // The travel between two frames adds up, out and back again included.
  platform::InjectMouse(0, kHeight);
  platform::InjectMouse(kWidth / 2 - 15, kHeight / 2 + 5);
  const demo::Input wandered = demo::ReadInput(kWidth, kHeight);
  EXPECT_EQ(wandered.look_x, -15);
  EXPECT_EQ(wandered.look_y, 5);

  for (int update = 0; update < 20; ++update) Frame(demo::ReadInput(kWidth, kHeight));
  EXPECT_GT(std::hypot(X() - 1, Z() - 2), 1);
  platform::InjectKey('W', false);
  platform::InjectKey('D', false);
  platform::InjectKey('R', true);
  platform::InjectKey('R', false);
  Frame(demo::ReadInput(kWidth, kHeight));
  EXPECT_NEAR(X(), 1, 1e-3f);
  EXPECT_NEAR(Z(), 2, 1e-3f);
  EXPECT_GE(demo::FeetAboveGround(world_), -0.002f);
  EXPECT_LT(demo::FeetAboveGround(world_), 0.05f);
}

// Mouse-look as the program runs it, with the pointer's motion coming from the window system:
// the travel pumped by one frame's Flip turns the player and tilts the view in the next frame, by
// the look speed per pixel; the recentring that follows turns nothing, so the view holds once the
// pointer rests. Turned 120 degrees right, the box that was ahead leaves the picture.
TEST_F(CollisionControls, MouseLookTurnsByThePointersTravelBetweenFrames) {
  Build(Flat);
  demo::AddBox(world_, "marker", 3, 8, 2, 3, 2, 0, 230, 40, 40);
  EntityFX(world_.boxes.back(), 1);  // full-bright: its own red from every side
  AddPlayer(0, 0, 0);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  const int cx = kWidth / 2, cy = kHeight / 2;
  auto push_motion = [&](int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window);
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  // The marker's pixels in the view as it stands (drawn again: Flip left the back buffer
  // undefined).
  auto red_pixels = [] {
    RenderWorld();
    const auto picture = platform::GrabBackBuffer();
    int red = 0;
    for (int y = 0; y < picture->height(); ++y) {
      const uint8_t* rgba = picture->Row(y);
      for (int x = 0; x < picture->width(); ++x, rgba += 4) {
        red += rgba[0] > rgba[1] + 60 && rgba[0] > rgba[2] + 60;
      }
    }
    return red;
  };
  // Where the program starts: the pointer at the centre, the window's opening events taken in.
  platform::MoveMouse(cx, cy);
  for (int i = 0; i < 3; ++i) platform::Flip(false);
  const float yaw = world_.player.yaw, pitch = world_.player.pitch;
  Frame(demo::ReadInput(kWidth, kHeight));
  EXPECT_FLOAT_EQ(world_.player.yaw, yaw);
  EXPECT_FLOAT_EQ(world_.player.pitch, pitch);
  Frame(demo::ReadInput(kWidth, kHeight));
  const int red_ahead = red_pixels();
  EXPECT_GT(red_ahead, 100) << "the marker box is in view ahead";

  // Six frames in which the mouse moves 80 pixels to the right, in two events, and 8 down in the
  // first: the motion comes while the frame is drawn, after the pointer was put back, and the
  // frame's Flip takes it in; the next frame turns by it. (The window system reports the pointer
  // arriving at the centre before any later motion; events pushed into the queue would jump
  // ahead of that report, so it is taken in first.)
  for (int frame = 0; frame < 6; ++frame) {
    const demo::Input input = demo::ReadInput(kWidth, kHeight);
    EXPECT_EQ(input.look_x, frame == 0 ? 0 : 80) << frame;
    platform::PollEvents();
    push_motion(cx + 40, cy + (frame == 0 ? 3 : 0));
    push_motion(cx + 80, cy + (frame == 0 ? 8 : 0));
    Frame(input);
    EXPECT_NEAR(world_.player.yaw, yaw - frame * 80 * demo::kLookSpeed, 1e-4f) << frame;
  }
  Frame(demo::ReadInput(kWidth, kHeight));
  const float turned = yaw - 480 * demo::kLookSpeed, tilted = pitch + 8 * demo::kLookSpeed;
  EXPECT_NEAR(world_.player.yaw, turned, 1e-4f);
  EXPECT_NEAR(world_.player.pitch, tilted, 1e-4f);
  EXPECT_NEAR(EntityYaw(player(), 1), turned, 1e-3f);
  EXPECT_NEAR(EntityPitch(world_.player.rig, 1), tilted, 1e-3f);
  EXPECT_EQ(platform::MouseX(), cx);
  EXPECT_EQ(platform::MouseY(), cy);
  EXPECT_LT(red_pixels(), red_ahead / 10) << "the view did not turn away from the marker";

  for (int i = 0; i < 5; ++i) Frame(demo::ReadInput(kWidth, kHeight));
  EXPECT_NEAR(world_.player.yaw, turned, 1e-4f) << "the recentring turned the player";
  EXPECT_NEAR(world_.player.pitch, tilted, 1e-4f);
}

}  // namespace
