// A database file of more than 6 GiB, built of a few real records and records whose content is a
// hole (sparse, so that the test costs no disk): its list, a store onto its end, a restore, a mark
// and a search of the records past 2 GiB and past 4 GiB, and the summary's totals past 2^32.
// Skipped where the file system makes no holes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_content.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/reports.h"
#include "database/search_match.h"
#include "database/store_command.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
constexpr int32_t kHoles = int32_t(kMaxContentSize);  // the largest content, all of it a hole
constexpr int64_t k2GiB = int64_t(1) << 31;
constexpr int64_t k4GiB = int64_t(1) << 32;

struct Piece {
  int32_t id;
  int32_t activeFlag;
  std::string path;
  std::string content;  // empty: a content of kHoles bytes, all a hole
};

// Records in file order: small ones before 2 GiB, past 2 GiB and past 4 GiB, with three records
// of holes between them (the middle one deleted), and one more record of holes at the end.
const std::vector<Piece>& Pieces() {
  static const std::vector<Piece> pieces = {
      {1, 1, "c:\\docs\\first.txt", "the first record"},
      {2, 1, "c:\\disk\\image-one.bin", ""},
      {3, 1, "c:\\docs\\beyond two.txt", "a needle past 2 GiB"},
      {4, 0, "c:\\disk\\image-two.bin", ""},
      {5, 1, "c:\\docs\\beyond four.txt", "a needle past 4 GiB"},
      {6, 1, "c:\\disk\\image-three.bin", ""},
  };
  return pieces;
}

int64_t ContentSizeOf(const Piece& piece) {
  return piece.content.empty() ? kHoles : int64_t(piece.content.size());
}

class LargeDatabaseTest : public NewRecordTest {
 protected:
  void SetUp() override {
    NewRecordTest::SetUp();
    DiskFile file;
    ASSERT_EQ(FileOpen(Database(), OpenMode::CreateIfMissing, file), IoError::None);
    int64_t at = 0;
    for (const Piece& piece : Pieces()) {
      headerAt.push_back(at);
      std::string bytes = HeaderBytes(
          MakeHeader(piece.id, piece.activeFlag, int32_t(ContentSizeOf(piece)), piece.path));
      bytes += piece.content;
      ASSERT_EQ(FileSeek(file, at), IoError::None);
      ASSERT_EQ(FileWrite(file, bytes.data(), bytes.size()), IoError::None);
      at += kHeader + ContentSizeOf(piece);
    }
    ASSERT_EQ(FileSeek(file, at), IoError::None);
    ASSERT_EQ(FileSetEnd(file), IoError::None);
    FileClose(file);
    length = at;
    if (!IsSparseFile(Database())) {
      std::filesystem::remove(Database());
      GTEST_SKIP() << "the file system of " << folder.Path() << " makes no holes";
    }
  }

  // The bytes of the database file at offset.
  std::string BytesAt(int64_t offset, size_t size) {
    DiskFile file;
    std::string bytes(size, '\0');
    size_t got = 0;
    EXPECT_EQ(FileOpen(Database(), OpenMode::MustExist, file), IoError::None);
    EXPECT_EQ(FileSeek(file, offset), IoError::None);
    EXPECT_EQ(FileRead(file, bytes.data(), size, &got), IoError::None);
    FileClose(file);
    bytes.resize(got);
    return bytes;
  }

  std::vector<int64_t> headerAt;
  int64_t length = 0;
};

TEST_F(LargeDatabaseTest, TheWalkAndTheListReachEveryRecordPast2And4GiB) {
  ASSERT_GT(headerAt[2], k2GiB);
  ASSERT_GT(headerAt[4], k4GiB);
  EXPECT_EQ(VisitedOffsets(), headerAt);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3, 5, 6}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{4}));
  struct Database db;
  ASSERT_TRUE(OpenDatabase(db));
  const WalkSummary walk = WalkWholeFile(db);
  CloseDatabase(db);
  EXPECT_EQ(walk.end, WalkEnd::AtEnd);
  EXPECT_EQ(walk.stopsAt, length);
}

TEST_F(LargeDatabaseTest, RecordsPast2And4GiBAreRestoredByteForByte) {
  EXPECT_EQ(ContentOf(3), "a needle past 2 GiB");
  EXPECT_EQ(ContentOf(5), "a needle past 4 GiB");
  const std::string restored = folder.File("restored.txt");
  ASSERT_EQ(WriteContentToFile(5, restored), IoError::None);
  EXPECT_EQ(ReadBytes(restored), "a needle past 4 GiB");
}

// A store onto the end, past 6 GiB: the record goes where the walk ended, is found by the next
// walk, and restores byte for byte.
TEST_F(LargeDatabaseTest, AStoreGoesOntoTheEndPast6GiB) {
  const std::string content = PatternBytes(3 * kContentChunkSize + 5);
  const std::string source = MakeSourceFile("new.dat", content);
  StoreCommand command;
  ASSERT_TRUE(BeginStore(command).Appended());
  ASSERT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
  const AppendStatus status = AppendToStore(command, header);
  ASSERT_TRUE(status.Appended()) << int(status.outcome) << " " << IoErrorText(status.io);
  ASSERT_EQ(FinishStore(command), IoError::None);
  EXPECT_EQ(header.FileID(), 7);
  EXPECT_EQ(LengthOf(Database()), length + kHeader + int64_t(content.size()));
  std::vector<int64_t> expected = headerAt;
  expected.push_back(length);
  EXPECT_EQ(VisitedOffsets(), expected);
  EXPECT_TRUE(ContentOf(7) == content);
  EXPECT_EQ(BytesAt(length + 270, 4), std::string("\x05\x00\x30\x00", 4));  // FileSize
}

// Marking rewrites the 4 bytes of ActiveFlag in place, past 2 GiB and past 4 GiB alike.
TEST_F(LargeDatabaseTest, MarkingRewritesTheFlagOfRecordsPast2And4GiBInPlace) {
  for (const int32_t id : {3, 5}) {
    SCOPED_TRACE(id);
    const int64_t at = headerAt[size_t(id - 1)];
    const std::string before = BytesAt(at, size_t(kHeader));
    ASSERT_EQ(MarkRecordDeleted(id), IoError::None);
    const std::string after = BytesAt(at, size_t(kHeader));
    EXPECT_EQ(Differences(before, after), (std::vector<size_t>{322}));
    EXPECT_EQ(after.substr(322, 4), std::string("\0\0\0\0", 4));
  }
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{3, 4, 5}));
  ASSERT_EQ(MarkRecordActive(5), IoError::None);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 5, 6}));
  EXPECT_EQ(LengthOf(Database()), length);
}

// A search by name and by text content finds the records past 2 and 4 GiB; the holes of the
// records between them are skipped unread (they are no text type), and the progress counts
// bytes of the whole file.
TEST_F(LargeDatabaseTest, ASearchFindsRecordsPast2And4GiBByNameAndContent) {
  struct Case {
    const char* term;
    bool content;
    std::vector<int32_t> found;
  };
  const Case cases[] = {
      {"beyond", false, {3, 5}}, {"needle", false, {}}, {"needle", true, {3, 5}},
      {"past 4 gib", true, {}},  // the content is searched as stored, capitals and all
      {"image", false, {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    SearchQuery query;
    query.term = c.term;
    query.includeContent = c.content;
    query.textTypes = ".txt";
    query.lowerCase = [](std::string&) {};
    int64_t lastDone = 0, lastTotal = 0;
    query.progress = [&](int64_t done, int64_t total) {
      lastDone = done;
      lastTotal = total;
      return false;
    };
    std::vector<int32_t> found;
    ASSERT_EQ(SearchDatabase(query, [&](const FileHeader& h) { found.push_back(h.FileID()); }),
              IoError::None);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(lastTotal, length);
    EXPECT_GT(lastDone, k4GiB);
  }
}

TEST_F(LargeDatabaseTest, TheSummarysTotalsPass2To32) {
  int64_t activeBytes = 0;
  for (const Piece& piece : Pieces())
    activeBytes += piece.activeFlag == 1 ? ContentSizeOf(piece) : 0;
  ASSERT_GT(activeBytes, k4GiB);
  const int64_t total = length;
  EXPECT_EQ(DatabaseSummaryText(), "Active Files:  \t5\t" + GroupedNumber(activeBytes) +
                                       " bytes\r\n"
                                       "Deleted Files: \t1\t2,147,483,647 bytes\r\n"
                                       "Headers:       \t6\t3,000 bytes\r\n"
                                       "\r\n"
                                       "Database Size: " +
                                       GroupedNumber(total) + " bytes");
  EXPECT_EQ(GroupedNumber(activeBytes), "4,294,967,348");
  EXPECT_EQ(GroupedNumber(total), "6,442,453,995");
}

}  // namespace
