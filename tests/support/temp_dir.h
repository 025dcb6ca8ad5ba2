// A fresh, uniquely named directory under the system's temporary directory, removed with
// everything in it when the object goes away.
//
//   tessel::testing::TempDir dir;
//   std::string file = dir.File("image.png");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full path of `name` inside the directory (the file is not created).
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tessel::testing
