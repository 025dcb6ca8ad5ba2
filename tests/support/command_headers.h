// The command headers as text, and the commands they declare, for tests that check something
// of every command: a command added later is checked without anyone remembering to list it.
//
//   for (const auto& command : tessel::testing::DeclaredCommands()) ...
#pragma once

#include <string>
#include <vector>

namespace tessel::testing {

// A file of the source tree, named relative to its root (TESSEL_SOURCE_DIR, else the current
// directory); empty when it cannot be read.
std::string ReadSource(const std::string& relative);

// Every command header (engine/commands/*_commands.h), one after another in name order.
std::string ReadCommandHeaders();

struct Parameter {
  std::string type;  // as written, e.g. "const EntityRef&"
  std::string name;
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
};

// Every command the headers declare: one line each, a return type, the command's name, its
// parameters, ';' and a trailing comment. Overloads come once per declaration.
std::vector<Declaration> DeclaredCommands();

}  // namespace tessel::testing
