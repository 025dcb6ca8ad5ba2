// What every command file shares: the check that a receiver was given.
#pragma once

#include <string>

#include "platform/console.h"

namespace tessel::commands {

// A command given no receiver does nothing and says so once in the debug log.
template <typename Ref>
bool Missing(const Ref& receiver, const char* command) {
  if (receiver) return false;
  platform::DebugLog(std::string(command) + ": the object given is Null; nothing done");
  return true;
}

}  // namespace tessel::commands
