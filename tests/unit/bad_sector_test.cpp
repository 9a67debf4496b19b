// A bad sector in the database file: reads that touch it fail every time they are tried. Under a
// stored file's content it costs nothing but that content (the walk never needs it, even though
// it reads ahead in blocks that hold content too): the list, a store, a search by name and a
// mark go on past it. Under a header it is reported at that header, as any failed header read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/header_creation.h"
#include "database/list_loading.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/search_match.h"
#include "database/store_command.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/bad_sector_reads.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
constexpr int32_t kRecords = 300;

std::string NameOf(int32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "c:\\docs\\file%04d.txt", id);
  return name;
}

// kRecords small records (the read-ahead soon takes a block of many of them), every header's
// offset kept.
class BadSectorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (int32_t id = 1; id <= kRecords; ++id) {
      headerAt.push_back(int64_t(original.size()));
      original +=
          RecordBytes(id, 1, PatternBytes(size_t(100 + id * 37 % 1400), unsigned(id)), NameOf(id));
    }
    WriteBytes(Database(), original);
    maxFileId = kRecords;
  }
  int64_t ContentAt(int32_t id) const { return headerAt[size_t(id - 1)] + kHeader; }

  // The list of the active view; result gets LoadList's.
  std::vector<int32_t> Listed(IoError* result) {
    std::vector<int32_t> ids;
    *result = LoadList(
        {[&] { ids.clear(); }, [&](const FileHeader& header) { ids.push_back(header.FileID()); }},
        0);
    return ids;
  }

  std::vector<int32_t> Searched(const std::string& term, IoError* result) {
    SearchQuery query;
    query.term = term;
    query.lowerCase = [](std::string&) {};
    std::vector<int32_t> found;
    *result = SearchDatabase(query, [&](const FileHeader& h) { found.push_back(h.FileID()); });
    return found;
  }

  std::vector<int64_t> headerAt;
  std::string original;
};

std::vector<int32_t> IdsUpTo(int32_t last) {
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= last; ++id) ids.push_back(id);
  return ids;
}

// The bad range under a few bytes in the middle of one record's content: the 3rd (in the first,
// smallest block of the walk), and one far in (in a block of many records).
TEST_F(BadSectorTest, BadContentCostsNoRecordStoreSearchOrMark) {
  for (const int32_t bad : {3, 200}) {
    SCOPED_TRACE("record " + std::to_string(bad));
    WriteBytes(Database(), original);
    FailReadsOfRange(Database(), ContentAt(bad) + 40, ContentAt(bad) + 41);

    IoError result = IoError::Other;
    FailReadNumber(0);
    EXPECT_EQ(Listed(&result), IdsUpTo(kRecords));
    EXPECT_EQ(result, IoError::None);
    // Past the span of the block that failed the walk reads blocks again: near the start, the
    // headers read alone are a few.
    if (bad == 3) EXPECT_LT(ReadsSeen(), kRecords / 10);

    EXPECT_EQ(Searched("file0299.", &result), std::vector<int32_t>{299});
    EXPECT_EQ(result, IoError::None);

    // A store after it appends its record whole.
    const std::string content = "stored past the bad sector";
    FileHeader header;
    ASSERT_EQ(CreateHeader(MakeSourceFile("new.txt", content), header), IoError::None);
    EXPECT_TRUE(AppendRecord(header).Appended());
    EXPECT_TRUE(ReadBytes(Database()) == original + HeaderBytes(header) + content);

    EXPECT_EQ(MarkRecords({kRecords}, 0), IoError::None);
    std::vector<int32_t> left = IdsUpTo(kRecords - 1);
    left.push_back(header.FileID());
    EXPECT_EQ(Listed(&result), left);
    EXPECT_EQ(result, IoError::None);
  }
}

// The bad range under a header (its last byte, or all of it with the content before): the walk
// stops before that record and says why; the list holds the records before it, a store is
// refused and changes nothing, a search says it did not reach the end.
TEST_F(BadSectorTest, BadHeaderIsReportedAtThatHeader) {
  for (const int32_t bad : {3, 200}) {
    for (const bool withContentBefore : {false, true}) {
      SCOPED_TRACE("record " + std::to_string(bad) + (withContentBefore ? ", with content" : ""));
      const int64_t at = headerAt[size_t(bad - 1)];
      const int64_t from = withContentBefore ? at - 50 : at + kHeader - 1;
      FailReadsOfRange(Database(), from, at + kHeader);

      std::vector<int64_t> walked;
      ::Database db;
      ASSERT_TRUE(OpenDatabase(db));
      const IoError walk = ScanRecords(db, [&](const RecordCursor& record) {
        walked.push_back(record.headerAt);
        return Visit::Continue;
      });
      CloseDatabase(db);
      EXPECT_NE(walk, IoError::None);
      EXPECT_EQ(walked, std::vector<int64_t>(headerAt.begin(), headerAt.begin() + (bad - 1)));

      IoError result = IoError::None;
      EXPECT_EQ(Listed(&result), IdsUpTo(bad - 1));
      EXPECT_NE(result, IoError::None);

      FileHeader header;
      ASSERT_EQ(CreateHeader(MakeSourceFile("new.txt", "refused"), header), IoError::None);
      EXPECT_FALSE(AppendRecord(header).Appended());
      FailReadsOfRange("", 0, 0);
      EXPECT_TRUE(ReadBytes(Database()) == original);
      FailReadsOfRange(Database(), from, at + kHeader);

      EXPECT_TRUE(Searched("file0299.", &result).empty());
      EXPECT_NE(result, IoError::None);
    }
  }
}

// The hook itself, on this build's file layer (POSIX natively, Win32 under Wine).
TEST_F(BadSectorTest, ReadsOverTheBadRangeFailEveryTime) {
  ExpectReadsOverTheBadRangeFail(folder.File("bad.bin"), folder.File("sound.bin"));
}

}  // namespace
