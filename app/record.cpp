// Writing and reading the fly-through's recording (format in record.h).
#include "app/record.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace tessel::app {

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

bool Recorder::Open(const std::string& path) {
  if (file_) return false;
  file_ = std::fopen(path.c_str(), "w");
  failed_ = file_ == nullptr;
  return ok();
}

void Recorder::WriteScene(const StarField& field, int width, int height, float fovy,
                          float near_range, float far_range, const std::string& texture_path) {
  if (!ok()) return;
  std::fprintf(file_, "tessel-record %d\nwindow %d %d\ncamera %.9g %.9g %.9g\ntexture %s\n",
               kRecordVersion, width, height, fovy, near_range, far_range, texture_path.c_str());
  std::fprintf(file_, "grid %d %.9g %.9g\nstars %zu\n", kGridSide, kGridSpacing,
               -0.5f * kGridSpacing * (kGridSide - 1), field.star_list.size());
  for (const auto& q : field.star_list) {
    // The quads are square: scalex is the half-size on both axes.
    std::fprintf(file_, "%.9g %.9g %.9g %.9g %d %d %d %.9g\n", q->x, q->y, q->z, q->scalex,
                 q->RGB[0], q->RGB[1], q->RGB[2], q->Alpha);
  }
  if (std::ferror(file_)) failed_ = true;
}

void Recorder::WriteFrame(int frame, const EntityRef& cam, const StarField& field) {
  if (!ok()) return;
  // The root frame, where the copies hang (not the world pivot's, which the origin shifts move).
  const TVector p = TFormPoint(0, 0, 0, cam, nullptr);
  const TVector r = TFormVector(1, 0, 0, cam, nullptr);
  const TVector u = TFormVector(0, 1, 0, cam, nullptr);
  const TVector f = TFormVector(0, 0, 1, cam, nullptr);
  char buffer[64];
  std::string line = "frame " + std::to_string(frame);
  for (const float v : {p.x, p.y, p.z, r.x, r.y, r.z, u.x, u.y, u.z, f.x, f.y, f.z}) {
    std::snprintf(buffer, sizeof buffer, " %.9g", v);
    line += buffer;
  }
  // The same rule UpdateStarField applies, for the camera where it stands now.
  for (const EntityRef& copy : field.grid_list) {
    std::snprintf(buffer, sizeof buffer, " %.9g", GridAlpha(EntityDistance(cam, copy)));
    line += buffer;
  }
  frames_.push_back(std::move(line));
}

bool Recorder::Close() {
  if (!file_) return false;
  std::fprintf(file_, "frames %zu\n", frames_.size());
  for (const std::string& line : frames_) std::fprintf(file_, "%s\n", line.c_str());
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  frames_.clear();
  return !failed_;
}

float VerticalFov(float aspect, float zoom) {
  return static_cast<float>(std::atan(1.0 / (static_cast<double>(aspect) * zoom)) *
                            114.59155902616465);
}

}  // namespace tessel::app
