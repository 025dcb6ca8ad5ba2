// Reading the fly-through's recording (the text format app/record.h writes: the star field, the
// grid and the camera's course) in the programs that draw it without the engine: the peer's replay
// and the floor. Plain C++17, no engine code.
//
// The camera comes in the engine's root frame, the frame the grid copies hang in, so a replay
// places the copies at their grid places and the camera where the file says, whatever origin
// shifts the flight made.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace workload {

struct Recording {
  int width = 0, height = 0;
  float fovy = 0, near_range = 0, far_range = 0;
  std::string texture;
  int grid_side = 0;
  float spacing = 0, first = 0;
  struct Star {
    float x, y, z, half;
    int r, g, b;
    float alpha;
  };
  std::vector<Star> stars;
  struct Frame {
    float pos[3], right[3], up[3], forward[3];
    std::vector<float> alpha;
  };
  std::vector<Frame> frames;
};

inline bool ExpectWord(std::istream& in, const char* word) {
  std::string got;
  return (in >> got) && got == word;
}

constexpr int kCourseVersion = 2;

// False (and *why) on a file that is not a version-2 recording or is cut short.
inline bool ReadRecording(const std::string& path, Recording* rec, std::string* why) {
  std::ifstream in(path);
  int version = 0;
  *why = "not a recording, or cut short";
  if (!in) {
    *why = "cannot open it";
    return false;
  }
  if (!ExpectWord(in, "tessel-record") || !(in >> version)) return false;
  if (version != kCourseVersion) {
    *why = "a version " + std::to_string(version) + " recording; this reads version " +
           std::to_string(kCourseVersion);
    if (version == 1) {
      *why +=
          " (version 1 put the camera in the star field's frame: record the course again with "
          "tessel_flythrough --bench N --record FILE)";
    }
    return false;
  }
  if (!ExpectWord(in, "window") || !(in >> rec->width >> rec->height)) return false;
  if (!ExpectWord(in, "camera") || !(in >> rec->fovy >> rec->near_range >> rec->far_range))
    return false;
  if (!ExpectWord(in, "texture")) return false;
  in.get();
  std::getline(in, rec->texture);
  if (!ExpectWord(in, "grid") || !(in >> rec->grid_side >> rec->spacing >> rec->first))
    return false;
  size_t count = 0;
  if (!ExpectWord(in, "stars") || !(in >> count)) return false;
  rec->stars.resize(count);
  for (Recording::Star& s : rec->stars) {
    if (!(in >> s.x >> s.y >> s.z >> s.half >> s.r >> s.g >> s.b >> s.alpha)) return false;
  }
  if (!ExpectWord(in, "frames") || !(in >> count)) return false;
  const size_t copies = static_cast<size_t>(rec->grid_side) * rec->grid_side * rec->grid_side;
  rec->frames.resize(count);
  for (Recording::Frame& f : rec->frames) {
    int number = 0;
    if (!ExpectWord(in, "frame") || !(in >> number)) return false;
    for (float* v : {f.pos, f.right, f.up, f.forward}) {
      if (!(in >> v[0] >> v[1] >> v[2])) return false;
    }
    f.alpha.resize(copies);
    for (float& a : f.alpha) {
      if (!(in >> a)) return false;
    }
  }
  why->clear();
  return true;
}

}  // namespace workload
