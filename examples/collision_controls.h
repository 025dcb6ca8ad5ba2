// The collision demo's world and controls: a generated terrain, box and ball obstacles standing on
// it, and an ellipsoid player who walks over it under gravity. Apart from the program's main() so
// its tests can build small worlds and drive the player with scripted input.
//
// The player is a pivot swept as an upright ellipsoid. Against the terrain (polygons) it slides
// with its horizontal travel limited, so it stands on a slope instead of sliding down it and walks
// up a slope at its walking speed; against the obstacles (boxes and spheres) it slides. Every
// update moves the pivot by the walk and the vertical speed, lets UpdateWorld resolve the path,
// and reads back the impacts: an impact whose normal points up is ground under the player. On the
// ground it is pressed onto it every update: straight down, or, standing on a ball, toward the
// point where it touches the ball, which a slide cannot turn into a slip down the ball's side, so
// it stands on a ball where the ball is no steeper than ground and slides off it beyond.
//
// Controls: the mouse looks around (the pointer goes back to the window's centre every frame),
// W/A/S/D walk, space jumps, R puts the player back at the start, Escape quits.
#pragma once

#include <tessel.h>

#include <string>
#include <vector>

namespace tessel::collision_demo {

// Collision types.
inline constexpr int kTypePlayer = 1, kTypeTerrain = 2, kTypeBox = 3, kTypeBall = 4;

// The player's ellipsoid: half as wide as it is tall.
inline constexpr float kPlayerRadiusX = 0.5f, kPlayerRadiusY = 1.0f;
// Per update: the walking speed, gravity, the speed of a jump and the fastest fall.
inline constexpr float kWalkSpeed = 0.12f, kGravity = 0.015f, kJumpSpeed = 0.3f,
                       kMaxFallSpeed = 1.0f;
// While on the ground the player is pushed down this much per update, more than a walk down the
// steepest slope it can climb drops, so it keeps touching the ground instead of hopping.
inline constexpr float kStickSpeed = 0.1f;
// The player does not walk closer than this to the edge of the terrain.
inline constexpr float kEdgeMargin = 1;
// Mouse-look degrees per pixel of pointer travel; the pitch range of the view.
inline constexpr float kLookSpeed = 0.25f, kMinPitch = -40, kMaxPitch = 70;

// The sky: the cameras' clear colour.
inline constexpr int kSkyRed = 140, kSkyGreen = 185, kSkyBlue = 230;

inline constexpr const char* kHelpLine =
    "mouse look  W/A/S/D walk  space jump  R back to start  I inspector  Esc quit";

// Height of the ground at (x, z), public frame.
using HeightFunction = float (*)(float x, float z);

// The demo's landscape: rolling hills whose slopes stay gentle enough to walk on.
float RollingHills(float x, float z);

// A square grid of cells x cells, each cell_size wide, centred on the origin, as one mesh of two
// checkered surfaces with normals taken from the height function. Every cell has its own four
// vertices, so each surface stays well below the 65,536 vertices a collision mesh can address.
struct Terrain {
  MeshRef mesh;
  int cells = 0;
  float cell_size = 1;
  std::vector<float> heights;  // (cells + 1)² corner heights, row by row along x, rows along z

  float HalfExtent() const { return cells * cell_size / 2; }
  // The height of the terrain's triangles at (x, z), the nearest edge point's outside the grid.
  float HeightAt(float x, float z) const;
};
Terrain CreateTerrain(int cells, float cell_size, HeightFunction height);

// The player: a pivot (the swept entity) with a body to see and a camera rig to look through.
struct Player {
  EntityRef pivot;
  MeshRef body;   // an ellipsoid of the player's radii, a child of the pivot
  EntityRef rig;  // at eye height, pitched by the mouse; the camera sits behind it
  CameraRef cam;
  float start_x = 0, start_z = 0;
  float yaw = 0, pitch = 15;
  float vy = 0;            // vertical speed, units per update
  bool on_ground = false;  // an impact of the last update pointed up
  // Unit direction it is pressed in while on the ground: down, or toward where it touches a ball.
  float press_x = 0, press_y = -1, press_z = 0;
  int respawns = 0;        // times it was found far below the ground and put back at the start
};

// The whole demo world.
struct World {
  Terrain terrain;
  std::vector<EntityRef> boxes, balls;
  Player player;
  LightRef light;
};

// The collision rules of the demo: player against terrain (polygons, slide with horizontal limit),
// against boxes (box, slide) and against balls (sphere, slide).
void SetCollisionRules();

// A box of size w x h x d turned by yaw, standing on the terrain at (x, z) (sunk into it as far
// as the ground under its footprint falls), coloured and named; swept against as a box.
EntityRef AddBox(World& world, const std::string& name, float x, float z, float w, float h, float d,
                 float yaw, int red, int green, int blue);
// A ball of that radius resting on the terrain at (x, z); swept against as a sphere.
EntityRef AddBall(World& world, const std::string& name, float x, float z, float radius, int red,
                  int green, int blue);

// The player standing on the terrain at (x, z), facing along +z turned by yaw degrees, with its
// camera over the window (width x height); collision type and radii set.
void CreatePlayer(World& world, float x, float z, float yaw, int width, int height);

// Puts the player at (x, z), feet on the ground, without a sweep from where it was.
void PlacePlayer(World& world, float x, float z);

// The demo's world: rolling hills, four boxes, three balls, the player, lights and the rules.
World CreateDemoWorld(int width, int height);

// One update's input.
struct Input {
  float look_x = 0, look_y = 0;  // pointer travel in pixels (right, down)
  bool forward = false, back = false, left = false, right = false, jump = false, restart = false;
  bool quit = false;
  bool toggle_inspector = false;  // I: the debug inspector's next view
};

// The keys and the pointer's travel since the last frame (none in the first after the window
// opened); the pointer goes back to the window's centre.
Input ReadInput(int width, int height);

// The bench's walk: always forward, now and then a turn and a jump; no jump in the last 60
// updates, so the walk ends on the ground.
Input ScriptedInput(int update, int updates);

// Turns the view and moves the player by the walk and the vertical speed (the sweep follows in
// UpdateWorld).
void MovePlayer(World& world, const Input& input);
// After UpdateWorld: the player's impacts say whether it stands on the ground or hit a ceiling.
// A player found far below the terrain (it fell through) goes back to the start and is counted.
void ReadImpacts(World& world);
// MovePlayer, UpdateWorld, ReadImpacts.
void Step(World& world, const Input& input);

// Height of the player's lowest point over the terrain under its centre.
float FeetAboveGround(const World& world);

// "impacts N", then one line per impact of the last update: entity name, point, normal.
std::vector<std::string> ImpactLines(const EntityRef& ent);
// "position (x, y, z)  ground G  on the ground|in the air".
std::string StatusLine(const World& world);

}  // namespace tessel::collision_demo
