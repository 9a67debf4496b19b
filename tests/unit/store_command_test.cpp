// Storing: the record a store appends byte for byte, the limits of the format, a store that fails
// or is cancelled at any write, sources that cannot be read, the walk that must reach the file's
// end first and the File IDs a store command issues.
#include "database/store_command.h"

#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_scan.h"
#include "database/record_seal.h"
#include "database/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;

using StoreCommandTest = NewRecordTest;

TEST_F(StoreCommandTest, StoresTheWorkedExampleByteForByte) {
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
  // The seal: the tag, the content's SHA-256 and the check of the fields before it.
  const Sha256Digest hash = Sha256Of(content.data(), content.size());
  expected.replace(426, 4, "QBS\x01", 4);
  expected.replace(430, 32, reinterpret_cast<const char*>(hash.data()), 32);
  FileHeader sealed;
  std::copy(expected.begin(), expected.end(), sealed.bytes.begin());
  const uint32_t check = HeaderCheck(sealed);
  for (int i = 0; i < 4; ++i) expected[size_t(462 + i)] = char(uint8_t(check >> (8 * i)));
  const std::string file = ReadBytes(Database());
  ASSERT_EQ(file.size(), previous.size() + 1734);
  EXPECT_EQ(file.substr(0, previous.size()), previous);
  EXPECT_EQ(file.substr(previous.size(), kHeader), expected);
  EXPECT_EQ(file.substr(previous.size() + kHeader), content);
  EXPECT_EQ(ContentOf(7), content);
}

// Every record of a command is sealed with the SHA-256 of what it stored, whatever its size: an
// empty file, one chunk, and several (hashed beside the copy); the first record, whose header
// goes over the pending mark at the commit, and the others, whose header goes with or after
// their content.
TEST_F(StoreCommandTest, EveryRecordOfACommandIsSealedWithItsContentsHash) {
  const std::vector<std::string> contents = {
      PatternBytes(3 * kContentChunkSize + 17, 2), std::string(), PatternBytes(1000, 3),
      PatternBytes(kContentChunkSize, 4), PatternBytes(2 * kContentChunkSize + 1, 5)};
  StoreCommand command;
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string path = MakeSourceFile("file" + std::to_string(i), contents[i]);
    ASSERT_EQ(CreateHeader(path, header, command.highestFileId), IoError::None);
    ASSERT_TRUE(AppendToStore(command, header).Appended());
  }
  ASSERT_EQ(FinishStore(command), IoError::None);
  std::vector<FileHeader> stored;
  struct Database db;
  ASSERT_TRUE(OpenDatabase(db));
  ASSERT_EQ(ScanRecords(db,
                        [&](const RecordCursor& record) {
                          stored.push_back(record.header);
                          return Visit::Continue;
                        }),
            IoError::None);
  CloseDatabase(db);
  ASSERT_EQ(stored.size(), contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    const Sha256Digest expected = Sha256Of(contents[i].data(), contents[i].size());
    EXPECT_EQ(Sha256Hex(ReadSeal(stored[i]).hash), Sha256Hex(expected)) << "record " << i;
    EXPECT_EQ(SealStateOf(stored[i], expected), SealState::Intact) << "record " << i;
    EXPECT_EQ(ContentOf(stored[i].FileID()), contents[i]) << "record " << i;
  }
}

// The one limit is one file's size: a file of 2 GiB is refused before anything is written, and a
// small one goes onto a database that already ends past 2 GiB.
TEST_F(StoreCommandTest, OnlyAFileOf2GiBIsRefusedAndTheDatabaseMayGrowPast2GiB) {
  struct Case {
    const char* name;
    int64_t sourceLength;
    int64_t databaseLength;
    AppendOutcome outcome;
  };
  const Case cases[] = {
      {"source of 2 GiB", kMaxContentSize + 1, 0, AppendOutcome::SourceTooLarge},
      {"source of 2 GiB onto a database of 2 GiB", kMaxContentSize + 1, kHeader + kMaxContentSize,
       AppendOutcome::SourceTooLarge},
      {"small source onto a database of 2 GiB", 10, kHeader + kMaxContentSize,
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
      EXPECT_EQ(LengthOf(Database()), c.databaseLength + kHeader + c.sourceLength);
      EXPECT_EQ(ContentOf(header.FileID()), std::string(size_t(c.sourceLength), '\0'));
    } else {
      EXPECT_EQ(WritesSeen(), 0);
      EXPECT_EQ(LengthOf(Database()), c.databaseLength);
    }
    std::filesystem::remove(source);
    std::filesystem::remove(Database());
  }
}

// A file of 2 GiB among small ones of the same command is refused on its own; the command stores
// the files before and after it.
TEST_F(StoreCommandTest, ARefusedFileOf2GiBLeavesTheOtherFilesOfTheCommandStored) {
  const std::string before = MakeSourceFile("before.txt", "stored before");
  const std::string huge = folder.File("huge.bin");
  MakeLongFile(huge, kMaxContentSize + 1);
  const std::string after = MakeSourceFile("after.txt", "stored after");
  StoreCommand command;
  std::vector<AppendOutcome> outcomes;
  for (const std::string& source : {before, huge, after}) {
    ASSERT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
    outcomes.push_back(AppendToStore(command, header).outcome);
  }
  ASSERT_EQ(FinishStore(command), IoError::None);
  std::filesystem::remove(huge);
  EXPECT_EQ(outcomes,
            (std::vector<AppendOutcome>{AppendOutcome::Appended, AppendOutcome::SourceTooLarge,
                                        AppendOutcome::Appended}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(ContentOf(1), "stored before");
  EXPECT_EQ(ContentOf(3), "stored after");
}

// The records a command appends behind its pending mark end before the mark's FileSize reaches,
// so that a walk after a crash ends at the mark: one that would reach that far is refused with
// CommitFirst, with nothing written, and after the commit it goes behind a mark of its own.
// The content of almost 2 GiB behind the mark is a record of holes written into the command.
TEST_F(StoreCommandTest, RecordsBehindOnePendingMarkEndBeforeTheMarksReach) {
  struct Case {
    int64_t size;
    AppendOutcome outcome;
  };
  // The first record ends at 505, the record of holes 995 bytes before the mark's reach.
  const int32_t holes = kPendingFileSize - 2000;
  const int64_t reach = kHeader + kPendingFileSize;
  const Case cases[] = {{994, AppendOutcome::Appended}, {995, AppendOutcome::CommitFirst}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(Database());
    maxFileId = 0;
    StoreCommand command;
    const std::string first = MakeSourceFile("first.txt", "first");
    ASSERT_EQ(CreateHeader(first, header, command.highestFileId), IoError::None);
    ASSERT_TRUE(AppendToStore(command, header).Appended());
    const FileHeader gap = MakeHeader(90, 1, holes);
    ASSERT_EQ(WriteAt(command.db, command.end, gap.bytes.data(), size_t(kHeader)), IoError::None);
    command.end += kHeader + holes;
    command.db.length = command.end;
    ASSERT_EQ(FileSeek(command.db.file, command.end), IoError::None);
    ASSERT_EQ(FileSetEnd(command.db.file), IoError::None);
    ASSERT_EQ(reach - command.end, kHeader + 995);

    const std::string next = MakeSourceFile("next.bin", PatternBytes(size_t(c.size)));
    ASSERT_EQ(CreateHeader(next, header, command.highestFileId), IoError::None);
    FailWriteNumber(0);
    const AppendStatus status = AppendToStore(command, header);
    EXPECT_EQ(status.outcome, c.outcome);
    if (c.outcome == AppendOutcome::CommitFirst) {
      EXPECT_EQ(WritesSeen(), 0);
      EXPECT_EQ(FileLength(command.db.file), command.end);
      ASSERT_EQ(CommitStore(command), IoError::None);
      ASSERT_TRUE(AppendToStore(command, header).Appended());
    }
    // What a crash now leaves: a walk ends at a mark and cuts off no stored record.
    const WalkSummary walk = WalkWholeFile(command.db);
    EXPECT_EQ(walk.end, WalkEnd::UnfinishedStore);
    EXPECT_EQ(walk.stopsAt, c.outcome == AppendOutcome::CommitFirst ? reach - kHeader - 995 : 0);
    ASSERT_EQ(FinishStore(command), IoError::None);
    EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 90, 2}));
    EXPECT_TRUE(ContentOf(2) == PatternBytes(size_t(c.size)));
  }
}

TEST_F(StoreCommandTest, AppendThatFailsAtAnyWriteLeavesTheDatabaseByteIdentical) {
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
TEST_F(StoreCommandTest, CancelInsideAFileCutsItsRecordAndTheCommandKeepsTheFilesBefore) {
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

TEST_F(StoreCommandTest, AppendTakesFileSizeFromTheContentAsItIsRead) {
  const std::string path = MakeSourceFile("grows.txt", "ten bytes!");
  ASSERT_EQ(CreateHeader(path, header), IoError::None);
  EXPECT_EQ(header.FileSize(), 10);
  WriteBytes(path, "now twenty bytes ...");
  ASSERT_TRUE(AppendRecord(header).Appended());
  EXPECT_EQ(header.FileSize(), 20);
  EXPECT_EQ(ContentOf(1), "now twenty bytes ...");
}

TEST_F(StoreCommandTest, SourceHeldOpenElsewhereIsNotAppendedButItsIdIsUsedUp) {
  WriteBytes(Database(), RecordBytes(1, 1, "kept"));
  const std::string before = ReadBytes(Database());
  maxFileId = 1;
  const std::string path = MakeSourceFile("busy.doc", "in use");
  DiskFile holder;
  ASSERT_EQ(FileOpen(path, OpenMode::MustExist, holder), IoError::None);
  EXPECT_EQ(CreateHeader(path, header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  FileClose(holder);
  EXPECT_EQ(status.outcome, AppendOutcome::SourceUnreadable);
  EXPECT_EQ(status.io, IoError::SharingViolation);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(maxFileId, 2);
  EXPECT_EQ(CreateHeader(path, header), IoError::None);
  EXPECT_EQ(header.FileID(), 3);
}

TEST_F(StoreCommandTest, StoringTheDatabaseFileItselfAppendsNothing) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  const std::string before = ReadBytes(Database());
  EXPECT_EQ(CreateHeader(Database(), header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  // The store command holds the database file, so the file to store cannot be opened.
  EXPECT_EQ(status.outcome, AppendOutcome::SourceUnreadable);
  EXPECT_EQ(status.io, IoError::SharingViolation);
  EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(StoreCommandTest, ReadOnlySourceIsStoredWhole) {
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

// A store names the record by one path and reads the file by another spelling of it (the
// caller's, in its own letter case): the entry and the content come from the source, the record
// keeps the path it was given. Here the path names no file at all, so nothing can come from it.
TEST_F(StoreCommandTest, AStoreReadsTheSourceAndKeepsThePathItWasGiven) {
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

// Before anything is appended the walk must reach the file's end. A last record cut short is cut
// off when it cannot hide records behind it or is known to be an unfinished store; any other
// damage refuses the store and names the offset where the walk stops.
// Only the pending mark of an unfinished store command, written where the walk ends, is cut off
// before a store; everything else that keeps the walk from the file's end refuses the store.
TEST_F(StoreCommandTest, AppendChecksTheWalkReachesTheEndFirst) {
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

// A File ID is issued above both MaxFileID and every File ID in the file, so a lost settings file
// or a second copy of the program never makes two records share one.
TEST_F(StoreCommandTest, StoreCommandIssuesFileIdsAboveEveryIdInTheFile) {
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
