// The fly-through's recording: the scene and the course of a --bench run, written to a text file
// so that another renderer can draw the same frames without running the flight.
//
// The file is plain ASCII, one record a line, fields separated by single spaces, numbers printed
// with enough digits to read back the same float. The camera is in the engine's root frame, where
// the grid copies hang: they never move, and the floating origin keeps the camera within one grid
// step of the root's origin by moving it and the world pivot together, so a reader needs no
// floating-origin logic. The stars are in the star mesh's own frame; each copy places that mesh at
// its grid place with no rotation or scale. The frame is left-handed, +y up, the camera looks
// along its +z axis.
//
// Version 1 held the camera in the world pivot's frame, which the origin shifts move against the
// copies; a reader refuses it (record the course again).
//
//   tessel-record 2
//   window W H                        window size in pixels
//   camera FOVY NEAR FAR              vertical field of view in degrees, clip range
//   texture PATH                      the star sprite (rest of the line; may hold spaces)
//   grid SIDE SPACING FIRST           SIDE^3 copies of the star mesh at FIRST + i*SPACING on each
//                                     axis, i outermost, k innermost (the order of the alphas)
//   stars N                           then N lines:
//   X Y Z HALF R G B A                centre in the mesh's frame, half-size, colour 0-255, alpha
//   0-1 frames F                          then F lines (F is written last, see below): frame I PX
//   PY PZ RX RY RZ UX UY UZ FX FY FZ A0 .. A(SIDE^3-1)
//                                     frame number from 1; camera position in the root frame;
//                                     its right, up and forward axes (unit vectors); each copy's
//                                     alpha that frame, from its distance to that position
//                                     (the distance fade, unclamped: below 0 it draws nothing)
//
// The stars' quads: corners centre - r - u, centre - r + u, centre + r + u, centre + r - u with
// r = right * HALF and u = up * HALF, texture coordinates (1,0), (1,1), (0,1), (0,0), triangles
// (0,1,2) and (0,2,3). The "frames" line counts the frame lines that follow; a reader stops there.
#pragma once

#include <tessel.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/recording_file.h"
#include "app/starfield.h"

namespace tessel::app {

// Writes a recording. Every call after a failed open or write does nothing; ok() tells.
class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  bool Open(const std::string& path);
  // The header and the stars. `fovy` in degrees.
  void WriteScene(const StarField& field, int width, int height, float fovy, float near_range,
                  float far_range, const std::string& texture_path);
  // One frame: the camera's pose in the root frame and each grid copy's fade for that pose.
  void WriteFrame(int frame, const EntityRef& cam, const StarField& field);
  // Writes the frame count and closes; false when anything failed.
  bool Close();
  bool ok() const { return file_ != nullptr && !failed_; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::vector<std::string> frames_;  // held until Close, so the count comes before them
};

// The vertical field of view, in degrees, of a camera with the given zoom in a view of this aspect
// (width / height): zoom 1 spans 90 degrees across.
float VerticalFov(float aspect, float zoom);

}  // namespace tessel::app
