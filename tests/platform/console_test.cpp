// Console output and the debug log with its capture sink.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace tessel::platform {
namespace {

// Print ends each call with a newline, so the empty string in the middle still produces a lone
// line feed, which gives the blank second line in the expected text.
TEST(Console, PrintWritesOneLineToStandardOutput) {
  ::testing::internal::CaptureStdout();
  Print("first");
  Print("");
  Print("third line");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first\n\nthird line\n");
}

TEST(Console, DebugLogGoesToTheSinkWhenOneIsSet) {
  std::vector<std::string> lines;
  // While a sink is set it takes every DebugLog line in place of standard error, which is why the
  // captured stderr text must come back empty.
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  ::testing::internal::CaptureStderr();
  DebugLog("one");
  DebugLog("two");
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  // The sink holds the local vector by reference, so it is removed before the checks and well
  // before the vector goes out of scope.
  SetDebugLogSink(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(stderr_text, "");

  ::testing::internal::CaptureStderr();
  DebugLog("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(lines.size(), 2u) << "a removed sink hears nothing more";
}

TEST(Console, LogCaptureCollectsLinesAndLetsGo) {
  {
    // The capture collects lines only for its lifetime; once the block ends, DebugLog output must
    // go back to standard error, as the check after the block shows.
    testing::LogCapture log;
    DebugLog("ERROR: something soft");
    DebugLog("second");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "ERROR: something soft");
    EXPECT_TRUE(log.Contains("soft"));
    EXPECT_FALSE(log.Contains("hard"));
    log.Clear();
    EXPECT_TRUE(log.lines().empty());
  }
  ::testing::internal::CaptureStderr();
  DebugLog("after capture");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after capture\n");
}

}  // namespace
}  // namespace tessel::platform
