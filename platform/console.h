// Console output and the debug log.
//
// The debug log is where soft failures and API misuse are reported, one line per event. It goes to
// standard error unless a sink is installed; tests install one to capture the lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessel::platform {

// Prints one line to standard output.
void Print(std::string_view line);

// Writes one line to the debug log.
void DebugLog(std::string_view line);

// Replaces where debug-log lines go; an empty function restores standard error.
using DebugLogSink = std::function<void(std::string_view)>;
void SetDebugLogSink(DebugLogSink sink);

}  // namespace tessel::platform
