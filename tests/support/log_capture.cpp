/*
 * Collects debug-log lines in a vector while the object lives, then searches or joins them for
 * test checks.
 */
#include "support/log_capture.h"

#include "platform/console.h"

namespace tessel::testing {

LogCapture::LogCapture() {
  // The sink refers to this object, so the destructor clears it before lines_ is destroyed.
  platform::SetDebugLogSink([this](std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() { platform::SetDebugLogSink(nullptr); }

bool LogCapture::Contains(std::string_view text) const {
  for (const std::string& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCapture::Joined() const {
  std::string all;
  for (const std::string& line : lines_) {
    all += line;
    all += '\n';
  }
  return all;
}

}  // namespace tessel::testing
