// The header walk and the lookups by File ID: where the walk goes on records of zero size, cut
// short, with a damaged FileSize or past 2 GiB; the first of two records with one ID; rewriting
// the header a lookup found.
#include "database/record_scan.h"

#include "database/record_content.h"
#include "database/record_marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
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

// The walk reads ahead in blocks. A file of many small records, a few larger than a block, and a
// header cut short at its end: the offsets of every record, in order.
class ReadAheadTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string bytes;
    for (int32_t id = 1; id <= 3000; ++id) {
      offsets.push_back(int64_t(bytes.size()));
      const size_t size = id % 1000 == 0 ? (3u << 20) + size_t(id) : size_t(id * 37 % 1500);
      bytes += RecordBytes(id, 1, PatternBytes(size, unsigned(id)));
    }
    offsets.push_back(int64_t(bytes.size()));
    bytes += HeaderBytes(MakeHeader(3001, 1, 0)).substr(0, 300);
    WriteBytes(Database(), bytes);
  }

  // Walks the file, visit (when given) acting on each record; returns the offsets visited.
  std::vector<int64_t> Walk(
      IoError* result,
      const std::function<void(::Database&, const RecordCursor&)>& visit = nullptr) {
    std::vector<int64_t> seen;
    ::Database db;
    EXPECT_TRUE(OpenDatabase(db));
    *result = ScanRecords(db, [&](const RecordCursor& record) {
      seen.push_back(record.headerAt);
      if (visit) visit(db, record);
      return Visit::Continue;
    });
    CloseDatabase(db);
    return seen;
  }

  std::vector<int64_t> offsets;
};

TEST_F(ReadAheadTest, EveryHeaderIsVisitedWithFarFewerReadsThanHeaders) {
  FailReadNumber(0);
  EXPECT_EQ(VisitedOffsets(), offsets);
  EXPECT_LT(ReadsSeen(), int(offsets.size()) / 10);
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{0}))
      << "the header cut short reads with zeros past the end";
}

// What a visitor writes is what the rest of the walk reads: never a block read before the write.
TEST_F(ReadAheadTest, WalkReadsWhatAVisitorWrote) {
  IoError result = IoError::Other;
  std::vector<int32_t> ids;
  const std::vector<int64_t> seen = Walk(&result, [&](::Database& db, const RecordCursor& record) {
    ids.push_back(record.header.FileID());
    if (record.header.FileID() % 2 == 1 && record.End() + kHeader <= db.length) {
      RecordCursor next;
      next.headerAt = record.End();
      ASSERT_EQ(ReadAt(db, next.headerAt, next.header.bytes.data(), size_t(kHeader)),
                IoError::None);
      next.header.SetFileID(-next.header.FileID());
      ASSERT_EQ(WriteHeaderInPlace(db, next), IoError::None);
    }
  });
  EXPECT_EQ(result, IoError::None);
  EXPECT_EQ(seen, offsets);
  for (size_t i = 1; i + 1 < ids.size(); ++i) {
    EXPECT_EQ(ids[i], i % 2 == 1 ? -int32_t(i + 1) : int32_t(i + 1)) << "record " << i + 1;
  }

  // A cut behind the record being visited ends the walk there.
  const std::vector<int64_t> cut = Walk(&result, [&](::Database& db, const RecordCursor& record) {
    if (record.header.FileID() == 9) ASSERT_EQ(CutBackTo(db, record.End()), IoError::None);
  });
  EXPECT_EQ(result, IoError::None);
  EXPECT_EQ(cut, std::vector<int64_t>(offsets.begin(), offsets.begin() + 9));
}

// Every read of the walk failing in turn: once (an error, or too few bytes), which the walk gets
// over by reading the headers of that block alone, and for good (a bad sector under the bytes it
// asked for), which ends the walk at the header the block began with, as that header's own read
// fails too. The failure is returned, never taken for the end of the file, and the reads after it
// find the same records again.
TEST_F(ReadAheadTest, FailedBlockReadEndsTheWalkOnlyWhereItsFirstHeaderIsUnreadable) {
  IoError result = IoError::Other;
  FailReadNumber(0);
  Walk(&result);
  const int reads = ReadsSeen();
  for (ReadFault fault : {ReadFault::Error, ReadFault::Short, ReadFault::BadSector}) {
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE("fault " + std::to_string(int(fault)) + ", read " + std::to_string(n));
      FailReadNumber(n, fault);
      const std::vector<int64_t> seen = Walk(&result);
      FailReadNumber(0);
      FailReadsOfRange({}, 0, 0);
      if (fault != ReadFault::BadSector) {
        EXPECT_EQ(result, IoError::None);
        EXPECT_EQ(seen, offsets);
        continue;
      }
      EXPECT_NE(result, IoError::None);
      ASSERT_LT(seen.size(), offsets.size());
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), offsets.begin()));
    }
  }
  EXPECT_EQ(VisitedOffsets(), offsets);
}

}  // namespace
