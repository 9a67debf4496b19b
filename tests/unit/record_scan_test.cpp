// The header walk and the lookups by File ID: where the walk goes on records of zero size, cut
// short, with a damaged FileSize or past 2 GiB; the first of two records with one ID; rewriting
// the header a lookup found.
#include "database/record_scan.h"

#include "database/record_content.h"
#include "database/record_marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;

using RecordScanTest = EngineTest;

TEST_F(RecordScanTest, OperationsByIdActOnTheFirstOfTwoRecordsWithOneId) {
  WriteBytes(Database(),
             RecordBytes(5, 1, "first") + RecordBytes(5, 1, "second!") + RecordBytes(6, 1, "x"));
  const std::string before = ReadBytes(Database());
  EXPECT_EQ(ContentOf(5), "first");

  const std::string target = folder.File("restored");
  EXPECT_EQ(WriteContentToFile(5, target), IoError::None);
  EXPECT_EQ(ReadBytes(target), "first");

  EXPECT_EQ(MarkRecordDeleted(5), IoError::None);
  const std::vector<size_t> changed = Differences(before, ReadBytes(Database()));
  ASSERT_EQ(changed, (std::vector<size_t>{322}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{5, 6}));  // the second record with ID 5
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{5}));
}

TEST_F(RecordScanTest, ZeroSizeRecordIsFollowedDirectlyByTheNextHeader) {
  WriteBytes(Database(), RecordBytes(1, 1, "") + RecordBytes(2, 1, "abc"));
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, kHeader}));
  bool matched = false;
  EXPECT_EQ(ContentOf(1, &matched), "");
  EXPECT_TRUE(matched);
  EXPECT_EQ(ContentOf(2), "abc");
}

TEST_F(RecordScanTest, HeaderCutShortReadsWithItsMissingBytesAsZero) {
  const std::string first = RecordBytes(1, 1, "x");
  const std::string cut = HeaderBytes(MakeHeader(2, 1, 0)).substr(0, 300);
  WriteBytes(Database(), first + cut);
  std::vector<FileHeader> seen;
  ::Database db;
  ASSERT_TRUE(OpenDatabase(db));
  EXPECT_EQ(ScanRecords(db,
                        [&](const RecordCursor& record) {
                          seen.push_back(record.header);
                          return Visit::Continue;
                        }),
            IoError::None);
  CloseDatabase(db);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].FileID(), 0) << "FileID lies past byte 300";
  EXPECT_EQ(seen[1].ActiveFlag(), 0);
  EXPECT_EQ(seen[1].FileDate(), "2010-03-05  14:07:09");
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{0}));
  EXPECT_EQ(ReadBytes(Database()), first + cut) << "reading never writes";
}

TEST_F(RecordScanTest, DamagedFileSizeEndsTheScanWithoutMovingBackwards) {
  struct Case {
    const char* name;
    int32_t fileSize;
  };
  const Case cases[] = {{"negative", -500},
                        {"most negative", INT32_MIN},
                        {"past the end", 900},
                        {"largest", INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = RecordBytes(1, 1, "first");
    WriteBytes(Database(), first + HeaderBytes(MakeHeader(2, 1, c.fileSize)) +
                               RecordBytes(3, 1, "past the damage"));
    EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, int64_t(first.size())}));
    // The walk stops there; the list shows the record after the damage too, as the finding of
    // records finds it, and its content is read from there.
    EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3}));
    bool matched = false;
    EXPECT_EQ(ContentOf(3, &matched), "past the damage");
    EXPECT_TRUE(matched);
    ::Database db;
    ASSERT_TRUE(OpenDatabase(db));
    EXPECT_EQ(ScanRecords(db, [](const RecordCursor&) { return Visit::Continue; }), IoError::None);
    EXPECT_GE(db.position, int64_t(first.size()) + kHeader);
    CloseDatabase(db);
  }
}

TEST_F(RecordScanTest, ScanReachesARecordThatStartsPastTwoGiB) {
  const int32_t bigSize = 2147483000;
  const int64_t second = kHeader + bigSize;
  const std::string tail = RecordBytes(2, 1, "tail");
  MakeLongFile(Database(), second + int64_t(tail.size()), HeaderBytes(MakeHeader(1, 1, bigSize)),
               second, tail);
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, second}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ContentOf(2), "tail");
}

TEST_F(RecordScanTest, RewriteHeaderAfterFindRecordChangesOnlyThatHeader) {
  const std::string a = RecordBytes(1, 1, "one");
  WriteBytes(Database(), a + RecordBytes(2, 1, "two") + RecordBytes(3, 1, "three"));
  const std::string before = ReadBytes(Database());

  ::Database db;
  ASSERT_TRUE(OpenDatabase(db));
  RecordCursor record;
  EXPECT_EQ(RewriteHeader(db, record), IoError::NotFound) << "no header has been read yet";
  ASSERT_EQ(FindRecord(db, 2, record), IoError::None);
  EXPECT_EQ(record.headerAt, int64_t(a.size()));
  EXPECT_EQ(db.position, int64_t(a.size()) + kHeader);
  record.header.SetDescription("Mine");
  EXPECT_EQ(RewriteHeader(db, record), IoError::None);
  CloseDatabase(db);

  const std::string after = ReadBytes(Database());
  ASSERT_EQ(after.size(), before.size());
  for (size_t at : Differences(before, after)) {
    EXPECT_TRUE(at >= a.size() + 326 && at < a.size() + 326 + 5) << "byte " << at << " changed";
  }
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3}));
  ::Database again;
  ASSERT_TRUE(OpenDatabase(again));
  RecordCursor none;
  EXPECT_EQ(FindRecord(again, 4, none), IoError::NotFound);
  EXPECT_LT(none.headerAt, 0) << "a lookup that matched nothing hands out no record";
  CloseDatabase(again);
}

}  // namespace
