// Running a program of the project as a separate process from a test.
#pragma once

#include <filesystem>
#include <string>

namespace tessel::testing {

struct ProcessResult {
  int status = -1;  // exit status, -1 when the process did not exit normally
  std::string out, err;
};

// Runs `command` in `dir` through the shell, with its standard output and error kept apart.
ProcessResult RunIn(const std::filesystem::path& dir, const std::string& command);

// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace tessel::testing
