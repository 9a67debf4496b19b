// Loading the file list: which records each view lists and in what order, on an empty, a missing
// and a normal database file.
#include "database/list_loading.h"

#include "database/record_marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

using ListLoadingTest = EngineTest;

TEST_F(ListLoadingTest, EmptyDatabaseListsNothingAndFindsNoRecord) {
  WriteBytes(Database(), "");
  const ListResult list = Listed(0);
  EXPECT_EQ(list.clears, 1);
  EXPECT_TRUE(list.ids.empty());
  EXPECT_TRUE(ListedIds(1).empty());

  bool matched = true;
  EXPECT_EQ(ContentOf(1, &matched), "");
  EXPECT_FALSE(matched);
  EXPECT_EQ(MarkRecordDeleted(1), IoError::NotFound);
  EXPECT_EQ(LengthOf(Database()), 0);
}

TEST_F(ListLoadingTest, MissingDatabaseIsCreatedEmptyByTheFirstOperation) {
  ASSERT_FALSE(FileIsThere(Database()));
  EXPECT_TRUE(ListedIds(0).empty());
  EXPECT_EQ(LengthOf(Database()), 0);
}

// Every record is a row of exactly one view: flag 1 of the normal one, every other flag (0, and a
// damaged one such as 7 or -1) of the deleted files' view, where UnDelete can reach it.
TEST_F(ListLoadingTest, NormalViewListsFlagOneAndTheDeletedViewEveryOtherFlagInFileOrder) {
  std::string bytes;
  const std::pair<int32_t, int32_t> records[] = {{1, 1}, {2, 0}, {3, 1}, {4, 7}, {5, -1}, {6, 0}};
  for (const auto& [id, flag] : records) bytes += RecordBytes(id, flag, PatternBytes(size_t(id)));
  WriteBytes(Database(), bytes);

  const ListResult normal = Listed(0);
  EXPECT_EQ(normal.ids, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(normal.clears, 1);
  EXPECT_TRUE(normal.clearedFirst);
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{2, 4, 5, 6}));
}

// A FileSize flipped negative hides nothing behind it any more: the records found past the
// damage are listed after those the walk reaches (the damaged header among them), in file order.
TEST_F(ListLoadingTest, RecordsFoundPastTheDamageFollowTheRecordsBeforeIt) {
  FileHeader damaged = MakeHeader(2, 1, 0, "c:\\docs\\two.txt");
  damaged.SetFileSize(-5);
  const std::string bytes = RecordBytes(1, 1, PatternBytes(40), "c:\\docs\\one.txt") +
                            HeaderBytes(damaged) + PatternBytes(300, 2) +
                            RecordBytes(3, 1, PatternBytes(70, 3), "c:\\docs\\three.txt") +
                            RecordBytes(4, 0, PatternBytes(9, 4), "c:\\docs\\four.txt") +
                            RecordBytes(5, 1, PatternBytes(20, 5), "c:\\docs\\five.txt");
  WriteBytes(Database(), bytes);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{4}));
}

}  // namespace
