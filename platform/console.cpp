/*
 * Print sends lines to standard output. DebugLog uses a sink held in a function-local static and
 * falls back to standard error while that sink is empty.
 */
#include "platform/console.h"

#include <cstdio>
#include <utility>

namespace tessel::platform {

namespace {

DebugLogSink& Sink() {
  static DebugLogSink sink;
  return sink;
}

void WriteLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  // Flushed after each line so nothing waits in the stream's buffer.
  std::fflush(stream);
}

}  // namespace

void Print(std::string_view line) { WriteLine(stdout, line); }

void DebugLog(std::string_view line) {
  if (const DebugLogSink& sink = Sink()) {
    sink(line);
  } else {
    WriteLine(stderr, line);
  }
}

void SetDebugLogSink(DebugLogSink sink) { Sink() = std::move(sink); }

}  // namespace tessel::platform
