// Captures debug-log lines for the lifetime of the object, so tests can check what was reported.
//
//   tessel::testing::LogCapture log;
//   ... call something that should fail softly ...
//   EXPECT_EQ(log.lines().size(), 1u);
//
// Only one capture may be active at a time; its destructor sends the log back to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // True when some captured line contains `text`.
  bool Contains(std::string_view text) const;
  // All lines joined by newlines, for failure messages.
  std::string Joined() const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace tessel::testing
