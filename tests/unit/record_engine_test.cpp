// The record engine on real files in a temporary data folder: storing, listing, reading back and
// marking, and how it behaves on empty, held, damaged, oversized and failing database files.
#include "database/record_engine.h"

#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/store_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;

struct ListResult {
  int clears = 0;
  bool clearedFirst = true;
  std::vector<int32_t> ids;
};

ListResult Listed(int32_t viewDeleted) {
  ListResult result;
  LoadList({[&] {
              ++result.clears;
              result.clearedFirst = result.ids.empty();
            },
            [&](const FileHeader& header) { result.ids.push_back(header.FileID()); }},
           viewDeleted);
  return result;
}

std::vector<int32_t> ListedIds(int32_t viewDeleted) { return Listed(viewDeleted).ids; }

// GetFileContent collected into one string; *matched tells whether a record was found.
std::string ContentOf(int32_t id, bool* matched = nullptr) {
  std::string content;
  const IoError found = GetFileContent(id, [&](const uint8_t* data, size_t size) {
    EXPECT_LE(size, kContentChunkSize);
    content.append(reinterpret_cast<const char*>(data), size);
    return IoError::None;
  });
  EXPECT_TRUE(found == IoError::None || found == IoError::NotFound) << IoErrorText(found);
  if (matched) *matched = found == IoError::None;
  return content;
}

// The offsets at which ScanRecords visited a header, in order.
std::vector<int64_t> VisitedOffsets() {
  std::vector<int64_t> offsets;
  ::Database db;
  if (!OpenDatabase(db)) return offsets;
  ScanRecords(db, [&](const RecordCursor& record) {
    offsets.push_back(record.headerAt);
    return Visit::Continue;
  });
  CloseDatabase(db);
  return offsets;
}

// The offsets at which two byte strings of the same length differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

// A file of the given length whose bytes are head followed by a hole (sparse where the file
// system allows), made through the platform layer so that positions past 2 GiB are reached.
void MakeLongFile(const std::string& path, int64_t length, std::string_view head = {},
                  int64_t tailAt = -1, std::string_view tail = {}) {
  DiskFile file;
  ASSERT_EQ(FileOpen(path, OpenMode::CreateIfMissing, file), IoError::None);
  ASSERT_EQ(FileWrite(file, head.data(), head.size()), IoError::None);
  if (tailAt >= 0) {
    ASSERT_EQ(FileSeek(file, tailAt), IoError::None);
    ASSERT_EQ(FileWrite(file, tail.data(), tail.size()), IoError::None);
  }
  ASSERT_EQ(FileSeek(file, length), IoError::None);
  ASSERT_EQ(FileSetEnd(file), IoError::None);
  FileClose(file);
  FailWriteNumber(0);
}

// Each test's new record header, made and appended as a store does.
class RecordEngine : public EngineTest {
 protected:
  FileHeader header;
};

TEST_F(RecordEngine, StoresTheWorkedExampleByteForByte) {
  const CalendarTime written{2010, 3, 5, 14, 7, 9};
  const CalendarTime stored{2010, 3, 6, 9, 15, 0};
  FixFileTimes(&written);
  FixLocalClock(&stored);
  maxFileId = 6;
  const std::string content = PatternBytes(1234);
  // The file must exist in the test's own folder, so its path stands in for C:\Docs\notes.txt.
  const std::string path = MakeSourceFile("notes.txt", content);
  const std::string previous = RecordBytes(3, 1, "an earlier record");
  WriteBytes(Database(), previous);

  ASSERT_EQ(CreateHeader(path, header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  ASSERT_TRUE(status.Appended()) << int(status.outcome) << " " << IoErrorText(status.io);
  EXPECT_EQ(maxFileId, 7);

  std::string expected(kHeader, '\0');
  expected.replace(0, path.size(), path);
  expected.replace(260, 3, "txt");
  expected.replace(270, 4, "\xD2\x04\x00\x00", 4);
  expected.replace(274, 20, "2010-03-05  14:07:09");
  expected.replace(296, 20, "2010-03-06  09:15:00");
  expected.replace(318, 4, "\x07\x00\x00\x00", 4);
  expected.replace(322, 4, "\x01\x00\x00\x00", 4);
  expected.replace(326, 9, "Text File");
  const std::string file = ReadBytes(Database());
  ASSERT_EQ(file.size(), previous.size() + 1734);
  EXPECT_EQ(file.substr(0, previous.size()), previous);
  EXPECT_EQ(file.substr(previous.size(), kHeader), expected);
  EXPECT_EQ(file.substr(previous.size() + kHeader), content);
  EXPECT_EQ(ContentOf(7), content);
}

TEST_F(RecordEngine, EmptyDatabaseListsNothingAndFindsNoRecord) {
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

TEST_F(RecordEngine, MissingDatabaseIsCreatedEmptyByTheFirstOperation) {
  ASSERT_FALSE(FileIsThere(Database()));
  EXPECT_TRUE(ListedIds(0).empty());
  EXPECT_EQ(LengthOf(Database()), 0);
}

// Every record is a row of exactly one view: flag 1 of the normal one, every other flag (0, and a
// damaged one such as 7 or -1) of the deleted files' view, where UnDelete can reach it.
TEST_F(RecordEngine, NormalViewListsFlagOneAndTheDeletedViewEveryOtherFlagInFileOrder) {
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

// One flipped bit turns ActiveFlag 1 into 3. That is damage of the one record, not of the file:
// the walk still ends at the file's end (stores and compaction go on), start-up counts such
// records and notes the first, the deleted files' view lists them, UnDelete writes 1 over the
// flag and nothing else, and compaction keeps them byte for byte.
TEST_F(RecordEngine, ActiveFlagNeitherZeroNorOneIsNotedListedAsDeletedAndUndeletedToOne) {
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

// The walk notes a damaged flag without taking it for the end of the walk: a file that also
// stops making sense later says both.
TEST_F(RecordEngine, WalkNotesDamagedFlagsBeforeTheDamageWhereItStops) {
  const std::string first = RecordBytes(1, 1, "one");
  WriteBytes(Database(), first + RecordBytes(2, 5, "two") + HeaderBytes(MakeHeader(3, 1, -4)) +
                             RecordBytes(4, 9, "x"));

  const WalkSummary walk = RecoverDatabase();
  EXPECT_EQ(walk.end, WalkEnd::Damaged);
  EXPECT_EQ(walk.stopsAt, int64_t(first.size()) + kHeader + 3);
  EXPECT_EQ(walk.damagedFlags, 1) << "the record after the damage is not reached";
  EXPECT_EQ(walk.firstDamagedFlagId, 2);
  EXPECT_EQ(walk.firstDamagedFlagAt, int64_t(first.size()));
}

TEST_F(RecordEngine, OperationsByIdActOnTheFirstOfTwoRecordsWithOneId) {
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

TEST_F(RecordEngine, ZeroSizeRecordIsFollowedDirectlyByTheNextHeader) {
  WriteBytes(Database(), RecordBytes(1, 1, "") + RecordBytes(2, 1, "abc"));
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, kHeader}));
  bool matched = false;
  EXPECT_EQ(ContentOf(1, &matched), "");
  EXPECT_TRUE(matched);
  EXPECT_EQ(ContentOf(2), "abc");
}

TEST_F(RecordEngine, ContentCutShortIsListedAndReadBackZeroFilledToItsFileSize) {
  const std::string first = RecordBytes(1, 1, "hello");
  WriteBytes(Database(), first + HeaderBytes(MakeHeader(2, 1, 10)) + "abcd");
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, int64_t(first.size())}));
  EXPECT_EQ(ContentOf(2), std::string("abcd") + std::string(6, '\0'));

  const std::string target = folder.File("cut.txt");
  WriteBytes(target, std::string(50, 'o'));
  EXPECT_EQ(WriteContentToFile(2, target), IoError::None);
  EXPECT_EQ(ReadBytes(target), std::string("abcd") + std::string(6, '\0'));
}

TEST_F(RecordEngine, HeaderCutShortReadsWithItsMissingBytesAsZero) {
  const std::string first = RecordBytes(1, 1, "x");
  const std::string cut = HeaderBytes(MakeHeader(2, 1, 0)).substr(0, 300);
  WriteBytes(Database(), first + cut);
  std::vector<FileHeader> seen;
  ::Database db;
  ASSERT_TRUE(OpenDatabase(db));
  ScanRecords(db, [&](const RecordCursor& record) {
    seen.push_back(record.header);
    return Visit::Continue;
  });
  CloseDatabase(db);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].FileID(), 0) << "FileID lies past byte 300";
  EXPECT_EQ(seen[1].ActiveFlag(), 0);
  EXPECT_EQ(seen[1].FileDate(), "2010-03-05  14:07:09");
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{0}));
  EXPECT_EQ(ReadBytes(Database()), first + cut) << "reading never writes";
}

TEST_F(RecordEngine, MarkingChangesExactlyOneFourByteField) {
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

TEST_F(RecordEngine, MarkRecordsMarksTheFirstRecordOfEachIdInOneWalk) {
  WriteBytes(Database(), RecordBytes(1, 1, "a") + RecordBytes(2, 1, "b") + RecordBytes(1, 1, "c") +
                             RecordBytes(3, 1, "d"));
  EXPECT_EQ(MarkRecords({3, 1, 99, 3}, 0), IoError::None);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(MarkRecords({1, 3}, 1), IoError::None);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 1, 3}));
}

TEST_F(RecordEngine, DamagedFileSizeEndsTheScanWithoutMovingBackwards) {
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
                               RecordBytes(3, 1, "unreachable"));
    EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, int64_t(first.size())}));
    EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
    bool matched = true;
    ContentOf(3, &matched);
    EXPECT_FALSE(matched);
    ::Database db;
    ASSERT_TRUE(OpenDatabase(db));
    ScanRecords(db, [](const RecordCursor&) { return Visit::Continue; });
    EXPECT_GE(db.position, int64_t(first.size()) + kHeader);
    CloseDatabase(db);
  }
}

TEST_F(RecordEngine, NegativeFileSizeRecordReadsAsEmptyContent) {
  WriteBytes(Database(), HeaderBytes(MakeHeader(1, 1, -1)) + "trailing bytes");
  bool matched = false;
  EXPECT_EQ(ContentOf(1, &matched), "");
  EXPECT_TRUE(matched);
}

TEST_F(RecordEngine, ScanReachesARecordThatStartsPastTwoGiB) {
  const int32_t bigSize = 2147483000;
  const int64_t second = kHeader + bigSize;
  const std::string tail = RecordBytes(2, 1, "tail");
  MakeLongFile(Database(), second + int64_t(tail.size()), HeaderBytes(MakeHeader(1, 1, bigSize)),
               second, tail);
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, second}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ContentOf(2), "tail");
}

TEST_F(RecordEngine, FilesBeyondTheFormatsLimitsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    int64_t sourceLength;
    int64_t databaseLength;
    AppendOutcome outcome;
  };
  const Case cases[] = {
      {"source of 2 GiB", kMaxContentSize + 1, 0, AppendOutcome::SourceTooLarge},
      {"largest FileSize on an empty database", kMaxContentSize, 0,
       AppendOutcome::DatabaseTooLarge},
      {"one byte past the database limit", 10, kMaxDatabaseSize - kHeader - 9,
       AppendOutcome::DatabaseTooLarge},
      {"exactly up to the database limit", 10, kMaxDatabaseSize - kHeader - 10,
       AppendOutcome::Appended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.File("big.bin");
    MakeLongFile(source, c.sourceLength);
    // One record whose content fills the file, so that the walk reaches its end.
    MakeLongFile(Database(), c.databaseLength,
                 c.databaseLength == 0
                     ? std::string()
                     : HeaderBytes(MakeHeader(1, 1, int32_t(c.databaseLength - kHeader))));
    ASSERT_EQ(CreateHeader(source, header), IoError::None);
    FailWriteNumber(0);
    const AppendStatus status = AppendRecord(header);
    EXPECT_EQ(status.outcome, c.outcome);
    if (c.outcome == AppendOutcome::Appended) {
      EXPECT_EQ(LengthOf(Database()), kMaxDatabaseSize);
    } else {
      EXPECT_EQ(WritesSeen(), 0);
      EXPECT_EQ(LengthOf(Database()), c.databaseLength);
    }
    std::filesystem::remove(source);
    std::filesystem::remove(Database());
  }
}

TEST_F(RecordEngine, AppendThatFailsAtAnyWriteLeavesTheDatabaseByteIdentical) {
  const std::string before = RecordBytes(1, 1, "old one") + RecordBytes(2, 0, PatternBytes(999));
  const std::string content = PatternBytes(2 * kContentChunkSize + 12345, 7);
  const std::string source = MakeSourceFile("large.dat", content);
  WriteBytes(Database(), before);
  ASSERT_EQ(CreateHeader(source, header), IoError::None);

  FailWriteNumber(0);
  ASSERT_TRUE(AppendRecord(header).Appended());
  const int writes = WritesSeen();
  EXPECT_GE(writes, 4) << "the header, three content chunks and the flush";
  const std::string after = ReadBytes(Database());
  ASSERT_EQ(after.size(), before.size() + kHeader + content.size());

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    WriteBytes(Database(), before);
    FailWriteNumber(n);
    const AppendStatus status = AppendRecord(header);
    FailWriteNumber(0);
    EXPECT_EQ(status.outcome, AppendOutcome::WriteFailed);
    EXPECT_EQ(status.io, IoError::DiskFull);
    EXPECT_TRUE(ReadBytes(Database()) == before);
  }
  WriteBytes(Database(), before);
  ASSERT_TRUE(AppendRecord(header).Appended());
  EXPECT_TRUE(ReadBytes(Database()) == after);
}

// A store command cancelled inside its second file: that record is cut off like a failed write,
// and the command still ends through FinishStore with the first file stored.
TEST_F(RecordEngine, CancelInsideAFileCutsItsRecordAndTheCommandKeepsTheFilesBefore) {
  const std::string before = RecordBytes(1, 1, "old one");
  WriteBytes(Database(), before);
  maxFileId = 1;
  const std::string first = MakeSourceFile("first.txt", "first");
  const std::string large = MakeSourceFile("large.dat", PatternBytes(3 * kContentChunkSize + 5));
  StoreCommand command;
  ASSERT_EQ(CreateHeader(first, header, 1), IoError::None);
  ASSERT_TRUE(AppendToStore(command, header).Appended());
  const FileHeader stored = header;
  ASSERT_EQ(CreateHeader(large, header, 2), IoError::None);
  std::vector<int64_t> reported;
  const AppendStatus cancelled =
      AppendToStore(command, header, std::string(), [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, int64_t(3 * kContentChunkSize + 5));
        reported.push_back(done);
        return reported.size() == 2;
      });
  EXPECT_EQ(cancelled.outcome, AppendOutcome::Cancelled);
  EXPECT_EQ(reported,
            (std::vector<int64_t>{int64_t(kContentChunkSize), 2 * int64_t(kContentChunkSize)}));
  EXPECT_EQ(FinishStore(command), IoError::None);

  EXPECT_TRUE(ReadBytes(Database()) == before + HeaderBytes(stored) + "first");
  struct Database db;
  ASSERT_TRUE(OpenDatabase(db));
  const WalkSummary walk = WalkWholeFile(db);
  EXPECT_EQ(walk.end, WalkEnd::AtEnd);
  EXPECT_EQ(walk.stopsAt, db.length);
  CloseDatabase(db);
}

TEST_F(RecordEngine, LargeContentRoundTripsThroughChunkBoundaries) {
  for (const size_t size : {kContentChunkSize - 1, kContentChunkSize, kContentChunkSize + 1,
                            3 * kContentChunkSize + 17}) {
    SCOPED_TRACE(size);
    std::filesystem::remove(Database());
    const std::string content = PatternBytes(size, unsigned(size));
    ASSERT_EQ(CreateHeader(MakeSourceFile("c.bin", content), header), IoError::None);
    ASSERT_TRUE(AppendRecord(header).Appended());
    EXPECT_TRUE(ContentOf(maxFileId) == content);
    const std::string target = folder.File("restored.bin");
    WriteBytes(target, std::string(size + 100, 'z'));
    EXPECT_EQ(WriteContentToFile(maxFileId, target), IoError::None);
    EXPECT_TRUE(ReadBytes(target) == content);
  }
}

TEST_F(RecordEngine, AppendTakesFileSizeFromTheContentAsItIsRead) {
  const std::string path = MakeSourceFile("grows.txt", "ten bytes!");
  ASSERT_EQ(CreateHeader(path, header), IoError::None);
  EXPECT_EQ(header.FileSize(), 10);
  WriteBytes(path, "now twenty bytes ...");
  ASSERT_TRUE(AppendRecord(header).Appended());
  EXPECT_EQ(header.FileSize(), 20);
  EXPECT_EQ(ContentOf(1), "now twenty bytes ...");
}

TEST_F(RecordEngine, SourceHeldOpenElsewhereIsNotAppendedButItsIdIsUsedUp) {
  WriteBytes(Database(), RecordBytes(1, 1, "kept"));
  const std::string before = ReadBytes(Database());
  maxFileId = 1;
  const std::string path = MakeSourceFile("busy.doc", "in use");
  DiskFile holder;
  ASSERT_EQ(FileOpen(path, OpenMode::MustExist, holder), IoError::None);
  CreateHeader(path, header);
  const AppendStatus status = AppendRecord(header);
  FileClose(holder);
  EXPECT_EQ(status.outcome, AppendOutcome::SourceUnreadable);
  EXPECT_EQ(status.io, IoError::SharingViolation);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(maxFileId, 2);
  CreateHeader(path, header);
  EXPECT_EQ(header.FileID(), 3);
}

TEST_F(RecordEngine, StoringTheDatabaseFileItselfAppendsNothing) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  const std::string before = ReadBytes(Database());
  CreateHeader(Database(), header);
  const AppendStatus status = AppendRecord(header);
  // The store command holds the database file, so the file to store cannot be opened.
  EXPECT_EQ(status.outcome, AppendOutcome::SourceUnreadable);
  EXPECT_EQ(status.io, IoError::SharingViolation);
  EXPECT_EQ(ReadBytes(Database()), before);
}

// A database file that another process keeps holding is waited for, a bounded time, and then
// reported held: never read as an empty database, and left exactly as it was.
TEST_F(RecordEngine, DatabaseHeldOpenElsewhereIsReportedHeldAndIsNotChanged) {
  WriteBytes(Database(), RecordBytes(1, 1, "one") + RecordBytes(2, 0, "two"));
  const std::string before = ReadBytes(Database());
  const std::string target = MakeSourceFile("target.txt", "keep me");
  const std::string source = MakeSourceFile("new.txt", "new");
  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  SetHeldDatabaseWait(150);

  ResetOpensRefused();
  ListResult list;
  EXPECT_EQ(LoadList({[&] { ++list.clears; },
                      [&](const FileHeader& header) { list.ids.push_back(header.FileID()); }},
                     0),
            IoError::SharingViolation);
  EXPECT_EQ(list.clears, 0) << "the list stays as it was";
  EXPECT_GT(OpensRefused(), 1) << "the open was tried again while it waited";
  EXPECT_EQ(GetFileContent(1, nullptr), IoError::SharingViolation);
  EXPECT_EQ(MarkRecordDeleted(1), IoError::SharingViolation);
  EXPECT_EQ(WriteContentToFile(1, target), IoError::SharingViolation);
  CreateHeader(source, header);
  const AppendStatus status = AppendRecord(header);
  EXPECT_EQ(status.outcome, AppendOutcome::DatabaseUnavailable);
  EXPECT_EQ(status.io, IoError::SharingViolation);

  FileClose(holder);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(ReadBytes(target), "keep me");
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1}));
  EXPECT_NE(DatabaseInUseText().find(Database() + " is in use by another running copy of Quillbay"),
            std::string::npos);
}

// A store that finds the database file held waits for it and then stores: the holder lets go as
// soon as the store has been refused once, which the test sees by the count of refused opens.
TEST_F(RecordEngine, StoreWaitsForADatabaseHeldForAMoment) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  maxFileId = 1;
  const std::string source = MakeSourceFile("new.txt", "new");
  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  SetHeldDatabaseWait(60000);
  ResetOpensRefused();
  std::thread release([&] {
    while (OpensRefused() == 0) std::this_thread::yield();
    FileClose(holder);
  });
  ASSERT_EQ(CreateHeader(source, header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  release.join();
  EXPECT_TRUE(status.Appended());
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
}

TEST_F(RecordEngine, WriteContentToFileTouchesTheTargetOnlyWhenItCanWriteTheRecord) {
  WriteBytes(Database(), RecordBytes(1, 1, "content"));
  const std::string target = MakeSourceFile("target.txt", "the user's own file, longer");

  EXPECT_EQ(WriteContentToFile(2, target), IoError::NotFound);
  EXPECT_EQ(ReadBytes(target), "the user's own file, longer");

  DiskFile holder;
  ASSERT_EQ(FileOpen(target, OpenMode::MustExist, holder), IoError::None);
  EXPECT_EQ(WriteContentToFile(1, target), IoError::SharingViolation);
  FileClose(holder);
  EXPECT_EQ(ReadBytes(target), "the user's own file, longer");

  EXPECT_NE(WriteContentToFile(1, folder.File("no such folder/x.txt")), IoError::None);

  EXPECT_EQ(WriteContentToFile(1, target), IoError::None);
  EXPECT_EQ(ReadBytes(target), "content");
  const std::string fresh = folder.File("fresh.txt");
  EXPECT_EQ(WriteContentToFile(1, fresh), IoError::None);
  EXPECT_EQ(ReadBytes(fresh), "content");
}

// The write is told its bytes after every chunk, against the record's whole size, and stops
// after the chunk where progress asks for it; the target is closed whatever the outcome.
TEST_F(RecordEngine, ContentWriteTellsItsBytesAndStopsWhereProgressAsks) {
  const int64_t size = 2 * int64_t(kContentChunkSize) + 5;
  const std::string content = PatternBytes(size_t(size));
  WriteBytes(Database(), RecordBytes(1, 1, content));
  const int64_t chunk = int64_t(kContentChunkSize);

  struct Case {
    int32_t id;
    int stopAtCall;  // 0: never
    IoError result;
    std::vector<int64_t> told;
  } cases[] = {
      {1, 0, IoError::None, {chunk, 2 * chunk, size}},
      {1, 2, IoError::Other, {chunk, 2 * chunk}},
      {2, 0, IoError::NotFound, {}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> told;
    DiskFile target;
    ASSERT_EQ(FileOpen(folder.File("target.bin"), OpenMode::CreateIfMissing, target),
              IoError::None);
    const IoError result = WriteContentToFile(c.id, target, [&](int64_t done, int64_t total) {
      EXPECT_EQ(total, size);
      told.push_back(done);
      return int(told.size()) == c.stopAtCall;
    });
    EXPECT_EQ(result, c.result) << c.stopAtCall;
    EXPECT_EQ(told, c.told) << c.stopAtCall;
    EXPECT_TRUE(target.IsOpen()) << "the caller's file stays open: " << c.stopAtCall;
    FileClose(target);
    if (c.result == IoError::None) EXPECT_TRUE(ReadBytes(folder.File("target.bin")) == content);
  }
}

TEST_F(RecordEngine, ReadOnlySourceIsStoredWhole) {
  const std::string content = PatternBytes(4321);
  const std::string path = MakeSourceFile("locked.ini", content);
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  ASSERT_EQ(CreateHeader(path, header), IoError::None);
  EXPECT_EQ(header.Description(), "Initialization File");
  ASSERT_TRUE(AppendRecord(header).Appended());
  EXPECT_EQ(header.FileSize(), 4321);
  EXPECT_EQ(ContentOf(1), content);
}

TEST_F(RecordEngine, ReadOnlyDatabaseIsReadButNeverWritten) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  const std::string before = ReadBytes(Database());
  std::filesystem::permissions(Database(),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  DiskFile probe;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, probe), IoError::None);
  const bool readOnly = probe.readOnly;
  FileClose(probe);
  if (!readOnly) GTEST_SKIP() << "this user may write read-only files (root)";

  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(ContentOf(1), "one");
  EXPECT_EQ(MarkRecordDeleted(1), IoError::AccessDenied);
  CreateHeader(MakeSourceFile("new.txt", "new"), header);
  const AppendStatus status = AppendRecord(header);
  EXPECT_EQ(status.outcome, AppendOutcome::DatabaseUnavailable);
  EXPECT_EQ(status.io, IoError::AccessDenied);
  EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(RecordEngine, RewriteHeaderAfterFindRecordChangesOnlyThatHeader) {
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

TEST_F(RecordEngine, CreateHeaderFillsEveryFieldFromAZeroedHeader) {
  const CalendarTime written{2001, 2, 3, 4, 5, 6};
  const CalendarTime stored{2024, 11, 30, 23, 59, 58};
  FixFileTimes(&written);
  FixLocalClock(&stored);
  const std::string path = MakeSourceFile("data.abcdefghijkl", "12345");
  header.bytes.fill(0xAA);
  ASSERT_EQ(CreateHeader(path, header), IoError::None);
  EXPECT_EQ(header.OriginalPath(), path);
  EXPECT_EQ(header.FileExt(), "abcdefghi");
  EXPECT_EQ(header.FileSize(), 5);
  EXPECT_EQ(header.FileDate(), "2001-02-03  04:05:06");
  EXPECT_EQ(header.StorageDate(), "2024-11-30  23:59:58");
  EXPECT_EQ(header.FileID(), 1);
  EXPECT_EQ(header.ActiveFlag(), 1);
  EXPECT_EQ(header.Description(), "-");
  for (size_t i = path.size(); i < 500; ++i) {
    if (header.bytes[i] == 0xAA) {
      ADD_FAILURE() << "byte " << i << " kept an old value";
      break;
    }
  }
}

TEST_F(RecordEngine, CreateHeaderForAMissingFileStillIssuesAnIdAndAppendsNothing) {
  WriteBytes(Database(), RecordBytes(1, 1, "kept"));
  const std::string before = ReadBytes(Database());
  maxFileId = 41;
  EXPECT_EQ(CreateHeader(folder.File("gone.txt"), header), IoError::NotFound);
  EXPECT_EQ(header.FileID(), 42);
  EXPECT_EQ(header.FileSize(), 0);
  EXPECT_EQ(header.FileDate(), "");
  EXPECT_EQ(header.Description(), "Text File");
  const AppendStatus status = AppendRecord(header);
  EXPECT_EQ(status.outcome, AppendOutcome::SourceUnreadable);
  EXPECT_EQ(status.io, IoError::NotFound);
  EXPECT_EQ(ReadBytes(Database()), before);
}

// A store names the record by one path and reads the file by another spelling of it (the
// caller's, in its own letter case): the entry and the content come from the source, the record
// keeps the path it was given. Here the path names no file at all, so nothing can come from it.
TEST_F(RecordEngine, AStoreReadsTheSourceAndKeepsThePathItWasGiven) {
  const std::string source = MakeSourceFile("Mixed.TXT", "read from the source");
  const std::string named = folder.File("named.txt");
  ASSERT_FALSE(FileIsThere(named));
  StoreCommand command;
  ASSERT_EQ(CreateHeader(named, header, 0, source), IoError::None);
  EXPECT_EQ(header.FileSize(), 20);
  ASSERT_TRUE(AppendToStore(command, header, source).Appended());
  ASSERT_EQ(FinishStore(command), IoError::None);
  EXPECT_EQ(ReadBytes(Database()), HeaderBytes(header) + "read from the source");
  EXPECT_EQ(header.OriginalPath(), named);
  EXPECT_EQ(header.FileExt(), "txt");
}

TEST_F(RecordEngine, PathsAreCutTo259BytesWithTheirTerminatorInTheLastByte) {
  const std::string exact = "c:\\" + std::string(252, 'p') + ".txt";
  ASSERT_EQ(exact.size(), 259u);
  CreateHeader(exact, header);
  EXPECT_EQ(header.OriginalPath(), exact);
  EXPECT_EQ(header.bytes[259], 0);
  CreateHeader(exact + "more", header);
  EXPECT_EQ(header.OriginalPath(), exact);
  EXPECT_EQ(header.FileExt(), "") << "the whole path is over 260 characters";
}

// Before anything is appended the walk must reach the file's end. A last record cut short is cut
// off when it cannot hide records behind it or is known to be an unfinished store; any other
// damage refuses the store and names the offset where the walk stops.
// Only the pending mark of an unfinished store command, written where the walk ends, is cut off
// before a store; everything else that keeps the walk from the file's end refuses the store.
TEST_F(RecordEngine, AppendChecksTheWalkReachesTheEndFirst) {
  const std::string first = RecordBytes(1, 1, "first");
  const std::string stillOnDisk = MakeSourceFile("still.txt", "twelve bytes");
  const std::string mark = HeaderBytes(PendingMarkAt(int64_t(first.size())));
  struct Case {
    const char* name;
    std::string tail;
    bool removable;
  };
  const Case cases[] = {
      {"whole", "", true},
      {"unfinished store command", mark + RecordBytes(3, 1, "x"), true},
      {"pending mark alone", mark, true},
      {"pending mark torn after its known bytes", mark.substr(0, kPendingMarkKnownBytes), true},
      {"pending mark torn before its known bytes", mark.substr(0, kPendingMarkKnownBytes - 1),
       false},
      {"pending mark of another offset", HeaderBytes(PendingMarkAt(0)) + "x", false},
      {"old-style pending FileSize", HeaderBytes(MakeHeader(2, 1, kPendingFileSize)) + "partial",
       false},
      {"header cut short", HeaderBytes(MakeHeader(2, 1, 10)).substr(0, 300), false},
      {"content cut short, original still on disk",
       RecordBytes(2, 1, "twelve bytes", stillOnDisk).substr(0, 505), false},
      {"content cut short, original gone", RecordBytes(2, 1, "abcdef").substr(0, 505), false},
      {"negative FileSize", HeaderBytes(MakeHeader(2, 1, -1)) + RecordBytes(3, 1, "x"), false},
      {"FileSize past the end", HeaderBytes(MakeHeader(2, 1, 700)) + RecordBytes(3, 1, "x"), false},
  };
  const std::string source = MakeSourceFile("new.txt", "the new file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Database(), first + c.tail);
    ASSERT_EQ(CreateHeader(source, header), IoError::None);
    const AppendStatus status = AppendRecord(header);
    if (c.removable) {
      ASSERT_TRUE(status.Appended());
      EXPECT_EQ(ReadBytes(Database()), first + HeaderBytes(header) + "the new file");
      EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, int64_t(first.size())}));
    } else {
      EXPECT_EQ(status.outcome, AppendOutcome::DatabaseDamaged);
      EXPECT_EQ(status.damagedAt, int64_t(first.size()));
      EXPECT_EQ(ReadBytes(Database()), first + c.tail);
    }
  }
}

TEST_F(RecordEngine, StartUpRecoveryCutsOnlyAnUnfinishedStore) {
  const std::string first = RecordBytes(1, 1, "first");
  const std::string damaged = first + HeaderBytes(MakeHeader(2, 1, 700)) + RecordBytes(3, 1, "x");
  WriteBytes(Database(), damaged);
  EXPECT_EQ(RecoverDatabase().end, WalkEnd::Damaged);
  EXPECT_EQ(ReadBytes(Database()), damaged);

  WriteBytes(Database(), first + HeaderBytes(PendingMarkAt(int64_t(first.size()))) + "partial");
  const WalkSummary recovered = RecoverDatabase();
  EXPECT_EQ(recovered.end, WalkEnd::UnfinishedStore);
  EXPECT_EQ(recovered.stopsAt, int64_t(first.size()));
  EXPECT_EQ(ReadBytes(Database()), first);

  std::filesystem::remove(Database());
  EXPECT_EQ(RecoverDatabase().end, WalkEnd::AtEnd);
  EXPECT_FALSE(FileIsThere(Database())) << "recovery creates no database file";
}

// A File ID is issued above both MaxFileID and every File ID in the file, so a lost settings file
// or a second copy of the program never makes two records share one.
TEST_F(RecordEngine, StoreCommandIssuesFileIdsAboveEveryIdInTheFile) {
  const std::string source = MakeSourceFile("a.txt", "a");
  struct Case {
    const char* name;
    int32_t maxFileId;
    int32_t highestInFile;
    int32_t expected;  // 0: refused, no File ID left
  };
  const Case cases[] = {
      {"settings lost", 0, 40, 41},
      {"settings ahead of the file", 50, 40, 51},
      {"the file holds the largest ID", 3, INT32_MAX, 0},
      {"MaxFileID at the largest ID", INT32_MAX, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = RecordBytes(2, 1, "two") + RecordBytes(c.highestInFile, 0, "hi");
    WriteBytes(Database(), before);
    maxFileId = c.maxFileId;
    StoreCommand command;
    ASSERT_TRUE(BeginStore(command).Appended());
    ASSERT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
    EXPECT_EQ(header.FileID(), c.expected);
    const AppendStatus status = AppendToStore(command, header);
    EXPECT_EQ(FinishStore(command), IoError::None);
    if (c.expected == 0) {
      EXPECT_EQ(status.outcome, AppendOutcome::NoFileIdLeft);
      EXPECT_EQ(ReadBytes(Database()), before);
      EXPECT_EQ(maxFileId, c.maxFileId);
    } else {
      EXPECT_TRUE(status.Appended());
      EXPECT_EQ(maxFileId, c.expected);
      EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{2, c.expected}));
    }
  }
}

}  // namespace
