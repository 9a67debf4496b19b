// Start-up recovery and the store command's check on damaged database files: only the mark that
// an unfinished store command leaves is ever cut off. A record cut short by a truncation, or a
// fragment that a changed FileSize makes the walk land in, is damage: the file keeps every byte,
// the records are listed as far as the walk reaches, and stores are refused with the offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr size_t kFileSizeAt = size_t(header_layout::kFileSize.offset);

class RecoveryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Records of several sizes, one of them empty and one of 3,000 bytes.
    const std::vector<std::string> contents = {PatternBytes(10, 1), PatternBytes(3000, 2), "",
                                               PatternBytes(700, 3), PatternBytes(1500, 4)};
    for (size_t i = 0; i < contents.size(); ++i) {
      starts.push_back(whole.size());
      whole += RecordBytes(int32_t(i + 1), 1, contents[i]);
    }
  }

  // Writes bytes as the database file, runs start-up recovery and returns how many bytes it cut.
  int64_t BytesCutByRecovery(const std::string& bytes) {
    WriteBytes(Database(), bytes);
    RecoverDatabase();
    const std::string after = ReadBytes(Database());
    EXPECT_EQ(after, bytes.substr(0, after.size())) << "recovery only ever cuts";
    return int64_t(bytes.size()) - int64_t(after.size());
  }

  std::string whole;
  std::vector<size_t> starts;  // where each record begins
};

std::string WithFileSize(std::string bytes, size_t recordStart, int32_t fileSize) {
  for (size_t i = 0; i < 4; ++i) {
    bytes[recordStart + kFileSizeAt + i] = char(uint32_t(fileSize) >> (8 * i));
  }
  return bytes;
}

int32_t FileSizeAt(const std::string& bytes, size_t recordStart) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value |= uint32_t(uint8_t(bytes[recordStart + kFileSizeAt + i])) << (8 * i);
  }
  return int32_t(value);
}

TEST_F(RecoveryTest, TruncationAtAnyOffsetCutsNothing) {
  int64_t cut = 0;
  int damagedFiles = 0;
  for (size_t length = 1; length < whole.size(); ++length) {
    const int64_t bytes = BytesCutByRecovery(whole.substr(0, length));
    cut += bytes;
    damagedFiles += bytes > 0 ? 1 : 0;
  }
  EXPECT_EQ(cut, 0) << damagedFiles << " of " << whole.size() - 1 << " truncations lost bytes";
}

TEST_F(RecoveryTest, FileSizeBitFlipsCutNothing) {
  int64_t cut = 0;
  int damagedFiles = 0, flips = 0;
  for (size_t start : starts) {
    for (int bit = 0; bit < 32; ++bit) {
      ++flips;
      const int32_t flipped = int32_t(uint32_t(FileSizeAt(whole, start)) ^ (1u << bit));
      const int64_t bytes = BytesCutByRecovery(WithFileSize(whole, start, flipped));
      cut += bytes;
      damagedFiles += bytes > 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(cut, 0) << damagedFiles << " of " << flips << " FileSize bit flips lost bytes";
}

// The flip of a 3,000-byte record's FileSize to 3,064 makes the walk land 64 bytes into the
// header of the last record, with fewer than 500 bytes left before the end.
TEST_F(RecoveryTest, FileSizeGrownBy64KeepsTheRecordAfterIt) {
  const std::string sound = RecordBytes(1, 1, "first") + RecordBytes(2, 1, PatternBytes(3000, 2)) +
                            RecordBytes(3, 1, PatternBytes(40, 3));
  const std::string damaged = WithFileSize(sound, 505, 3064);
  ASSERT_EQ(FileSizeAt(sound, 505), 3000);
  EXPECT_EQ(BytesCutByRecovery(damaged), 0);
  EXPECT_EQ(RecoverDatabase().end, WalkEnd::Damaged);
  StoreCommand command;
  const AppendStatus status = BeginStore(command);
  EXPECT_EQ(FinishStore(command), IoError::None);
  EXPECT_EQ(status.outcome, AppendOutcome::DatabaseDamaged);
  EXPECT_EQ(ReadBytes(Database()), damaged);
}

}  // namespace
