// Marking records deleted and active: exactly the four bytes of one ActiveFlag change, the first
// record of each File ID is marked, and a damaged flag is undeleted to 1.
#include "database/record_marking.h"

#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/store_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

using RecordMarkingTest = NewRecordTest;

// One flipped bit turns ActiveFlag 1 into 3. That is damage of the one record, not of the file:
// the walk still ends at the file's end (stores and compaction go on), start-up counts such
// records and notes the first, the deleted files' view lists them, UnDelete writes 1 over the
// flag and nothing else, and compaction keeps them byte for byte.
TEST_F(RecordMarkingTest, ActiveFlagNeitherZeroNorOneIsNotedListedAsDeletedAndUndeletedToOne) {
  const std::string first = RecordBytes(1, 1, "one");
  const std::string flipped = RecordBytes(2, 3, "two");
  const std::string rest =
      RecordBytes(3, 0, "three") + RecordBytes(4, -1, "") + RecordBytes(5, 2, PatternBytes(40));
  const std::string before = first + flipped + rest;
  WriteBytes(Database(), before);

  const WalkSummary walk = RecoverDatabase();
  EXPECT_EQ(walk.end, WalkEnd::AtEnd);
  EXPECT_EQ(walk.damagedFlags, 3);
  EXPECT_EQ(walk.firstDamagedFlagId, 2);
  EXPECT_EQ(walk.firstDamagedFlagAt, int64_t(first.size()));
  EXPECT_EQ(ReadBytes(Database()), before) << "start-up changes nothing";

  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{2, 3, 4, 5}));

  ASSERT_EQ(MarkRecordActive(2), IoError::None);
  const std::string undeleted = ReadBytes(Database());
  // 3 and 1 differ in one bit of the flag's first byte; no other byte of the file changes.
  EXPECT_EQ(Differences(before, undeleted),
            (std::vector<size_t>{first.size() + size_t(header_layout::kActiveFlag.offset)}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(ContentOf(2), "two");

  const WalkSummary after = RecoverDatabase();
  EXPECT_EQ(after.damagedFlags, 2);
  EXPECT_EQ(after.firstDamagedFlagId, 4);
  EXPECT_EQ(after.firstDamagedFlagAt, int64_t(first.size() + flipped.size() + 505));

  const std::string source = MakeSourceFile("new.txt", "new");
  ASSERT_EQ(CreateHeader(source, header), IoError::None);
  ASSERT_TRUE(AppendRecord(header).Appended()) << "a damaged flag does not stop stores";
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, header.FileID()}));
}

TEST_F(RecordMarkingTest, MarkingChangesExactlyOneFourByteField) {
  const std::string a = RecordBytes(1, 1, "one"), b = RecordBytes(2, 1, PatternBytes(700));
  WriteBytes(Database(), a + b + RecordBytes(3, 0, "three"));
  const std::string before = ReadBytes(Database());
  const size_t flagAt = a.size() + 322;

  ASSERT_EQ(MarkRecordDeleted(2), IoError::None);
  const std::string deleted = ReadBytes(Database());
  ASSERT_EQ(deleted.size(), before.size());
  for (size_t at : Differences(before, deleted)) {
    EXPECT_TRUE(at >= flagAt && at < flagAt + 4) << "byte " << at << " changed";
  }
  EXPECT_EQ(deleted.substr(flagAt, 4), std::string(4, '\0'));

  EXPECT_EQ(MarkRecordDeleted(2), IoError::None);
  EXPECT_EQ(ReadBytes(Database()), deleted) << "deleting again writes the same bytes";
  EXPECT_EQ(MarkRecordActive(2), IoError::None);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(MarkRecordActive(42), IoError::NotFound);
  EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(RecordMarkingTest, MarkRecordsMarksTheFirstRecordOfEachIdInOneWalk) {
  WriteBytes(Database(), RecordBytes(1, 1, "a") + RecordBytes(2, 1, "b") + RecordBytes(1, 1, "c") +
                             RecordBytes(3, 1, "d"));
  EXPECT_EQ(MarkRecords({3, 1, 99, 3}, 0), IoError::None);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(MarkRecords({1, 3}, 1), IoError::None);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 1, 3}));
}

}  // namespace
