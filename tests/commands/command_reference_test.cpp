// The command reference in docs/ lists every command the header declares, the platform functions
// and key codes a program uses, and the handle types the commands take.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/command_headers.h"

namespace {

using tessel::testing::DeclaredCommands;
using tessel::testing::ReadCommandHeaders;
using tessel::testing::ReadSource;

TEST(CommandReference, EveryDeclaredCommandHasARow) {
  const std::string header = ReadCommandHeaders();
  const std::string reference = ReadSource("docs/COMMANDS.md");
  ASSERT_FALSE(header.empty());
  ASSERT_FALSE(reference.empty());

  std::set<std::string> declared;
  for (const auto& command : DeclaredCommands()) declared.insert(command.name);
  EXPECT_GE(declared.size(), 5u);
  for (const auto& name : declared) {
    EXPECT_NE(reference.find("| `" + name + "("), std::string::npos)
        << name << " is declared but has no row in docs/COMMANDS.md";
  }
}

// The platform functions the reference documents, each where a program finds it. A function
// renamed or moved in its header, or missing from the reference, fails here.
TEST(CommandReference, ThePlatformFunctionsProgramsUseAreDeclaredAndHaveRows) {
  struct Function {
    const char* header;
    const char* name;
  };
  const Function functions[] = {
      {"platform/window.h", "Flip"},           {"platform/window.h", "GraphicsWidth"},
      {"platform/window.h", "GraphicsHeight"}, {"platform/window.h", "CloseGraphics"},
      {"platform/input.h", "KeyHit"},          {"platform/input.h", "KeyDown"},
      {"platform/input.h", "MouseX"},          {"platform/input.h", "MouseY"},
      {"platform/input.h", "MoveMouse"},       {"platform/input.h", "MouseXSpeed"},
      {"platform/input.h", "MouseYSpeed"},     {"platform/input.h", "MouseZ"},
      {"platform/input.h", "AppTerminate"},    {"platform/system.h", "Millisecs"},
      {"platform/system.h", "SeedRandom"},     {"platform/system.h", "RandomRange"},
      {"platform/system.h", "MemoryInUse"},    {"platform/console.h", "Print"},
      {"platform/console.h", "DebugLog"},      {"platform/console.h", "SetDebugLogSink"},
      {"platform/text2d.h", "DrawText"},
  };
  const std::string reference = ReadSource("docs/COMMANDS.md");
  ASSERT_FALSE(reference.empty());
  for (const Function& f : functions) {
    const std::string header = ReadSource(f.header);
    ASSERT_FALSE(header.empty()) << f.header;
    const std::regex declaration("(^|\\n)\\w[\\w:<>\\s\\*&]*\\s" + std::string(f.name) +
                                 "\\([^)]*\\);");
    EXPECT_TRUE(std::regex_search(header, declaration))
        << f.name << " is not declared in " << f.header;
    EXPECT_NE(reference.find("| `platform::" + std::string(f.name) + "("), std::string::npos)
        << f.name << " has no row in docs/COMMANDS.md";
  }
}

// Every named key code of the input header has a row giving its value.
TEST(CommandReference, EveryNamedKeyCodeHasARowWithItsValue) {
  const std::string header = ReadSource("platform/input.h");
  const std::string reference = ReadSource("docs/COMMANDS.md");
  ASSERT_FALSE(header.empty());
  const std::regex constant(R"(inline constexpr int (kVk\w+) = (\d+);)");
  int seen = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), constant);
       it != std::sregex_iterator(); ++it) {
    ++seen;
    const std::string row = "| `platform::" + (*it)[1].str() + "` | " + (*it)[2].str() + " |";
    EXPECT_NE(reference.find(row), std::string::npos)
        << "no row '" << row << "' in docs/COMMANDS.md";
  }
  EXPECT_GE(seen, 5);
}

// Every handle type the commands take or return is explained.
TEST(CommandReference, EveryHandleTypeOfTheCommandsIsExplained) {
  const std::string header = ReadCommandHeaders();
  const std::string reference = ReadSource("docs/COMMANDS.md");
  ASSERT_FALSE(header.empty());
  const std::regex handle(R"(\b(\w+Ref)\b)");
  std::set<std::string> handles;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), handle);
       it != std::sregex_iterator(); ++it) {
    handles.insert((*it)[1].str());
  }
  EXPECT_GE(handles.size(), 5u);
  for (const auto& name : handles) {
    EXPECT_NE(reference.find("| `" + name + "` |"), std::string::npos)
        << name << " has no row under Handles and results in docs/COMMANDS.md";
  }
}

}  // namespace
