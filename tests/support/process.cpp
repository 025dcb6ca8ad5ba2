/*
 * Runs a shell command inside a directory and sends its output and error to two files there. It
 * reads both files back, deletes them and reports the exit status.
 */
#include "support/process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessel::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProcessResult RunIn(const std::filesystem::path& dir, const std::string& command) {
  const std::filesystem::path out = dir / ".out", err = dir / ".err";
  const std::string line = "cd '" + dir.string() + "' && " + command + " >'" + out.string() +
                           "' 2>'" + err.string() + "'";
  // The files sit inside dir while the command runs, so a command that lists dir can see them.
  const int raw = std::system(line.c_str());
  ProcessResult result;
  // A process stopped by a signal reports -1 instead of an exit code.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace tessel::testing
