// The command reference in docs/ lists every command the header declares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  std::ifstream file(std::string(root ? root : ".") + "/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(CommandReference, EveryDeclaredCommandHasARow) {
  const std::string header = ReadSource("engine/commands/commands.h");
  const std::string reference = ReadSource("docs/COMMANDS.md");
  ASSERT_FALSE(header.empty());
  ASSERT_FALSE(reference.empty());

  // A declaration: a return type, the command's name, its arguments, ';' and a trailing comment.
  const std::regex declaration(R"(^\w[\w:<>\s\*&]*\s(\w+)\(.*\);\s*//)");
  std::set<std::string> declared;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) declared.insert(match[1]);
  }
  EXPECT_GE(declared.size(), 5u);
  for (const auto& name : declared) {
    EXPECT_NE(reference.find("| `" + name + "("), std::string::npos)
        << name << " is declared but has no row in docs/COMMANDS.md";
  }
}

}  // namespace
