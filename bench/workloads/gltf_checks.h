// The check lines both programs of bench/compare.sh --gltf print (tessel_models gltf and
// bench/peer/peer_gltf), so the two can never drift apart: which vertices of the tube are sampled,
// at which keys, and the line that shows one skinned position. Plain C++17, so the peer's program
// includes it too.
#pragma once

#include <cmath>
#include <cstdio>

namespace workload {

// A sampled vertex: the tube's ring and the vertex around it; its rest position in the glTF
// file's frame is searched for (the nearest vertex is taken), so the two programs need not number
// the vertices alike.
struct CheckVertex {
  int ring, around;
};

// Bottom, a joint shared by two bones half and half, the middle, high up and the top, at four
// places around the ring (x and z positive and negative).
inline constexpr CheckVertex kCheckVertices[] = {
    {0, 0}, {16, 25}, {500, 50}, {751, 75}, {999, 10},
};
// Keys by number (key k of every bone's track): the first, two between and the last of 21.
inline constexpr int kCheckKeys[] = {0, 5, 13, 20};

// Distance of (x, y, z) from the sample's rest position (the tube's rings are 0.1 apart with 100
// vertices on a circle of radius 1).
inline float RestDistance(const CheckVertex& v, float x, float y, float z) {
  const double a = 2 * 3.14159265358979323846 * v.around / 100;
  const double dx = x - std::cos(a), dy = y - v.ring * 0.1, dz = z - std::sin(a);
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

inline void PrintCheckVertex(const CheckVertex& v, int key, float x, float y, float z) {
  std::printf("check vertex ring %d around %d key %d: %.4f %.4f %.4f\n", v.ring, v.around, key,
              static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

}  // namespace workload
