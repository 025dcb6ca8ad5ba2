/*
 * Finds the source tree, joins the command headers into one text, and scans it line by line with a
 * regex to recover each declared command's name and parameters. DeclaredCommands drives the path:
 * ReadCommandHeaders lists engine/commands and reads each matching file through ReadSource, and
 * Parameters with Split turn the captured text between the parentheses into type and name pairs.
 * The only state kept between calls is the compiled regex.
 */
#include "support/command_headers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace tessel::testing {
namespace {

std::filesystem::path SourceRoot() {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  // With TESSEL_SOURCE_DIR unset, paths resolve against the current directory.
  return std::filesystem::path(root ? root : ".");
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "const EntityRef& parent = nullptr" -> type "const EntityRef&", name "parent".
Parameter Split(const std::string& text) {
  std::string declarator = Trim(text.substr(0, text.find('=')));
  // Cuts at the last space, & or *: "const EntityRef& parent" splits into "const EntityRef&" and
  // "parent"; text with none of these, such as "void", becomes a type with an empty name.
  const size_t cut = declarator.find_last_of(" &*");
  if (cut == std::string::npos) return {declarator, ""};
  return {Trim(declarator.substr(0, cut + 1)), declarator.substr(cut + 1)};
}

// The parameters of a declaration, split at the commas outside template brackets.
std::vector<Parameter> Parameters(const std::string& list) {
  std::vector<Parameter> out;
  int depth = 0;
  std::string current;
  for (const char c : list) {
    // Depth counts angle brackets, so the comma in std::map<K, V> stays inside one parameter.
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Split(current));
      current.clear();
      continue;
    }
    current += c;
  }
  // An empty or blank list yields no parameters rather than one empty one.
  if (!Trim(current).empty()) out.push_back(Split(current));
  return out;
}

}  // namespace

std::string ReadSource(const std::string& relative) {
  std::ifstream file(SourceRoot() / relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ReadCommandHeaders() {
  // The set sorts the names, so the joined text is in name order whatever order the directory
  // gives.
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(SourceRoot() / "engine/commands", error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("_commands.h")) names.insert(name);
  }
  std::string all;
  for (const auto& name : names) all += ReadSource("engine/commands/" + name);
  return all;
}

std::vector<Declaration> DeclaredCommands() {
  // A return type, the command's name, its parameters, ';' and a trailing comment.
  static const std::regex declaration(R"(^\w[\w:<>\s\*&]*\s(\w+)\((.*)\);\s*//)");
  std::vector<Declaration> out;
  std::istringstream lines(ReadCommandHeaders());
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) {
      out.push_back({match[1].str(), Parameters(match[2].str())});
    }
  }
  return out;
}

}  // namespace tessel::testing
