#include "platform/files.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tessel::platform {

namespace fs = std::filesystem;

// ---- files and directories ----

FileKind FileType(const std::string& path) {
  if (path.empty()) return FileKind::kNone;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return FileKind::kNone;
  if (fs::is_directory(status)) return FileKind::kDirectory;
  if (fs::exists(status)) return FileKind::kFile;
  return FileKind::kNone;
}

std::string CurrentDir() {
  std::error_code error;
  fs::path path = fs::current_path(error);
  return error ? std::string() : path.string();
}

bool ChangeDir(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  fs::current_path(path, error);
  return !error;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path) : previous_(CurrentDir()) {
  // Without a known way back, leaving the current directory would be permanent.
  if (!previous_.empty()) entered_ = ChangeDir(path);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  if (entered_) ChangeDir(previous_);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Read in chunks until the end rather than trusting a size asked for up front: the file may
  // change size meanwhile, and a directory opens but cannot be read.
  uint8_t chunk[64 * 1024];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    out.insert(out.end(), chunk, chunk + got);
    if (got < sizeof chunk) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) out.clear();
  return ok;
}

// ---- read stream ----

std::unique_ptr<ReadStream> ReadStream::Open(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return nullptr;
  return FromBytes(std::move(bytes));
}

std::unique_ptr<ReadStream> ReadStream::FromBytes(std::vector<uint8_t> bytes) {
  return std::unique_ptr<ReadStream>(new ReadStream(std::move(bytes)));
}

bool ReadStream::Take(void* dst, size_t n) {
  const size_t left = static_cast<size_t>(Size() - pos_);
  if (n > left) {
    // A value cut off by the end of the file is not a value: the caller gets 0, and the
    // position stops at the end so the next read fails the same way.
    std::memset(dst, 0, n);
    pos_ = Size();
    eof_ = true;
    return false;
  }
  std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return true;
}

namespace {

uint32_t LittleEndian32(const uint8_t (&b)[4]) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

int32_t ReadStream::ReadInt() {
  uint8_t b[4];
  Take(b, sizeof b);
  return static_cast<int32_t>(LittleEndian32(b));
}

float ReadStream::ReadFloat() {
  uint8_t b[4];
  Take(b, sizeof b);
  return std::bit_cast<float>(LittleEndian32(b));
}

uint8_t ReadStream::ReadByte() {
  uint8_t b = 0;
  Take(&b, 1);
  return b;
}

void ReadStream::Seek(int64_t pos) {
  if (pos < 0) {
    pos_ = 0;
    eof_ = true;
  } else if (pos > Size()) {
    pos_ = Size();
    eof_ = true;
  } else {
    pos_ = pos;
    eof_ = false;
  }
}

// ---- text writer ----

TextWriter::TextWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

TextWriter::~TextWriter() { Close(); }

void TextWriter::WriteLine(std::string_view line) {
  if (file_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fwrite("\r\n", 1, 2, file_);
}

void TextWriter::Close() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tessel::platform
