// Timing figures shared by the workload programs of both engines (bench/workloads/ and
// bench/peer/): clock units, medians, and the figure line bench/compare.sh reads
// ("<what>  median X ms   p95 Y ms   max Z ms   (N runs)"). Plain C++17, so the peer's programs
// include it too.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace workload {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

inline double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

inline void PrintFigure(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  std::printf("%-16s median %8.3f ms   p95 %8.3f ms   max %8.3f ms   (%zu runs)\n", what, at(0.5),
              at(0.95), ms.back(), ms.size());
}

// The lines both engines print for compare.sh --collision, so the two can never drift apart.

// Tree builds in ms, the first one first.
inline void PrintTreeBuilds(const std::vector<double>& builds, long triangles) {
  if (builds.empty()) return;
  std::printf("tree build    median %9.2f ms  first %9.2f ms  min %9.2f ms  max %9.2f ms  (%zu builds, %ld triangles)\n",
              Median(builds), builds.front(), *std::min_element(builds.begin(), builds.end()),
              *std::max_element(builds.begin(), builds.end()), builds.size(), triangles);
}

// One time in µs per ray; the hit count and the sums of the hit points.
inline void PrintPicks(const std::vector<double>& picks, size_t hits, size_t rays, double sx, double sy,
                       double sz) {
  const double total = Sum(picks);
  std::printf("pick ray      median %9.3f us  mean %9.3f us  %10.0f rays/s  (%zu rays, radius 0)\n",
              Median(picks), total / double(std::max<size_t>(picks.size(), 1)),
              total > 0 ? double(picks.size()) * 1e6 / total : 0.0, picks.size());
  const double hn = hits ? double(hits) : 1.0;
  std::printf("pick check    hits %zu of %zu  mean hit x %.4f y %.4f z %.4f\n", hits, rays, sx / hn,
              sy / hn, sz / hn);
}

// One time in µs per move; contacts, the sums of the heights and distances travelled, the end.
inline void PrintSlides(const std::vector<double>& slides, size_t contacts, double sum_y,
                        double travel, double x, double y, double z) {
  const double total = Sum(slides);
  const double n = double(std::max<size_t>(slides.size(), 1));
  std::printf("slide         median %9.3f us  mean %9.3f us  %10.0f moves/s  (%zu moves)\n",
              Median(slides), total / n, total > 0 ? double(slides.size()) * 1e6 / total : 0.0,
              slides.size());
  std::printf("slide check   contacts %zu of %zu  mean y %.4f  travel %.4f per move  end %.4f %.4f %.4f\n",
              contacts, slides.size(), slides.empty() ? 0.0 : sum_y / n,
              slides.empty() ? 0.0 : travel / n, x, y, z);
}

}  // namespace workload
