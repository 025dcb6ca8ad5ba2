/*
 * Creates a uniquely named directory under the system temporary directory and removes it, with
 * everything in it, on destruction; File only joins a name onto that path.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tessel::testing {

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device entropy;
  // The random device, the clock and the process id in the name keep test processes running at the
  // same time apart.
  std::mt19937_64 random(
      entropy() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        base / ("tessel-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::error_code error;
    // With an error_code, create_directory returns false without throwing when the name is taken,
    // so a clash tries another name; after 100 failures construction throws.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory under " + base.string());
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::File(std::string_view name) const { return (path_ / name).string(); }

}  // namespace tessel::testing
