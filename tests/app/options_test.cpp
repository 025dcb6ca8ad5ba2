// The program's command line.
#include "app/options.h"

#include <gtest/gtest.h>

namespace tessel::app {
namespace {

// With no arguments the parser gives a 1920x1080 size, zero frames and no screenshot file.
TEST(Options, DefaultsAreTheInteractiveFullHdWindow) {
  std::string error;
  const auto options = ParseOptions({}, &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->width, 1920);
  EXPECT_EQ(options->height, 1080);
  EXPECT_EQ(options->frames, 0);
  EXPECT_TRUE(options->screenshot.empty());
}

TEST(Options, ValuesAreRead) {
  std::string error;
  const auto options =
      ParseOptions({"--size", "640x480", "--frames", "3", "--screenshot", "out.png"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->width, 640);
  EXPECT_EQ(options->height, 480);
  EXPECT_EQ(options->frames, 3);
  EXPECT_EQ(options->screenshot, "out.png");
  EXPECT_TRUE(ParseOptions({"--help"}, &error)->help);
  // --seed sets the separate seeded flag as well as the value, so a run can tell a given seed from
  // none at all.
  const auto bench = ParseOptions({"--seed", "42", "--bench", "300"}, &error);
  ASSERT_TRUE(bench) << error;
  EXPECT_TRUE(bench->seeded);
  EXPECT_EQ(bench->seed, 42u);
  EXPECT_EQ(bench->bench_frames, 300);
  EXPECT_FALSE(ParseOptions({}, &error)->seeded);
}

TEST(Options, BadValuesAreRefusedWithAReason) {
  // Every list here must be refused: a size that isn't two positive integers joined by x, a zero
  // count or one with trailing characters, an option with no value, an empty file name, an unknown
  // option, a negative seed, and a screenshot without --frames.
  const std::vector<std::vector<std::string>> bad = {
      {"--size", "640"},     {"--size", "0x480"}, {"--size", "640x-1"}, {"--size", "axb"},
      {"--frames", "0"},     {"--frames", "3x"},  {"--frames"},         {"--screenshot", ""},
      {"--bogus"},           {"--seed", "-1"},    {"--bench", "0"},     {"--bench"},
      {"--screenshot", "a.png"},  // without --frames no frame would be written
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0];
    // A refusal must also fill error, so that the caller has a reason to show.
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace tessel::app
