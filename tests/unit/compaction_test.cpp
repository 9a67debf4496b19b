// Compaction: what the database file, its ".cpt" copy and the temporary file hold after a run,
// including runs that fail part way.
#include "database/compaction.h"
#include "database/list_loading.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/store_command.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

namespace {

class CompactionTest : public EngineTest {
 protected:
  // Removes permanently and notes every path it was asked to remove.
  CompactionResult Compact() {
    return RunCompaction([this](const std::string& path) {
      removed.push_back(path);
      EXPECT_EQ(RemoveDiskFile(path), IoError::None);
    });
  }

  std::string Copy() const { return CompactionCopyName(); }
  std::string Temp() const { return CompactionTempName(); }

  std::vector<std::string> removed;
};

// A header with bytes after its text terminators and in Reserved, which compaction must keep.
std::string HeaderWithLeftovers(int32_t id, int32_t activeFlag, std::string_view content) {
  FileHeader header = MakeHeader(id, activeFlag, int32_t(content.size()), "c:\\a\\long-name.txt");
  header.SetOriginalPath("c:\\a\\b.txt");
  header.bytes[header_layout::kReserved.offset + 3] = 0x5A;
  header.bytes[header_layout::kDescription.offset + 60] = 'q';
  return HeaderBytes(header) + std::string(content);
}

TEST_F(CompactionTest, KeepsActiveRecordsUnchangedAndInOrderAndDropsDeletedOnes) {
  const std::string big = PatternBytes(2 * kContentChunkSize + 17, 3);
  const std::string first = HeaderWithLeftovers(5, 1, "first");
  const std::string third = RecordBytes(9, 1, big);
  const std::string fourth = RecordBytes(2, 7, "any flag but 0 is kept");
  const std::string original =
      first + RecordBytes(6, 0, PatternBytes(3000, 4)) + third + RecordBytes(8, 0, "") + fourth;
  WriteBytes(Database(), original);
  maxFileId = 9;

  const CompactionResult result = Compact();

  EXPECT_EQ(result.outcome, CompactionOutcome::Compacted);
  EXPECT_TRUE(ReadBytes(Database()) == first + third + fourth);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
  EXPECT_FALSE(FileIsThere(Temp()));
  EXPECT_EQ(maxFileId, 9);
}

TEST_F(CompactionTest, OnlyDeletedRecordsLeaveAnEmptyDatabaseAndTheCopyHoldsThemAll) {
  const std::string original = RecordBytes(1, 0, "one") + RecordBytes(2, 0, PatternBytes(900));
  WriteBytes(Database(), original);

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_EQ(LengthOf(Database()), 0);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
}

TEST_F(CompactionTest, NoDeletedRecordsRewriteTheFileByteForByte) {
  const std::string original = HeaderWithLeftovers(1, 1, "one") + RecordBytes(2, 1, "") +
                               RecordBytes(3, 1, PatternBytes(kContentChunkSize + 1));
  WriteBytes(Database(), original);

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Database()) == original);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
}

TEST_F(CompactionTest, SecondRunReplacesTheCopyOfTheFirstThroughTheRemoveProcedure) {
  const std::string original = RecordBytes(1, 1, "one") + RecordBytes(2, 0, "two");
  WriteBytes(Database(), original);
  ASSERT_EQ(Compact().outcome, CompactionOutcome::Compacted);
  const std::string afterFirst = ReadBytes(Database());
  removed.clear();

  ASSERT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Copy()) == afterFirst);
  EXPECT_EQ(removed, (std::vector<std::string>{Copy()})) << "the database file is replaced";
}

// A removal that removed nothing (a Recycle Bin that refused the file, a file held open) stops the
// run before the new copy would write over the former one, which the user meant to go their way.
TEST_F(CompactionTest, FormerCopyThatTheRemovalLeftStopsTheRunBeforeItIsWrittenOver) {
  const std::string original = RecordBytes(1, 1, "one") + RecordBytes(2, 0, "two");
  const std::string former = RecordBytes(1, 1, "one") + RecordBytes(7, 0, "only here");
  WriteBytes(Database(), original);
  WriteBytes(Copy(), former);
  std::vector<std::string> asked;

  const CompactionResult result =
      RunCompaction([&](const std::string& path) { asked.push_back(path); });

  EXPECT_EQ(result.outcome, CompactionOutcome::FormerCopyNotRemoved);
  EXPECT_EQ(result.companion, Copy());
  EXPECT_TRUE(result.DatabaseUnchanged());
  EXPECT_EQ(asked, std::vector<std::string>{Copy()});
  EXPECT_TRUE(ReadBytes(Copy()) == former);
  EXPECT_TRUE(ReadBytes(Database()) == original);
  EXPECT_FALSE(FileIsThere(Temp()));
}

// A replacement that fails half way and cannot move the former file back leaves no database file:
// the finished ".tmp" is then the only file with the kept records under a name of the database, so
// it stays, and start-up puts it in place. The former file is the ".cpt" already.
TEST_F(CompactionTest, ReplacementThatCouldNotMoveTheDatabaseBackKeepsTheTemporaryFile) {
  const std::string kept = RecordBytes(1, 1, "kept");
  const std::string original = kept + RecordBytes(2, 0, "gone");
  WriteBytes(Database(), original);
  FailNextReplaceHalfWay();

  const CompactionResult result = Compact();

  EXPECT_EQ(result.outcome, CompactionOutcome::DatabaseLeftAside);
  EXPECT_FALSE(result.DatabaseUnchanged());
  EXPECT_EQ(result.io.operation, IoError::Operation::MoveBack);
  EXPECT_EQ(result.io.path, Copy());
  EXPECT_FALSE(FileIsThere(Database()));
  EXPECT_TRUE(ReadBytes(Temp()) == kept);
  EXPECT_TRUE(ReadBytes(Copy()) == original);

  EXPECT_EQ(RecoverInterruptedCompaction().outcome, CompactionRecoveryOutcome::TemporaryPutInPlace);
  EXPECT_TRUE(ReadBytes(Database()) == kept);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
  EXPECT_FALSE(FileIsThere(Temp()));
}

// A cancel at every point where the run tells its progress: while it compares the copy of the
// last compaction and while it writes the kept records. The copy of the last compaction goes
// only after that, so it is left as it was too.
TEST_F(CompactionTest, CancelAtAnyProgressReportLeavesTheDatabaseAndItsCopyAsTheyWere) {
  WriteBytes(Database(), RecordBytes(1, 1, PatternBytes(200000, 5)) + RecordBytes(2, 0, "gone"));
  ASSERT_EQ(Compact().outcome, CompactionOutcome::Compacted);
  const std::string formerCopy = ReadBytes(Copy());
  const std::string before = ReadBytes(Database()) + RecordBytes(3, 1, PatternBytes(150000, 6)) +
                             RecordBytes(4, 0, "deleted");
  std::vector<CompactionStep> calls;
  WriteBytes(Database(), before);
  WriteBytes(Copy(), formerCopy);
  ASSERT_EQ(RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); },
                          [&](CompactionStep step, int64_t, int64_t) {
                            calls.push_back(step);
                            return false;
                          })
                .outcome,
            CompactionOutcome::Compacted);
  for (CompactionStep step : {CompactionStep::Checking, CompactionStep::Writing}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), step), calls.end()) << int(step);
  }

  for (size_t n = 0; n < calls.size(); ++n) {
    SCOPED_TRACE("cancelled at report " + std::to_string(n));
    WriteBytes(Database(), before);
    WriteBytes(Copy(), formerCopy);
    size_t seen = 0;
    const CompactionResult result =
        RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); },
                      [&](CompactionStep, int64_t, int64_t) { return seen++ == n; });
    EXPECT_EQ(result.outcome, CompactionOutcome::Cancelled);
    EXPECT_TRUE(ReadBytes(Database()) == before);
    EXPECT_FALSE(FileIsThere(Temp()));
    EXPECT_TRUE(ReadBytes(Copy()) == formerCopy);
  }
}

// The seals of the kept records are checked on several workers at once, from the same read as
// the copy: more records than are judged at a time, of every size up to several chunks, some
// changed since they were stored (content or sealed fields). Every record is copied as it is, and
// exactly the changed kept ones are named, in file order, with what does not match.
TEST_F(CompactionTest, SealsOfManyRecordsAreCheckedAndTheChangedOnesNamedInFileOrder) {
  const size_t sizes[] = {
      0, 1, 700, kContentChunkSize, kContentChunkSize + 1, 3 * kContentChunkSize + 5, 40000};
  StoreCommand command;
  std::vector<size_t> contentSizes;
  for (int i = 0; i < 90; ++i) {
    contentSizes.push_back(sizes[size_t(i) % std::size(sizes)]);
    const std::string source =
        MakeSourceFile("f" + std::to_string(i) + ".bin", PatternBytes(contentSizes.back(), i));
    FileHeader header;
    ASSERT_EQ(CreateHeader(source, header, command.highestFileId), IoError::None);
    ASSERT_TRUE(AppendToStore(command, header).Appended());
  }
  ASSERT_EQ(FinishStore(command), IoError::None);
  std::string bytes = ReadBytes(Database());
  std::vector<int64_t> offsets;
  for (size_t i = 0, at = 0; i < contentSizes.size();
       at += header_layout::kHeaderSize + contentSizes[i++]) {
    offsets.push_back(int64_t(at));
  }
  std::vector<int32_t> deleted;
  std::vector<std::pair<int64_t, SealState>> expected;  // where, in the former file
  for (size_t i = 0; i < contentSizes.size(); ++i) {
    const size_t at = size_t(offsets[i]);
    const bool dropped = i % 5 == 4;
    if (dropped) deleted.push_back(int32_t(i + 1));
    if (i % 6 == 1 && contentSizes[i] > 0) {  // a content byte, at its last byte
      bytes[at + header_layout::kHeaderSize + contentSizes[i] - 1] ^= 0x01;
      if (!dropped) expected.push_back({int64_t(at), SealState::ContentChanged});
    } else if (i % 11 == 3) {  // a sealed field: the first letter of the original path
      bytes[at + header_layout::kOriginalPath.offset] ^= 0x01;
      if (!dropped) expected.push_back({int64_t(at), SealState::FieldsChanged});
    }
  }
  WriteBytes(Database(), bytes);
  ASSERT_EQ(MarkRecords(deleted, 0), IoError::None);
  const std::vector<std::string> before = RecordsOf(ReadBytes(Database()));

  const CompactionResult result = Compact();

  ASSERT_EQ(result.outcome, CompactionOutcome::Compacted);
  std::vector<std::pair<int64_t, SealState>> named;
  for (const SealMismatch& mismatch : result.mismatches) {
    named.push_back({mismatch.headerAt, mismatch.state});
  }
  EXPECT_EQ(named, expected);
  std::string kept;
  for (size_t i = 0; i < before.size(); ++i) {
    if (i % 5 != 4) kept += before[i];
  }
  EXPECT_TRUE(ReadBytes(Database()) == kept);
}

TEST_F(CompactionTest, LongerLeftoverTemporaryFileIsCutToTheCompactedLength) {
  const std::string kept = RecordBytes(1, 1, "kept");
  const std::string original = kept + RecordBytes(2, 0, PatternBytes(20000, 9));
  WriteBytes(Database(), original);
  WriteBytes(Temp(), original + kept);

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Database()) == kept);
  EXPECT_FALSE(FileIsThere(Temp()));
}

// The run makes the missing file empty, as any open of it does, and that empty file is the copy.
TEST_F(CompactionTest, MissingDatabaseEndsAsAnEmptyDatabaseWithAnEmptyCopy) {
  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_EQ(LengthOf(Database()), 0);
  EXPECT_EQ(LengthOf(Copy()), 0);
  EXPECT_FALSE(FileIsThere(Temp()));
}

// A damaged file is never copied into a new one: the records after the damage would be dropped,
// or buried inside a record whose size runs over them.
TEST_F(CompactionTest, DamagedDatabaseIsRefusedAndNothingIsTouched) {
  const std::string first = RecordBytes(1, 1, "kept") + RecordBytes(3, 0, "gone");
  const std::string behind = RecordBytes(4, 1, "only reachable before the damage");
  struct Case {
    const char* name;
    std::string damage;
    std::string after;
  };
  const Case cases[] = {
      {"negative FileSize", HeaderBytes(MakeHeader(2, 1, -5)), behind},
      {"FileSize past the end", HeaderBytes(MakeHeader(2, 1, 90000)), behind},
      {"largest FileSize", HeaderBytes(MakeHeader(2, 1, int32_t(kMaxContentSize))), behind},
      {"content cut short, original gone", RecordBytes(2, 1, "abcdef").substr(0, 503), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = first + c.damage + c.after;
    WriteBytes(Database(), original);
    WriteBytes(Copy(), RecordBytes(1, 1, "kept"));
    removed.clear();

    const CompactionResult result = Compact();

    EXPECT_EQ(result.outcome, CompactionOutcome::DatabaseDamaged);
    EXPECT_EQ(result.damagedAt, int64_t(first.size()));
    EXPECT_TRUE(ReadBytes(Database()) == original);
    EXPECT_EQ(ReadBytes(Copy()), RecordBytes(1, 1, "kept")) << "the old copy stays";
    EXPECT_FALSE(FileIsThere(Temp()));
    EXPECT_TRUE(removed.empty());
  }
}

// The companion rule: a ".tmp" or ".cpt" is replaced only when every record in it that is not
// deleted is also in the database file (same File ID, size and content).
TEST_F(CompactionTest, CompanionHoldingRecordsTheDatabaseLacksIsNeverReplaced) {
  const std::string a = RecordBytes(1, 1, "alpha"), b = RecordBytes(2, 1, PatternBytes(3000));
  FileHeader edited = MakeHeader(2, 0, 3000);
  edited.SetDescription("typed later");
  const std::string bEdited = HeaderBytes(edited) + PatternBytes(3000);
  struct Case {
    const char* name;
    bool temp;  // the companion is ".tmp" (else ".cpt")
    std::string companion;
    bool refused;
  };
  const Case cases[] = {
      {"tmp with a record the database lacks", true, a + RecordBytes(7, 1, "lost"), true},
      {"cpt with a record the database lacks", false, RecordBytes(7, 1, "lost") + a, true},
      {"cpt with the same ID but other content", false, RecordBytes(1, 1, "alphA"), true},
      {"cpt whose extra records are all deleted", false, a + RecordBytes(7, 0, "purged") + b,
       false},
      {"cpt whose record was marked and described since", false, a + bEdited, false},
      {"tmp cut short inside a record the database has", true, (a + b).substr(0, 1500), false},
      // Only records a walk reaches count: after a negative FileSize nothing is reached.
      {"tmp of garbage whose first header has a negative FileSize, longer than the new file", true,
       HeaderBytes(MakeHeader(9, 1, -7)) + PatternBytes(40000, 5), false},
      {"cpt of garbage whose first header has a negative FileSize", false,
       HeaderBytes(MakeHeader(9, 1, -1)) + RecordBytes(7, 1, "never reached"), false},
      {"tmp whose record the database lacks lies after a negative FileSize", true,
       a + HeaderBytes(MakeHeader(8, 1, -500)) + RecordBytes(7, 1, "never reached"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = a + RecordBytes(5, 0, "deleted") + b;
    WriteBytes(Database(), original);
    (void)RemoveDiskFile(Copy());  // may not be there
    (void)RemoveDiskFile(Temp());  // may not be there
    const std::string companionName = c.temp ? Temp() : Copy();
    WriteBytes(companionName, c.companion);

    const CompactionResult result = Compact();

    if (c.refused) {
      EXPECT_EQ(result.outcome, CompactionOutcome::CompanionHoldsRecords);
      EXPECT_EQ(result.companion, companionName);
      EXPECT_TRUE(ReadBytes(companionName) == c.companion);
      EXPECT_TRUE(ReadBytes(Database()) == original);
    } else {
      EXPECT_EQ(result.outcome, CompactionOutcome::Compacted);
      EXPECT_TRUE(ReadBytes(Database()) == a + b);
      EXPECT_TRUE(ReadBytes(Copy()) == original);
    }
  }
}

TEST_F(CompactionTest, FailingAnyWriteLeavesTheDatabaseFileAsItWas) {
  const std::string original = RecordBytes(1, 1, "small") + RecordBytes(2, 0, PatternBytes(5000)) +
                               RecordBytes(3, 1, PatternBytes(2 * kContentChunkSize + 5, 2));
  WriteBytes(Database(), original);
  FailWriteNumber(0);
  ASSERT_EQ(Compact().outcome, CompactionOutcome::Compacted);
  const int writes = WritesSeen();
  ASSERT_GT(writes, 3);

  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    WriteBytes(Database(), original);
    (void)RemoveDiskFile(Copy());  // may not be there
    FailWriteNumber(n);

    const CompactionResult result = Compact();

    FailWriteNumber(0);
    EXPECT_EQ(result.io, IoError::DiskFull);
    if (n == writes) {
      // The last is the flush that puts the replacement's new name on the disk: the file is
      // compacted already, and the run says that it could not make sure of it.
      EXPECT_EQ(result.outcome, CompactionOutcome::Compacted);
      EXPECT_FALSE(FileIsThere(Temp()));
      continue;
    }
    EXPECT_TRUE(result.DatabaseUnchanged());
    EXPECT_TRUE(ReadBytes(Database()) == original);
    EXPECT_FALSE(FileIsThere(Temp()));
    EXPECT_TRUE(!FileIsThere(Copy()) || ReadBytes(Copy()) == original) << "no partial copy";
  }
}

TEST_F(CompactionTest, DatabaseHeldElsewhereIsLeftAsItWas) {
  const std::string original = RecordBytes(1, 0, "deleted") + RecordBytes(2, 1, "kept");
  WriteBytes(Database(), original);
  DiskFile other;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, other), IoError::None);

  const CompactionResult result = Compact();

  FileClose(other);
  EXPECT_TRUE(result.DatabaseUnchanged());
  EXPECT_EQ(result.io, IoError::SharingViolation);
  EXPECT_TRUE(ReadBytes(Database()) == original);
}

// Another copy of the program that stores in the moment between the walk that wrote the temporary
// file and its replacement finds the database file held: its store is refused (after its wait)
// and so cannot be dropped by the replacement. The test steps in at that moment through the hook
// before the replacement, with a second handle as the other copy has it.
TEST_F(CompactionTest, NoOtherStoreGetsInBetweenTheLastWalkAndTheReplacement) {
  const std::string original = RecordBytes(1, 0, "deleted") + RecordBytes(2, 1, "kept");
  WriteBytes(Database(), original);
  maxFileId = 2;
  const std::string source = MakeSourceFile("other.txt", "stored by another copy");
  IoError otherOpen = IoError::None;
  AppendStatus otherStore;
  int replacements = 0;
  RunBeforeReplace([&] {
    if (replacements++ > 0) return;
    DiskFile other;
    otherOpen = FileOpen(Database(), OpenMode::CreateIfMissing, other);
    FileClose(other);
    FileHeader header;
    if (CreateHeader(source, header) == IoError::None) otherStore = AppendRecord(header);
  });

  const CompactionResult result = Compact();
  RunBeforeReplace(nullptr);

  EXPECT_EQ(result.outcome, CompactionOutcome::Compacted);
  EXPECT_EQ(otherOpen, IoError::SharingViolation);
  EXPECT_EQ(otherStore.outcome, AppendOutcome::DatabaseUnavailable);
  EXPECT_EQ(otherStore.io, IoError::SharingViolation);
  EXPECT_TRUE(ReadBytes(Database()) == RecordBytes(2, 1, "kept"));
  EXPECT_FALSE(FileIsThere(Database() + ".old"));
}

TEST_F(CompactionTest, TemporaryFileHeldElsewhereStopsBeforeTheDatabaseIsTouched) {
  const std::string original = RecordBytes(1, 0, "deleted") + RecordBytes(2, 1, "kept");
  WriteBytes(Database(), original);
  WriteBytes(Temp(), "held");
  DiskFile other;
  ASSERT_EQ(FileOpen(Temp(), OpenMode::MustExist, other), IoError::None);

  const CompactionResult result = Compact();

  FileClose(other);
  EXPECT_EQ(result.outcome, CompactionOutcome::TemporaryFailed);
  EXPECT_EQ(result.io, IoError::SharingViolation);
  EXPECT_TRUE(ReadBytes(Database()) == original);
  EXPECT_EQ(ReadBytes(Temp()), "held");
}

// The start-up recovery: a finished ".tmp" takes the place of a missing or empty database file;
// in every other state nothing moves.
TEST_F(CompactionTest, StartUpPutsAFinishedTemporaryFileInPlaceOfAMissingOrEmptyDatabase) {
  const std::string compacted = RecordBytes(2, 1, "kept") + RecordBytes(4, 1, PatternBytes(900));
  struct Case {
    const char* name;
    const char* database;  // nullptr: no database file
    std::string temp;
    CompactionRecoveryOutcome outcome;
  };
  const std::string held = RecordBytes(9, 1, "stored since");
  const Case cases[] = {
      {"database missing", nullptr, compacted, CompactionRecoveryOutcome::TemporaryPutInPlace},
      {"database empty", "", compacted, CompactionRecoveryOutcome::TemporaryPutInPlace},
      {"database holds records", held.c_str(), compacted, CompactionRecoveryOutcome::NothingToDo},
      {"temporary file cut short", nullptr, compacted.substr(0, compacted.size() - 1),
       CompactionRecoveryOutcome::TemporaryIncomplete},
      {"temporary file empty", "", "", CompactionRecoveryOutcome::NothingToDo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RemoveDiskFile(Database());  // may not be there
    if (c.database) WriteBytes(Database(), c.database);
    WriteBytes(Temp(), c.temp);

    const CompactionRecovery recovery = RecoverInterruptedCompaction();

    EXPECT_EQ(recovery.outcome, c.outcome);
    if (c.outcome == CompactionRecoveryOutcome::TemporaryPutInPlace) {
      EXPECT_TRUE(ReadBytes(Database()) == c.temp);
      EXPECT_FALSE(FileIsThere(Temp()));
    } else {
      EXPECT_TRUE(ReadBytes(Temp()) == c.temp);
      EXPECT_EQ(FileIsThere(Database()), c.database != nullptr);
      if (c.database) EXPECT_EQ(ReadBytes(Database()), c.database);
    }
  }
  (void)RemoveDiskFile(Temp());  // may not be there
  EXPECT_EQ(RecoverInterruptedCompaction().outcome, CompactionRecoveryOutcome::NothingToDo);
}

// The moment between the two renames of another running copy's replacement (its compaction has
// moved the held database file to ".cpt", or its repair to ".old", and not yet moved the finished
// ".tmp" to its name): a copy that starts or opens the database then finds no database file and a
// finished ".tmp". It must leave that moment to the compaction: putting the ".tmp" in place itself
// made the compaction's own rename fail, and a database file created then took the name the
// compacted file needs, so that the compaction could put neither file back. Once the compacting
// copy is gone without its second rename (killed), the same files are an interrupted compaction.
TEST_F(CompactionTest, AReplacementInProgressInAnotherCopyIsLeftToIt) {
  const std::string compacted = RecordBytes(2, 1, "kept") + RecordBytes(4, 1, PatternBytes(900));
  struct Case {
    const char* name;
    std::string aside;  // where the replacement moved the held database file
  };
  const Case cases[] = {{"a compaction's", Copy()}, {"a repair's", RepairAsideName()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RemoveDiskFile(Database());  // may not be there
    WriteBytes(c.aside, compacted + RecordBytes(3, 0, "deleted"));
    WriteBytes(Temp(), compacted);
    DiskFile compaction;  // the replacing copy's handle, which moved with its file
    ASSERT_EQ(FileOpen(c.aside, OpenMode::Replaceable, compaction), IoError::None);
    SetHeldDatabaseWait(100);
    maxFileId = 4;
    const std::string source = MakeSourceFile("new.txt", "stored in the moment");

    EXPECT_TRUE(CompactionReplaceInProgress());
    EXPECT_EQ(RecoverInterruptedCompaction().outcome, CompactionRecoveryOutcome::NothingToDo);
    struct Database db;
    EXPECT_FALSE(OpenDatabase(db));
    EXPECT_EQ(db.openError, IoError::SharingViolation) << "said as a database in use";
    FileHeader header;
    ASSERT_EQ(CreateHeader(source, header), IoError::None);
    const AppendStatus status = AppendRecord(header);
    EXPECT_EQ(status.outcome, AppendOutcome::DatabaseUnavailable);
    EXPECT_EQ(status.io, IoError::SharingViolation);
    EXPECT_FALSE(FileIsThere(Database())) << "no database file took the compacted file's name";
    EXPECT_TRUE(ReadBytes(Temp()) == compacted);

    FileClose(compaction);
    EXPECT_FALSE(CompactionReplaceInProgress()) << "a file no one holds is a leftover";
    EXPECT_EQ(RecoverInterruptedCompaction().outcome,
              CompactionRecoveryOutcome::TemporaryPutInPlace);
    EXPECT_TRUE(ReadBytes(Database()) == compacted);
    EXPECT_EQ(CreateHeader(source, header), IoError::None);
    EXPECT_TRUE(AppendRecord(header).Appended());
    std::vector<int32_t> listed;
    EXPECT_EQ(
        LoadList({nullptr, [&](const FileHeader& header) { listed.push_back(header.FileID()); }},
                 0),
        IoError::None);
    EXPECT_EQ(listed, (std::vector<int32_t>{2, 4, 6})) << "File ID 5 was used up in the moment";
    (void)RemoveDiskFile(c.aside);
  }
}

// A second running copy is refused the database file at every moment of a run, from the first
// check to the replacement: a store of it (AppendRecord, as another copy makes it, after its wait)
// and its own compaction. The test steps in at every progress report and just before the
// replacement. Afterwards the former file is the ".cpt" byte for byte, and the other copy's store
// goes through.
TEST_F(CompactionTest, ASecondRunningCopyIsRefusedTheDatabaseThroughoutTheRun) {
  const std::string kept = RecordBytes(1, 1, PatternBytes(2 * kContentChunkSize + 3, 1));
  const std::string earlierCopy = kept + RecordBytes(7, 0, "deleted by the last compaction");
  const std::string original =
      kept + RecordBytes(2, 0, PatternBytes(kContentChunkSize, 2)) + RecordBytes(3, 1, "third");
  WriteBytes(Database(), original);
  WriteBytes(Copy(), earlierCopy);
  maxFileId = 3;
  const std::string source = MakeSourceFile("other.txt", "stored by another copy");
  int attempts = 0;
  std::vector<std::string> wrong;
  const auto otherCopyTries = [&](const char* when) {
    ++attempts;
    FileHeader header;
    const AppendStatus store =
        CreateHeader(source, header) == IoError::None
            ? AppendRecord(header)
            : AppendStatus{AppendOutcome::DatabaseUnavailable, IoError::None};
    if (store.outcome != AppendOutcome::DatabaseUnavailable ||
        store.io != IoError::SharingViolation) {
      wrong.push_back(std::string(when) + ": a store got in");
    }
    const CompactionResult second = RunCompaction([](const std::string&) {});
    if (second.outcome != CompactionOutcome::DatabaseUnreadable ||
        second.io != IoError::SharingViolation) {
      wrong.push_back(std::string(when) + ": a second compaction got in");
    }
  };
  RunBeforeReplace([&] { otherCopyTries("before the replacement"); });

  const CompactionResult result =
      RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); },
                    [&](CompactionStep step, int64_t, int64_t) {
                      otherCopyTries(step == CompactionStep::Checking ? "checking" : "writing");
                      return false;
                    });
  RunBeforeReplace(nullptr);

  EXPECT_EQ(result.outcome, CompactionOutcome::Compacted);
  EXPECT_TRUE(wrong.empty()) << wrong.front();
  EXPECT_GT(attempts, 6);
  EXPECT_TRUE(ReadBytes(Database()) == kept + RecordBytes(3, 1, "third"));
  EXPECT_TRUE(ReadBytes(Copy()) == original);
  EXPECT_FALSE(FileIsThere(Temp()));
  FileHeader header;
  ASSERT_EQ(CreateHeader(source, header), IoError::None);
  EXPECT_TRUE(AppendRecord(header).Appended());
}

}  // namespace
