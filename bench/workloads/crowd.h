// The crowd workloads, shared by Tessel's program (tessel_crowd) and the peer's (peer_crowd) so
// that both place, turn and colour every entity from the same numbers: bench/compare.sh --crowd.
//
// All four draw at 640 x 360 unlit on black, seen by one camera at the origin looking along +z
// (90 degrees across, near 1, far 1000). Frame f = 0, 1, 2 ...; entity i = 0 ... N-1.
//   a  cubes:      10,000 copies of one 2 x 2 x 2 white cube on the 100 x 100 grid, bobbing in z
//                  and turned every frame.
//   b  particles:  10,000 camera-facing 2 x 2 squares textured with dot.png, additive, bobbing
//                  in y.
//   c  states:     1,000 separate cubes on the 40 x 25 grid, each with its own texture
//                  (tex_NNNN.png) and its own colour, moved and turned as in a.
//   d  hierarchy:  1,000 chains of 10 cubes on the 40 x 25 grid; each child 1.5 units along its
//                  parent's x axis and scaled 0.8; only the roots move and turn (as in a).
// Angles are degrees in the left-handed frame both engines share (x right, y up, +z forward):
// pitch about x, yaw about y, applied yaw first.
//
// Plain C++17, so the peer's program includes it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace workload::crowd {

inline constexpr int kWidth = 640, kHeight = 360;
inline constexpr float kNear = 1.0f, kFar = 1000.0f;
inline constexpr int kGridCount = 10000;  // a and b
inline constexpr int kStateCount = 1000;  // c, and the chains of d
inline constexpr int kChainLength = 10;
inline constexpr float kChainStep = 1.5f, kChainScale = 0.8f;
inline constexpr int kDotSide = 32, kTextureSide = 16;
inline constexpr int kWarmUpFrames = 10;
inline constexpr int kDefaultFrames = 300;

// The vertical field of view, in radians, of a 90-degree horizontal view on a width x height
// window.
inline float VerticalFov(int width, int height) {
  return 2.0f * std::atan(static_cast<float>(height) / static_cast<float>(width));
}

struct Place {
  float x, y, z;
};

// Entity i of a and b: 100 x 100, 4 units apart, at z 300.
inline Place GridPlace(int i) {
  return {(static_cast<float>(i % 100) - 49.5f) * 4.0f,
          (static_cast<float>(i / 100) - 49.5f) * 4.0f, 300.0f};
}

// Entity (or chain) i of c and d: 40 x 25, 8 units apart, at z 300.
inline Place StatePlace(int i) {
  return {(static_cast<float>(i % 40) - 19.5f) * 8.0f, (static_cast<float>(i / 40) - 12.0f) * 8.0f,
          300.0f};
}

// The bob of entity i at frame f: added to z in a, c and d, to y in b.
inline float Bob(int frame, int i) {
  return 2.0f * std::sin(0.05f * static_cast<float>(frame) + static_cast<float>(i));
}

// The turn of entity i at frame f.
inline float Yaw(int frame, int i) { return static_cast<float>((frame + i) % 360); }
inline float Pitch(int frame, int i) { return 0.5f * Yaw(frame, i); }

// Where entity i of a workload stands at a frame, and how it is turned: sprites (b) bob in y and
// are not turned; the others bob in z and turn.
struct Pose {
  float x, y, z, pitch, yaw;
  bool turned;
};
inline Pose PoseAt(char workload, const Place& p, int frame, int i) {
  const float bob = Bob(frame, i);
  if (workload == 'b') return {p.x, p.y + bob, p.z, 0.0f, 0.0f, false};
  return {p.x, p.y, p.z + bob, Pitch(frame, i), Yaw(frame, i), true};
}

struct Colour {
  uint8_t r, g, b;
};

// The solid colour of texture i of c, and the entity colour cube i multiplies it by.
inline Colour TextureColour(int i) {
  return {static_cast<uint8_t>(64 + (i * 53) % 192), static_cast<uint8_t>(64 + (i * 97) % 192),
          static_cast<uint8_t>(64 + (i * 31) % 192)};
}
inline Colour EntityColour(int i) {
  return {static_cast<uint8_t>(128 + (i * 7) % 128), static_cast<uint8_t>(128 + (i * 11) % 128),
          static_cast<uint8_t>(128 + (i * 5) % 128)};
}

// The dot of b: white, its alpha 1 at the centre falling smoothly to 0 at the edge of the circle.
inline uint8_t DotAlpha(int x, int y) {
  const float half = kDotSide / 2.0f;
  const float dx = (static_cast<float>(x) + 0.5f - half) / half;
  const float dy = (static_cast<float>(y) + 0.5f - half) / half;
  const float r = std::sqrt(dx * dx + dy * dy);
  const float a = r >= 1.0f ? 0.0f : 1.0f - r * r;
  return static_cast<uint8_t>(std::lround(255.0f * a));
}

inline std::string DotFile(const std::string& dir) { return dir + "/dot.png"; }
inline std::string TextureFile(const std::string& dir, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/tex_%04d.png", i);
  return dir + name;
}

// The figure and check lines both programs print.
inline void PrintCheck(char workload, int entities, long long triangles, int triangles_each) {
  std::printf("check %c: %d entities, drawn in the last frame %lld triangles = %.1f entities\n",
              workload, entities, triangles, static_cast<double>(triangles) / triangles_each);
}

// A run's options, read from argv[first] on: --frames N, --size WxH, --screenshot FILE. False on
// anything else (the program then prints its usage).
struct RunOptions {
  int frames = kDefaultFrames, width = kWidth, height = kHeight;
  std::string screenshot;
};
inline bool ReadRunOptions(int argc, char** argv, int first, RunOptions& options) {
  for (int i = first; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--frames") {
      options.frames = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
          options.width <= 0 || options.height <= 0)
        return false;
    } else if (option == "--screenshot") {
      options.screenshot = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace workload::crowd
