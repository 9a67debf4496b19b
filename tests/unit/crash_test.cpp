// Crash tests: each writing operation is stopped after its Nth write, for every N, as if the
// process had died there (CrashAfterWriteNumber: writes 1 .. N reached the disk, nothing after
// them did). A new run then does its start-up recovery, and the files must show every record that
// was acknowledged before the crash with its exact bytes, a walk that ends at the file's length,
// and no record that was never acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/store_command.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);

// A new run: the crash is over, and start-up recovers what it finds.
void StartNewRun() {
  CrashAfterWriteNumber(0);
  RecoverInterruptedCompaction();
  RecoverDatabase();
}

// Runs operation once without a crash and returns the number of writes it makes.
template <typename Operation>
int WritesOf(const Operation& operation) {
  FailWriteNumber(0);
  operation();
  return WritesSeen();
}

class CrashTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    before = RecordBytes(1, 1, "first record") + RecordBytes(2, 0, PatternBytes(3000, 2)) +
             RecordBytes(3, 1, PatternBytes(kContentChunkSize + 99, 3));
    maxFileId = 3;
  }
  void TearDown() override {
    CrashAfterWriteNumber(0);
    EngineTest::TearDown();
  }

  std::string before;
};

// One store command of three files (one larger than a chunk). Until the command's last write the
// whole command reads as one unfinished record, which recovery removes; after it, all three are
// whole. The originals are still on disk in every case, since nothing removes them before the
// command has finished.
TEST_F(CrashTest, StoreCommandLeavesTheOldFileOrAllItsRecords) {
  const std::vector<std::string> contents = {"small", PatternBytes(2 * kContentChunkSize + 5, 4),
                                             ""};
  std::vector<std::string> sources;
  for (size_t i = 0; i < contents.size(); ++i) {
    sources.push_back(MakeSourceFile("source" + std::to_string(i), contents[i]));
  }
  std::vector<std::string> stored;  // the records the command wrote, as a whole command has them
  const auto store = [&] {
    stored.clear();
    StoreCommand command;
    bool all = true;
    for (const std::string& source : sources) {
      BeginStore(command);
      FileHeader header;
      EXPECT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
      all = AppendToStore(command, header).Appended() && all;
      stored.push_back(HeaderBytes(header) + ReadBytes(source));
    }
    return FinishStore(command) == IoError::None && all;
  };
  WriteBytes(Database(), before);
  const int writes = WritesOf(store);
  ASSERT_GT(writes, 6);

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("crash after write " + std::to_string(n));
    WriteBytes(Database(), before);
    maxFileId = 3;
    CrashAfterWriteNumber(n);
    const bool acknowledged = store();
    StartNewRun();

    const FoundFile found = WalkDatabase();
    EXPECT_TRUE(found.endsAtLength);
    std::vector<std::string> expected = RecordsOf(before);
    // The command's last write is its commit: from there on its records are whole, even when
    // the crash came before the command could return.
    const bool committed = acknowledged || n == writes - 1 || n == writes;
    if (committed) expected.insert(expected.end(), stored.begin(), stored.end());
    EXPECT_TRUE(found.records == expected) << found.records.size() << " records";
    if (!committed) EXPECT_TRUE(ReadBytes(Database()) == before);
  }
}

// A store command that stores its records in two parts (CommitStore after the first two files,
// FinishStore after the third): a crash at any write leaves the old file, the old file and the
// first part once that part's commit is written, or everything.
TEST_F(CrashTest, StoreCommandInPartsKeepsEveryPartItCommitted) {
  const std::vector<std::string> sources = {MakeSourceFile("p1", "first part"),
                                            MakeSourceFile("p2", PatternBytes(5000, 2)),
                                            MakeSourceFile("p3", "second part")};
  std::vector<std::string> stored;
  const auto store = [&](bool secondPart) {
    stored.clear();
    StoreCommand command;
    bool all = true;
    for (size_t i = 0; i < (secondPart ? 3u : 2u); ++i) {
      BeginStore(command);
      FileHeader header;
      EXPECT_EQ(CreateHeader(sources[i], header, command.highestFileId), IoError::None);
      all = AppendToStore(command, header).Appended() && all;
      stored.push_back(HeaderBytes(header) + ReadBytes(sources[i]));
      if (i == 1) all = CommitStore(command) == IoError::None && all;
    }
    return FinishStore(command) == IoError::None && all;
  };
  WriteBytes(Database(), before);
  const int firstPartWrites = WritesOf([&] { return store(false); });
  WriteBytes(Database(), before);
  const int writes = WritesOf([&] { return store(true); });
  ASSERT_GT(writes, firstPartWrites);

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("crash after write " + std::to_string(n));
    WriteBytes(Database(), before);
    maxFileId = 3;
    CrashAfterWriteNumber(n);
    const bool acknowledged = store(true);
    StartNewRun();

    const FoundFile found = WalkDatabase();
    EXPECT_TRUE(found.endsAtLength);
    std::vector<std::string> expected = RecordsOf(before);
    // Each part's last write is its commit (as for a whole command).
    const size_t parts = acknowledged || n >= writes - 1 ? 2 : n >= firstPartWrites - 1 ? 1 : 0;
    if (parts >= 1) expected.insert(expected.end(), stored.begin(), stored.begin() + 2);
    if (parts == 2) expected.push_back(stored[2]);
    EXPECT_TRUE(found.records == expected) << found.records.size() << " records";
  }
}

// A store command whose writes fail (a full disk) from write N on: the command reports failure
// and the file is exactly as before, or it succeeds whole.
TEST_F(CrashTest, StoreCommandThatFailsAtAnyWriteLeavesTheFileAsItWas) {
  const std::string a = MakeSourceFile("a", "aaaa"), b = MakeSourceFile("b", PatternBytes(5000));
  const auto store = [&] {
    StoreCommand command;
    bool all = true;
    for (const std::string& source : {a, b}) {
      BeginStore(command);
      FileHeader header;
      EXPECT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
      all = AppendToStore(command, header).Appended() && all;
    }
    return FinishStore(command) == IoError::None && all;
  };
  WriteBytes(Database(), before);
  const int writes = WritesOf(store);
  const std::string after = ReadBytes(Database());
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    WriteBytes(Database(), before);
    FailWriteNumber(n);
    EXPECT_FALSE(store());
    FailWriteNumber(0);
    EXPECT_TRUE(ReadBytes(Database()) == before);
  }
  EXPECT_EQ(RecordsOf(after).size(), RecordsOf(before).size() + 2);
}

// Compaction at every step: the database file holds either all its records or exactly the kept
// ones (and then the ".cpt" is the former file), and the next compaction (no companion holds
// anything the file lacks) completes.
TEST_F(CrashTest, CompactionLeavesEveryRecordReachable) {
  const std::string kept = RecordBytes(1, 1, "first record") +
                           RecordBytes(3, 1, PatternBytes(kContentChunkSize + 99, 3));
  const std::string earlierCopy = RecordBytes(1, 1, "first record");
  const auto compact = [] {
    return RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); }).outcome ==
           CompactionOutcome::Compacted;
  };
  WriteBytes(Database(), before);
  WriteBytes(CompactionCopyName(), earlierCopy);
  const int writes = WritesOf(compact);
  ASSERT_EQ(ReadBytes(Database()), kept);

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("crash after write " + std::to_string(n));
    WriteBytes(Database(), before);
    WriteBytes(CompactionCopyName(), earlierCopy);
    (void)RemoveDiskFile(CompactionTempName());  // may not be there
    CrashAfterWriteNumber(n);
    const bool acknowledged = compact();
    StartNewRun();

    const FoundFile found = WalkDatabase();
    EXPECT_TRUE(found.endsAtLength);
    const std::string now = ReadBytes(Database());
    EXPECT_TRUE(now == before || now == kept);
    if (acknowledged) EXPECT_TRUE(now == kept);
    if (now == kept) EXPECT_TRUE(ReadBytes(CompactionCopyName()) == before) << "the former file";

    EXPECT_TRUE(compact()) << "the next compaction is not blocked";
    EXPECT_TRUE(ReadBytes(Database()) == kept);
  }
}

// Marking several records and rewriting a description: each header is whole, old or new.
TEST_F(CrashTest, HeaderRewritesLeaveEachHeaderOldOrNew) {
  struct Case {
    const char* name;
    bool (*operation)();
    std::string (*changed)(const std::string& record);  // the record after the operation
  };
  const Case cases[] = {
      {"marking",
       [] {
         return MarkRecords({3, 1}, 0) == IoError::None;
       },
       [](const std::string& record) {
         FileHeader header = HeaderOf(record);
         if (header.FileID() == 2) return record;
         header.SetActiveFlag(0);
         return HeaderBytes(header) + record.substr(kHeader);
       }},
      {"description",
       [] {
         ::Database db;
         RecordCursor record;
         if (!OpenDatabase(db) || FindRecord(db, 3, record) != IoError::None) return false;
         record.header.SetDescription("typed by the user");
         const IoError written = RewriteHeader(db, record);
         CloseDatabase(db);
         return written == IoError::None;
       },
       [](const std::string& record) {
         FileHeader header = HeaderOf(record);
         if (header.FileID() != 3) return record;
         header.SetDescription("typed by the user");
         return HeaderBytes(header) + record.substr(kHeader);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Database(), before);
    const int writes = WritesOf(c.operation);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("crash after write " + std::to_string(n));
      WriteBytes(Database(), before);
      CrashAfterWriteNumber(n);
      const bool acknowledged = c.operation();
      StartNewRun();

      const FoundFile found = WalkDatabase();
      EXPECT_TRUE(found.endsAtLength);
      const std::vector<std::string> old = RecordsOf(before);
      ASSERT_EQ(found.records.size(), old.size());
      for (size_t i = 0; i < old.size(); ++i) {
        const std::string changed = c.changed(old[i]);
        EXPECT_TRUE(found.records[i] == old[i] || found.records[i] == changed) << "record " << i;
        if (acknowledged) EXPECT_TRUE(found.records[i] == changed) << "record " << i;
      }
    }
  }
}

}  // namespace
