// Files, the current directory, and byte streams.
//
// ReadStream reads a whole file into memory when opened; every read is bounds-checked. Reading past
// the end yields 0 for the missing bytes and sets the end flag; nothing outside the file is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

enum class FileKind { kNone = 0, kFile = 1, kDirectory = 2 };

FileKind FileType(const std::string& path);

// The process's current directory, and changing it (false when the directory cannot be entered).
std::string CurrentDir();
bool ChangeDir(const std::string& path);

// Enters `path` for the lifetime of the object and restores the previous directory afterwards,
// also when an exception passes through.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& path);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_ = false;
};

// Reads all bytes of a file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

// A little-endian read stream over a file's bytes.
class ReadStream {
 public:
  // Null when the file cannot be opened.
  static std::unique_ptr<ReadStream> Open(const std::string& path);
  static std::unique_ptr<ReadStream> FromBytes(std::vector<uint8_t> bytes);

  int32_t ReadInt();      // 4 bytes, little-endian two's complement
  float ReadFloat();      // 4 bytes, little-endian IEEE 754
  uint8_t ReadByte();     // 1 byte
  int64_t Pos() const { return pos_; }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  // Moves the read position; a position outside 0..Size() is clamped and sets the end flag.
  void Seek(int64_t pos);
  // True once the position has reached the end or a read ran past it.
  bool Eof() const { return eof_ || pos_ >= Size(); }

 private:
  explicit ReadStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Take(void* dst, size_t n);

  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
  bool eof_ = false;
};

// Writes text lines: one byte per character, each line ended by carriage return and line feed.
class TextWriter {
 public:
  // Creates or truncates the file; check ok() before writing.
  explicit TextWriter(const std::string& path);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  bool ok() const { return file_ != nullptr; }
  void WriteLine(std::string_view line);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tessel::platform
