// Files, the current directory, little-endian read streams and text output.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace tessel::platform {
namespace {

// ---- read streams ----

TEST(ReadStream, ReadsLittleEndianValuesInOrder) {
  // Two 32-bit ints and two floats, each low byte first, then one trailing byte: 17 bytes in all.
  // For example, FE FF FF FF read low byte first is 0xFFFFFFFE, which is -2 as a signed int.
  auto stream = ReadStream::FromBytes({
      0x78,
      0x56,
      0x34,
      0x12,  // 0x12345678
      0xFE,
      0xFF,
      0xFF,
      0xFF,  // -2
      0x00,
      0x00,
      0x20,
      0xC0,  // -2.5f
      0x00,
      0x00,
      0x80,
      0x3F,  // 1.0f
      0xAB,
  });
  EXPECT_EQ(stream->Size(), 17);
  EXPECT_EQ(stream->ReadInt(), 0x12345678);
  EXPECT_EQ(stream->ReadInt(), -2);
  EXPECT_EQ(stream->ReadFloat(), -2.5f);
  EXPECT_EQ(stream->ReadFloat(), 1.0f);
  // Four 4-byte reads leave the position at 16 with one byte still unread, so Eof stays false
  // until that last byte is consumed.
  EXPECT_EQ(stream->Pos(), 16);
  EXPECT_FALSE(stream->Eof());
  EXPECT_EQ(stream->ReadByte(), 0xAB);
  EXPECT_TRUE(stream->Eof());
}

TEST(ReadStream, ReadingPastTheEndGivesZeroAndStopsAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int skip;  // bytes read one by one first
  };
  // In two_bytes_left, 5 bytes minus the 3 skipped leaves 2, too few for a 4-byte int or float;
  // the short read must still give 0 and leave the position at the end rather than partway
  // through.
  const Case cases[] = {{"empty", {}, 0}, {"two_bytes_left", {0x11, 0x22, 0x33, 0x44, 0x55}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each kind runs out of data differently: an int, a float, or a single byte read at the very
    // end. Every kind gets a fresh stream so earlier reads cannot affect it.
    for (int kind = 0; kind < 3; ++kind) {
      auto stream = ReadStream::FromBytes(c.bytes);
      for (int i = 0; i < c.skip; ++i) stream->ReadByte();
      if (kind == 0) {
        EXPECT_EQ(stream->ReadInt(), 0);
      }
      if (kind == 1) {
        EXPECT_EQ(stream->ReadFloat(), 0.0f);
      }
      if (kind == 2) {
        stream->Seek(stream->Size());
        EXPECT_EQ(stream->ReadByte(), 0);
      }
      EXPECT_TRUE(stream->Eof());
      EXPECT_EQ(stream->Pos(), stream->Size());
      EXPECT_EQ(stream->ReadByte(), 0) << "still at the end";
      EXPECT_EQ(stream->Pos(), stream->Size());
    }
  }
}

TEST(ReadStream, SeekClampsAndFlagsPositionsOutsideTheFile) {
  struct Case {
    int64_t seek;
    int64_t pos;
    bool eof;
  };
  // Positions are clamped into 0..Size(), so 7 lands on 6 and both -1 and INT64_MIN land on 0, yet
  // all three are flagged Eof, as is a seek to exactly 6.
  const Case cases[] = {{0, 0, false}, {3, 3, false}, {6, 6, true},
                        {7, 6, true},  {-1, 0, true}, {INT64_MIN, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seek);
    auto stream = ReadStream::FromBytes({1, 2, 3, 4, 5, 6});
    stream->Seek(c.seek);
    EXPECT_EQ(stream->Pos(), c.pos);
    EXPECT_EQ(stream->Eof(), c.eof);
  }
  // A seek back into the file after running off the end reads again.
  auto stream = ReadStream::FromBytes({1, 2, 3, 4, 5, 6});
  // The seek back to 2 clears the Eof flag left by the overrun, and bytes 3, 4, 5, 6 read low byte
  // first give 0x06050403.
  stream->Seek(100);
  stream->Seek(2);
  EXPECT_FALSE(stream->Eof());
  EXPECT_EQ(stream->ReadInt(), 0x06050403);
}

TEST(ReadStream, OpensFilesAndRefusesWhatIsNotOne) {
  testing::TempDir dir;
  const std::string path = dir.File("data.bin");
  // The first four bytes are the int 1, followed by a single byte of 7.
  testing::WriteBytes(path, {0x01, 0x00, 0x00, 0x00, 0x07});
  auto stream = ReadStream::Open(path);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 5);
  EXPECT_EQ(stream->ReadInt(), 1);
  EXPECT_EQ(stream->ReadByte(), 7);

  EXPECT_EQ(ReadStream::Open(dir.File("missing.bin")), nullptr);
  // A directory exists but is not a file, so it gives a null stream just as a missing path does.
  EXPECT_EQ(ReadStream::Open(dir.path().string()), nullptr);
}

TEST(Files, ReadFileBytesReadsEverythingOrFails) {
  testing::TempDir dir;
  // Larger than one read chunk, so the pieces must be joined in order.
  std::vector<uint8_t> data(200 * 1000);
  // The formula i * 7 + i / 256 makes neighbouring chunks differ, so a chunk that was swapped or
  // repeated would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::string path = dir.File("big.bin");
  testing::WriteBytes(path, data);
  // The vector starts out non-empty to show that ReadFileBytes replaces its contents rather than
  // appending to them.
  std::vector<uint8_t> read = {9, 9, 9};
  ASSERT_TRUE(ReadFileBytes(path, read));
  EXPECT_EQ(read, data);

  // An empty file still succeeds and leaves the vector empty, unlike a missing file, which returns
  // false.
  testing::WriteBytes(path, {});
  ASSERT_TRUE(ReadFileBytes(path, read));
  EXPECT_TRUE(read.empty());

  EXPECT_FALSE(ReadFileBytes(dir.File("missing.bin"), read));
  EXPECT_FALSE(ReadFileBytes(dir.path().string(), read));
}

// ---- text output ----

TEST(TextWriter, EndsEveryLineWithCarriageReturnAndLineFeed) {
  testing::TempDir dir;
  const std::string path = dir.File("out.txt");
  testing::WriteBytes(path, std::vector<uint8_t>(100, 'x'));  // longer than what follows: truncated
  {
    TextWriter writer(path);
    ASSERT_TRUE(writer.ok());
    writer.WriteLine("a");
    writer.WriteLine("b");
  }  // the destructor closes and flushes
  const std::vector<uint8_t> want = {'a', '\r', '\n', 'b', '\r', '\n'};
  EXPECT_EQ(testing::ReadBytes(path), want);

  TextWriter writer(path);
  // The length is given explicitly because building the string from a plain char pointer would
  // stop at the embedded zero.
  writer.WriteLine(std::string("\xE9\0z", 3));  // one byte per character, even a zero
  writer.WriteLine("");
  // A second Close does nothing harmful, and a WriteLine after closing adds no bytes and leaves
  // ok() false.
  writer.Close();
  writer.Close();
  writer.WriteLine("after close");
  EXPECT_FALSE(writer.ok());
  const std::vector<uint8_t> want2 = {0xE9, 0x00, 'z', '\r', '\n', '\r', '\n'};
  EXPECT_EQ(testing::ReadBytes(path), want2);
}

TEST(TextWriter, IsNotOkWhereNoFileCanBeMade) {
  testing::TempDir dir;
  // The parent directory does not exist, so the file cannot be created; WriteLine on the failed
  // writer must then do nothing.
  TextWriter writer(dir.File("no-such-dir/out.txt"));
  EXPECT_FALSE(writer.ok());
  writer.WriteLine("ignored");
}

// ---- directories ----

TEST(Files, FileTypeTellsNothingFileAndDirectory) {
  testing::TempDir dir;
  const std::string file = dir.File("file.txt");
  testing::WriteBytes(file, {'x'});
  // An empty path and a path that continues below a regular file both give kNone rather than an
  // error.
  const std::pair<std::string, FileKind> cases[] = {
      {dir.File("missing"), FileKind::kNone},
      {"", FileKind::kNone},
      {file, FileKind::kFile},
      {dir.path().string(), FileKind::kDirectory},
      {file + "/below-a-file", FileKind::kNone},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(FileType(path), kind) << path;
}

// Every test that changes directory goes back to where it started, whatever happens.
class CurrentDirTest : public ::testing::Test {
 protected:
  // start_ is recorded when the fixture is built, before the test body runs, so TearDown restores
  // it even after a failed assertion ends the test early.
  void TearDown() override { std::filesystem::current_path(start_); }
  std::filesystem::path start_ = std::filesystem::current_path();
};

TEST_F(CurrentDirTest, ChangeDirEntersExistingDirectoriesOnly) {
  testing::TempDir dir;
  // canonical resolves any symbolic links in the temporary path, so the comparison with CurrentDir
  // is made between resolved paths.
  const std::string target = std::filesystem::canonical(dir.path()).string();
  ASSERT_TRUE(ChangeDir(target));
  EXPECT_EQ(CurrentDir(), target);
  // Each failed change must leave the current directory where it was.
  EXPECT_FALSE(ChangeDir(dir.File("missing")));
  EXPECT_FALSE(ChangeDir(""));
  EXPECT_EQ(CurrentDir(), target);
}

TEST_F(CurrentDirTest, ScopedCurrentDirRestoresTheDirectory) {
  testing::TempDir dir;
  const std::string before = CurrentDir();
  const std::string target = std::filesystem::canonical(dir.path()).string();
  {
    ScopedCurrentDir scoped(target);
    EXPECT_TRUE(scoped.entered());
    EXPECT_EQ(CurrentDir(), target);
  }
  EXPECT_EQ(CurrentDir(), before);

  // The exception unwinds through the ScopedCurrentDir destructor, which must put the directory
  // back during unwinding.
  EXPECT_THROW(
      {
        ScopedCurrentDir scoped(target);
        EXPECT_EQ(CurrentDir(), target);
        throw std::runtime_error("passing through");
      },
      std::runtime_error);
  EXPECT_EQ(CurrentDir(), before);

  {
    // When the target does not exist nothing is entered, and the destructor must not move the
    // directory either.
    ScopedCurrentDir scoped(dir.File("missing"));
    EXPECT_FALSE(scoped.entered());
    EXPECT_EQ(CurrentDir(), before);
  }
  EXPECT_EQ(CurrentDir(), before);
}

}  // namespace
}  // namespace tessel::platform
