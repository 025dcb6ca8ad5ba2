// Reading the fly-through's recording (the format app/record.h describes) back: by the tests of
// the program, and by the programs that draw the recorded course without the engine (the peer's
// replay and the floor). Plain C++, no engine code.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace tessel::app {

// What a recording holds, as read back.
struct Recording {
  int width = 0, height = 0;
  float fovy = 0.0f, near_range = 0.0f, far_range = 0.0f;
  std::string texture;
  int grid_side = 0;
  float grid_spacing = 0.0f, grid_first = 0.0f;
  struct Star {
    float x, y, z, half;
    int r, g, b;
    float alpha;
  };
  std::vector<Star> stars;
  struct Frame {
    int number;
    float pos[3], right[3], up[3], forward[3];
    std::vector<float> alpha;
  };
  std::vector<Frame> frames;
};

// The format version Recorder writes and ReadRecording accepts.
inline constexpr int kRecordVersion = 2;

// Reads a recording; false (and *error) on a malformed file or another version.

// Reads a recording; false (and *error) on a malformed file or another version.
namespace recording_detail {

inline bool Expect(std::istream& in, const char* word, std::string* error) {
  std::string got;
  if (in >> got && got == word) return true;
  *error = std::string("expected '") + word + "', found '" + got + "'";
  return false;
}

}  // namespace recording_detail

inline bool ReadRecording(const std::string& path, Recording* out, std::string* error) {
  using recording_detail::Expect;
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  Recording rec;
  int version = 0;
  if (!Expect(in, "tessel-record", error) || !(in >> version)) {
    if (error->empty()) *error = "not a recording";
    return false;
  }
  if (version != kRecordVersion) {
    *error = "a version " + std::to_string(version) + " recording; this reads version " +
             std::to_string(kRecordVersion) +
             (version == 1 ? " (version 1 put the camera in the star field's frame: record the "
                             "course again with tessel_flythrough --bench N --record FILE)"
                           : "");
    return false;
  }
  if (!Expect(in, "window", error) || !(in >> rec.width >> rec.height)) return false;
  if (!Expect(in, "camera", error) || !(in >> rec.fovy >> rec.near_range >> rec.far_range))
    return false;
  if (!Expect(in, "texture", error)) return false;
  in.get();  // the space before the path
  std::getline(in, rec.texture);
  if (!Expect(in, "grid", error) || !(in >> rec.grid_side >> rec.grid_spacing >> rec.grid_first))
    return false;
  size_t count = 0;
  if (!Expect(in, "stars", error) || !(in >> count)) return false;
  rec.stars.resize(count);
  for (auto& s : rec.stars) {
    if (!(in >> s.x >> s.y >> s.z >> s.half >> s.r >> s.g >> s.b >> s.alpha)) {
      *error = "short star list";
      return false;
    }
  }
  if (!Expect(in, "frames", error) || !(in >> count)) return false;
  const size_t copies = static_cast<size_t>(rec.grid_side) * rec.grid_side * rec.grid_side;
  rec.frames.resize(count);
  for (auto& f : rec.frames) {
    f.alpha.resize(copies);
    bool good = Expect(in, "frame", error) && static_cast<bool>(in >> f.number);
    for (float* v : {f.pos, f.right, f.up, f.forward}) good = good && (in >> v[0] >> v[1] >> v[2]);
    for (float& a : f.alpha) good = good && static_cast<bool>(in >> a);
    if (!good) {
      if (error->empty()) *error = "short frame line";
      return false;
    }
  }
  *out = std::move(rec);
  return true;
}

}  // namespace tessel::app
