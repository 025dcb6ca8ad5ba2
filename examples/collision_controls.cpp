#include "examples/collision_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel::collision_demo {
namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Virtual-key codes of the walking keys.
// A player whose feet are this far below the ground fell through it.
constexpr float kFellThrough = 20;

constexpr int kKeyW = 'W', kKeyA = 'A', kKeyS = 'S', kKeyD = 'D', kKeyR = 'R', kKeyI = 'I';

// The lowest ground under a w x d footprint turned by yaw degrees around (x, z): its corners,
// edge midpoints and centre.
float LowestGround(const Terrain& terrain, float x, float z, float w, float d, float yaw) {
  const double c = std::cos(yaw * kDegToRad), s = std::sin(yaw * kDegToRad);
  float lowest = terrain.HeightAt(x, z);
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      const double lx = i * w / 2.0, lz = j * d / 2.0;
      // A positive yaw turns left: +z toward -x.
      const float gx = static_cast<float>(x + lx * c - lz * s);
      const float gz = static_cast<float>(z + lx * s + lz * c);
      lowest = std::min(lowest, terrain.HeightAt(gx, gz));
    }
  }
  return lowest;
}

}  // namespace

float RollingHills(float x, float z) {
  return static_cast<float>(1.4 * std::sin(x * 0.18) * std::cos(z * 0.15) +
                            0.9 * std::sin(0.06 * x + 0.08 * z + 1.0));
}

float Terrain::HeightAt(float x, float z) const {
  if (cells <= 0) return 0;
  const float half = HalfExtent();
  const float gx = std::clamp((x + half) / cell_size, 0.0f, static_cast<float>(cells));
  const float gz = std::clamp((z + half) / cell_size, 0.0f, static_cast<float>(cells));
  const int i = std::min(static_cast<int>(gx), cells - 1);
  const int j = std::min(static_cast<int>(gz), cells - 1);
  const float u = gx - i, w = gz - j;
  const int row = cells + 1;
  const float h00 = heights[j * row + i], h10 = heights[j * row + i + 1];
  const float h01 = heights[(j + 1) * row + i], h11 = heights[(j + 1) * row + i + 1];
  // Each cell is split along its diagonal from (i, j) to (i + 1, j + 1), as CreateTerrain
  // builds it.
  if (w >= u) return h00 + (h11 - h01) * u + (h01 - h00) * w;
  return h00 + (h10 - h00) * u + (h11 - h10) * w;
}

Terrain CreateTerrain(int cells, float cell_size, HeightFunction height) {
  Terrain terrain;
  terrain.cells = cells;
  terrain.cell_size = cell_size;
  const int row = cells + 1;
  const float half = terrain.HalfExtent();
  auto corner_x = [&](int i) { return -half + i * cell_size; };
  terrain.heights.resize(static_cast<size_t>(row) * row);
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i)
      terrain.heights[j * row + i] = height(corner_x(i), corner_x(j));
  }

  terrain.mesh = CreateMesh();
  const SurfaceRef light = CreateSurface(terrain.mesh, CreateBrush(112, 170, 84));
  const SurfaceRef dark = CreateSurface(terrain.mesh, CreateBrush(84, 140, 66));
  // A corner's normal from the slope of the heights around it, so the light changes smoothly
  // across the cells of both surfaces.
  auto add_corner = [&](const SurfaceRef& surf, int i, int j) {
    const float x = corner_x(i), z = corner_x(j);
    const float y = terrain.heights[j * row + i];
    const int v = AddVertex(surf, x, y, z, x / 4, z / 4);
    const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, cells);
    const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, cells);
    const float dx =
        (terrain.heights[j * row + i1] - terrain.heights[j * row + i0]) / ((i1 - i0) * cell_size);
    const float dz =
        (terrain.heights[j1 * row + i] - terrain.heights[j0 * row + i]) / ((j1 - j0) * cell_size);
    const float length = static_cast<float>(std::sqrt(double{dx} * dx + 1.0 + double{dz} * dz));
    VertexNormal(surf, v, -dx / length, 1 / length, -dz / length);
    return v;
  };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Squares of 4 x 4 cells alternate between the two surfaces.
      const SurfaceRef& surf = ((i / 4 + j / 4) % 2) ? dark : light;
      const int v00 = add_corner(surf, i, j), v10 = add_corner(surf, i + 1, j);
      const int v01 = add_corner(surf, i, j + 1), v11 = add_corner(surf, i + 1, j + 1);
      // Clockwise seen from above: both triangles face up.
      AddTriangle(surf, v00, v01, v11);
      AddTriangle(surf, v00, v11, v10);
    }
  }
  NameEntity(terrain.mesh, "terrain");
  EntityType(terrain.mesh, kTypeTerrain);
  return terrain;
}

void SetCollisionRules() {
  Collisions(kTypePlayer, kTypeTerrain, 2, 3);
  Collisions(kTypePlayer, kTypeBox, 3, 2);
  Collisions(kTypePlayer, kTypeBall, 1, 2);
}

EntityRef AddBox(World& world, const std::string& name, float x, float z, float w, float h, float d,
                 float yaw, int red, int green, int blue) {
  const MeshRef box = CreateCube();
  ScaleEntity(box, w / 2, h / 2, d / 2);
  // The collision box turns with the entity but is not scaled by it, so it is given the size.
  EntityBox(box, -w / 2, -h / 2, -d / 2, w, h, d);
  const float ground = LowestGround(world.terrain, x, z, w, d, yaw);
  PositionEntity(box, x, ground + h / 2, z);
  RotateEntity(box, 0, yaw, 0);
  EntityColor(box, static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
  EntityShininess(box, 0.3f);
  NameEntity(box, name);
  EntityType(box, kTypeBox);
  world.boxes.push_back(box);
  return box;
}

EntityRef AddBall(World& world, const std::string& name, float x, float z, float radius, int red,
                  int green, int blue) {
  const MeshRef ball = CreateSphere(16);
  ScaleEntity(ball, radius, radius, radius);
  EntityRadius(ball, radius);
  // Sunk a little, so it does not stand on a point of a slope.
  PositionEntity(ball, x, LowestGround(world.terrain, x, z, radius, radius, 0) + radius * 0.85f, z);
  EntityColor(ball, static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
  EntityShininess(ball, 0.5f);
  NameEntity(ball, name);
  EntityType(ball, kTypeBall);
  world.balls.push_back(ball);
  return ball;
}

void CreatePlayer(World& world, float x, float z, float yaw, int width, int height) {
  Player& p = world.player;
  p.pivot = CreatePivot();
  NameEntity(p.pivot, "player");
  p.body = CreateSphere(12, p.pivot);
  ScaleEntity(p.body, kPlayerRadiusX, kPlayerRadiusY, kPlayerRadiusX);
  EntityColor(p.body, 235, 235, 245);
  // A dark visor shows which way the player faces.
  const MeshRef visor = CreateCube(p.pivot);
  ScaleEntity(visor, 0.3f, 0.1f, 0.1f);
  PositionEntity(visor, 0, 0.55f, 0.42f);
  EntityColor(visor, 40, 40, 60);

  p.rig = CreatePivot(p.pivot);
  PositionEntity(p.rig, 0, 0.6f, 0);
  p.cam = CreateCamera(p.rig);
  PositionEntity(p.cam, 0, 0, -6);
  CameraViewport(p.cam, 0, 0, width, height);
  CameraRange(p.cam, 0.1f, 300);
  CameraClsColor(p.cam, kSkyRed, kSkyGreen, kSkyBlue);
  CameraFogMode(p.cam, 1);
  CameraFogColor(p.cam, kSkyRed, kSkyGreen, kSkyBlue);
  CameraFogRange(p.cam, 30, 90);

  EntityRadius(p.pivot, kPlayerRadiusX, kPlayerRadiusY);
  EntityType(p.pivot, kTypePlayer);
  p.start_x = x;
  p.start_z = z;
  p.yaw = yaw;
  RotateEntity(p.pivot, 0, p.yaw, 0);
  RotateEntity(p.rig, p.pitch, 0, 0);
  PlacePlayer(world, x, z);
}

void PlacePlayer(World& world, float x, float z) {
  Player& p = world.player;
  PositionEntity(p.pivot, x, world.terrain.HeightAt(x, z) + kPlayerRadiusY + 0.01f, z, 1);
  // A move, not a walk: the next sweep starts here.
  ResetEntity(p.pivot);
  p.vy = 0;
  p.on_ground = true;
}

World CreateDemoWorld(int width, int height) {
  World world;
  SetCollisionRules();
  AmbientLight(105, 105, 115);
  world.light = CreateLight(1);
  RotateEntity(world.light, 50, -35, 0);
  LightColor(world.light, 255, 245, 230);

  world.terrain = CreateTerrain(64, 1, RollingHills);
  AddBox(world, "red box", -3, 3, 3, 2, 2, 20, 205, 60, 50);
  AddBox(world, "blue tower", 4.5f, 7, 2, 5, 2, -10, 60, 90, 210);
  AddBox(world, "crate", -8, 12, 2, 1.2f, 2, 45, 180, 130, 70);
  AddBox(world, "long wall", 10, -8, 1, 1.6f, 9, 0, 150, 150, 160);
  AddBall(world, "yellow ball", 1, 10, 1.5f, 235, 200, 40);
  AddBall(world, "purple ball", -6, -3, 1.2f, 150, 70, 190);
  AddBall(world, "orange ball", 11.5f, 23.2f, 2, 240, 130, 40);
  CreatePlayer(world, -2.5f, -6, 0, width, height);
  return world;
}

Input ReadInput(int width, int height) {
  namespace p = platform;
  Input in;
  // The pointer's travel since the last frame. Putting it back at the centre keeps it off the
  // window's edges, where it would stop, and is no travel itself.
  in.look_x = static_cast<float>(p::MouseXSpeed());
  in.look_y = static_cast<float>(p::MouseYSpeed());
  p::MoveMouse(width / 2, height / 2);
  in.forward = p::KeyDown(kKeyW) != 0;
  in.back = p::KeyDown(kKeyS) != 0;
  in.left = p::KeyDown(kKeyA) != 0;
  in.right = p::KeyDown(kKeyD) != 0;
  in.jump = p::KeyDown(p::kVkSpace) != 0;
  in.restart = p::KeyHit(kKeyR) > 0;
  in.quit = p::KeyHit(p::kVkEscape) > 0;
  in.toggle_inspector = p::KeyHit(kKeyI) % 2 == 1;
  return in;
}

Input ScriptedInput(int update, int updates) {
  Input in;
  in.forward = true;
  // A turn of 60 degrees to the right at the end of every 240 updates, over 30 updates.
  if (update % 240 >= 210) in.look_x = 8;
  in.jump = update % 200 == 100 && update < updates - 60;
  return in;
}

void MovePlayer(World& world, const Input& input) {
  Player& p = world.player;
  if (input.restart) PlacePlayer(world, p.start_x, p.start_z);
  // Pointer to the right turns right (a negative yaw), pointer down looks down.
  p.yaw -= input.look_x * kLookSpeed;
  p.yaw = std::remainder(p.yaw, 360.0f);
  p.pitch = std::clamp(p.pitch + input.look_y * kLookSpeed, kMinPitch, kMaxPitch);
  RotateEntity(p.pivot, 0, p.yaw, 0);
  RotateEntity(p.rig, p.pitch, 0, 0);

  float dx = 0, dz = 0;
  const float side = static_cast<float>(input.right) - static_cast<float>(input.left);
  const float ahead = static_cast<float>(input.forward) - static_cast<float>(input.back);
  if (side != 0 || ahead != 0) {
    const float scale = kWalkSpeed / std::sqrt(side * side + ahead * ahead);
    const TVector walk = TFormVector(side * scale, 0, ahead * scale, p.pivot, nullptr);
    dx = walk.x;
    dz = walk.z;
  }
  const float limit = world.terrain.HalfExtent() - kEdgeMargin;
  const float x = EntityX(p.pivot, 1), z = EntityZ(p.pivot, 1);
  dx = std::clamp(x + dx, -limit, limit) - x;
  dz = std::clamp(z + dz, -limit, limit) - z;

  if (p.on_ground && !input.jump) {
    p.vy = p.press_y * kStickSpeed;
    dx += p.press_x * kStickSpeed;
    dz += p.press_z * kStickSpeed;
  } else if (p.on_ground) {
    p.vy = kJumpSpeed;
  } else {
    p.vy = std::max(p.vy - kGravity, -kMaxFallSpeed);
  }
  TranslateEntity(p.pivot, dx, p.vy, dz, 1);
}

void ReadImpacts(World& world) {
  Player& p = world.player;
  p.on_ground = false;
  p.press_x = p.press_z = 0;
  p.press_y = -1;
  for (int i = 1; i <= CountCollisions(p.pivot); ++i) {
    const float ny = CollisionNY(p.pivot, i);
    if (ny > 0.5f) {
      p.on_ground = true;
      // Pressed straight down onto a ball, the slide along it would carry the player down its
      // side; pressed toward the point it touches, the slide has nothing left to carry.
      if (GetEntityType(CollisionEntity(p.pivot, i)) == kTypeBall) {
        const float tx = CollisionX(p.pivot, i) - EntityX(p.pivot, 1);
        const float ty = CollisionY(p.pivot, i) - EntityY(p.pivot, 1);
        const float tz = CollisionZ(p.pivot, i) - EntityZ(p.pivot, 1);
        const float length = std::sqrt(tx * tx + ty * ty + tz * tz);
        if (length > 0) {
          p.press_x = tx / length;
          p.press_y = ty / length;
          p.press_z = tz / length;
        }
      }
    }
    // A ceiling ends the rise of a jump.
    if (ny < -0.5f && p.vy > 0) p.vy = 0;
  }
  if (FeetAboveGround(world) < -kFellThrough) {
    ++p.respawns;
    PlacePlayer(world, p.start_x, p.start_z);
  }
}

void Step(World& world, const Input& input) {
  MovePlayer(world, input);
  UpdateWorld();
  ReadImpacts(world);
}

float FeetAboveGround(const World& world) {
  const EntityRef& pivot = world.player.pivot;
  return EntityY(pivot, 1) - kPlayerRadiusY -
         world.terrain.HeightAt(EntityX(pivot, 1), EntityZ(pivot, 1));
}

std::vector<std::string> ImpactLines(const EntityRef& ent) {
  std::vector<std::string> lines;
  char line[256];
  const int count = CountCollisions(ent);
  std::snprintf(line, sizeof line, "impacts %d", count);
  lines.push_back(line);
  for (int i = 1; i <= count; ++i) {
    const EntityRef hit = CollisionEntity(ent, i);
    std::string name = hit ? EntityName(hit) : "";
    if (name.empty()) name = hit ? EntityClass(hit) : "?";
    std::snprintf(line, sizeof line,
                  "  %-12s point (%7.2f, %6.2f, %7.2f)  normal (%5.2f, %5.2f, %5.2f)", name.c_str(),
                  CollisionX(ent, i), CollisionY(ent, i), CollisionZ(ent, i), CollisionNX(ent, i),
                  CollisionNY(ent, i), CollisionNZ(ent, i));
    lines.push_back(line);
  }
  return lines;
}

std::string StatusLine(const World& world) {
  const EntityRef& pivot = world.player.pivot;
  const float x = EntityX(pivot, 1), y = EntityY(pivot, 1), z = EntityZ(pivot, 1);
  char line[160];
  std::snprintf(line, sizeof line, "position (%.2f, %.2f, %.2f)  ground %.2f  %s", x, y, z,
                world.terrain.HeightAt(x, z),
                world.player.on_ground ? "on the ground" : "in the air");
  return line;
}

}  // namespace tessel::collision_demo
