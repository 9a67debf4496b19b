#include "tests/unit/support/bad_sector_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/test_hooks.h"

namespace {

constexpr int64_t kLength = 3000;

void MakeFile(const std::string& path) {
  const std::vector<uint8_t> bytes(size_t(kLength), 7);
  DiskFile file;
  ASSERT_EQ(FileOpen(path, OpenMode::CreateIfMissing, file), IoError::None);
  ASSERT_EQ(FileWrite(file, bytes.data(), bytes.size()), IoError::None);
  FileClose(file);
}

// Reads size bytes at `at` of the open file; whether it failed.
bool ReadFails(DiskFile& file, int64_t at, size_t size) {
  std::vector<uint8_t> buffer(size);
  size_t got = 0;
  EXPECT_EQ(FileSeek(file, at), IoError::None);
  const IoError read = FileRead(file, buffer.data(), size, &got);
  return read != IoError::None;
}

}  // namespace

void ExpectReadsOverTheBadRangeFail(const std::string& path, const std::string& other) {
  MakeFile(path);
  MakeFile(other);
  struct Case {
    int64_t at;
    size_t size;
    bool fails;
  };
  // The range is [1000, 1100).
  const Case cases[] = {
      {0, 1000, false},    // ends right before it
      {0, 1001, true},     // its first byte
      {1099, 1, true},     // its last byte
      {1100, 500, false},  // starts right after it
      {900, 1000, true},   // all of it
      {1040, 20, true},    // inside it
      {2990, 100, false},  // past it, and past the end of the file
  };
  FailReadsOfRange(path, 1000, 1100);
  DiskFile file, beside;
  ASSERT_EQ(FileOpen(path, OpenMode::MustExist, file), IoError::None);
  ASSERT_EQ(FileOpen(other, OpenMode::MustExist, beside), IoError::None);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    for (const Case& c : cases) {
      SCOPED_TRACE("attempt " + std::to_string(attempt) + ", " + std::to_string(c.size) +
                   " bytes at " + std::to_string(c.at));
      EXPECT_EQ(ReadFails(file, c.at, c.size), c.fails);
      EXPECT_FALSE(ReadFails(beside, c.at, c.size)) << "another file has no bad range";
    }
  }
  FailReadsOfRange(path, 0, 0);
  EXPECT_FALSE(ReadFails(file, 900, 1000)) << "switched off";

  // Read 2 fails, and from then on so does every read that touches the bytes it asked for.
  FailReadNumber(2, ReadFault::BadSector);
  EXPECT_FALSE(ReadFails(file, 0, 100));
  EXPECT_TRUE(ReadFails(file, 2000, 100));
  EXPECT_TRUE(ReadFails(file, 2099, 10));
  EXPECT_TRUE(ReadFails(file, 1950, 51));
  EXPECT_FALSE(ReadFails(file, 1950, 50));
  EXPECT_FALSE(ReadFails(beside, 2000, 100));
  FailReadNumber(0);
  FailReadsOfRange(path, 0, 0);
  EXPECT_FALSE(ReadFails(file, 2000, 100));
  FileClose(file);
  FileClose(beside);
}
