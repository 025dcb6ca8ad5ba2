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

}  // namespace workload
