// Repair Database and the finding of records it builds on, case by case: the strict rules for a
// header that no seal vouches for, a crafted file that claims far more content than it has, damage
// wider than the finding's read chunk, a stored database inside a sealed record, a held database,
// Cancel, a write that fails at every point of a run, and the start-up recovery of a repair that
// a crash interrupted.
#include "database/repair.h"

#include <string>
#include <vector>

#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_finding.h"
#include "database/sha256.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
const CalendarTime kWhen{2027, 1, 4, 15, 30, 0};

// Every file of the data folder that a run may make, to see that a failed one leaves none.
std::vector<std::string> RunFiles() {
  std::vector<std::string> present;
  for (const std::string& name :
       {KeptDamagedName(kWhen, 1), SalvageFileName(kWhen, 1), RepairTempName()}) {
    if (FileIsThere(name)) present.push_back(name);
  }
  return present;
}

using RepairTest = EngineTest;

TEST(PlausibleHeaderTest, FollowsTheStrictRulesForHeadersNoSealVouchesFor) {
  const struct {
    const char* name;
    std::function<void(FileHeader&)> change;
    bool plausible;
  } cases[] = {
      {"as stored", [](FileHeader&) {}, true},
      {"a path on another computer",
       [](FileHeader& h) { h.SetOriginalPath("\\\\host\\share\\a.txt"); }, true},
      {"a relative path", [](FileHeader& h) { h.SetOriginalPath("docs\\file.txt"); }, false},
      {"a control byte in the path", [](FileHeader& h) { h.bytes[5] = 0x01; }, false},
      {"a wildcard in the path", [](FileHeader& h) { h.bytes[5] = '?'; }, false},
      {"a stream in the path", [](FileHeader& h) { h.SetOriginalPath("c:\\docs\\file.txt:s"); },
       false},
      {"no NUL in the path", [](FileHeader& h) { std::fill_n(h.bytes.begin(), 260, 'a'); }, false},
      {"an extension the path does not have", [](FileHeader& h) { h.SetFileExt("doc"); }, false},
      {"month 13", [](FileHeader& h) { h.SetFileDate("2010-13-05  14:07:09"); }, false},
      {"one blank", [](FileHeader& h) { h.SetStorageDate("2010-03-06 09:15:00"); }, false},
      {"an empty date", [](FileHeader& h) { h.SetFileDate(""); }, false},
      {"no NUL in the description",
       [](FileHeader& h) { std::fill_n(h.bytes.begin() + 326, 100, 'd'); }, false},
      {"File ID 0", [](FileHeader& h) { h.SetFileID(0); }, false},
      {"a negative FileSize", [](FileHeader& h) { h.SetFileSize(-1); }, false},
      {"a damaged ActiveFlag", [](FileHeader& h) { h.SetActiveFlag(3); }, true},
  };
  for (const auto& c : cases) {
    FileHeader header = MakeHeader(7, 1, 10, "c:\\docs\\file.txt");
    c.change(header);
    EXPECT_EQ(PlausibleHeader(header), c.plausible) << c.name;
  }
}

// A file of 1 KB whose one header claims 2 GiB, sealed or not: the record is kept with the bytes
// the file has (a sealed one without its seal, which vouched for all of them), and the repaired
// file is no larger than the damaged one.
TEST_F(RepairTest, AClaimOfTwoGibibytesKeepsTheBytesTheFileHas) {
  const std::string content = PatternBytes(524);
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "not sealed");
    (void)RemoveDiskFile(KeptDamagedName(kWhen, 1));  // left by the case before, or not there
    FileHeader header = MakeHeader(1, 1, 2147483000, "c:\\docs\\claim.bin");
    if (sealed) SealHeader(header, Sha256Of(content.data(), content.size()));
    const std::string damaged = HeaderBytes(header) + content;
    WriteBytes(Database(), damaged);

    const RepairResult result = RunRepair(kWhen);
    ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
    ASSERT_EQ(result.damaged.size(), 1u);
    EXPECT_EQ(result.damaged[0].damage, RecordDamage::CutShort);
    EXPECT_EQ(RecordDamageText(result.damaged[0]), "cut short, 2,147,482,476 bytes missing");
    const std::string repaired = ReadBytes(Database());
    ASSERT_EQ(repaired.size(), damaged.size());
    EXPECT_EQ(HeaderOf(repaired).FileSize(), 524);
    EXPECT_EQ(HeaderSealState(HeaderOf(repaired)), SealState::NotSealed);
    EXPECT_EQ(repaired.substr(size_t(kHeader)), content);
    EXPECT_EQ(result.salvageBytes, 0);
  }
}

// Nearly a read chunk of garbage, so that the next header starts 100 bytes before the end of the
// finding's first chunk and ends in the bytes read beyond it: it is found, and every garbage byte
// goes to the salvage file.
TEST_F(RepairTest, RecordsAreFoundPastDamageWiderThanAReadChunk) {
  const std::string first = SealedRecordBytes(1, PatternBytes(100, 1), "c:\\a\\one.txt");
  const std::string garbage = PatternBytes(kContentChunkSize - 599, 9);
  const std::string after = RecordBytes(2, 1, PatternBytes(3000, 2), "c:\\a\\two.txt") +
                            SealedRecordBytes(3, PatternBytes(10, 3), "c:\\a\\three.txt");
  FileHeader broken = MakeHeader(9, 1, -7, "c:\\a\\lost.txt");
  WriteBytes(Database(), first + HeaderBytes(broken) + garbage + after);

  const RepairResult result = RunRepair(kWhen);
  ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
  EXPECT_EQ(result.kept, 3);
  EXPECT_EQ(result.firstDamageAt, int64_t(first.size()));
  EXPECT_EQ(ReadBytes(Database()), first + after);
  EXPECT_EQ(ReadBytes(result.salvageName), HeaderBytes(broken) + garbage);
}

// A database stored as a file's content holds headers of its own; the seal of the record that
// holds it keeps them its content, and a damaged record before it does not split it.
TEST_F(RepairTest, ADatabaseStoredInASealedRecordStaysItsContent) {
  const std::string inner = RecordBytes(1, 1, "inner one", "c:\\x\\one.txt") +
                            RecordBytes(2, 1, "inner two", "c:\\x\\two.txt");
  const std::string holder = SealedRecordBytes(5, inner, "c:\\backup\\_torveldata.bin");
  FileHeader broken = MakeHeader(4, 1, 40, "c:\\a\\lost.txt");
  broken.SetFileSize(-40);
  WriteBytes(Database(), HeaderBytes(broken) + PatternBytes(40) + holder);

  const RepairResult result = RunRepair(kWhen);
  ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
  EXPECT_EQ(result.kept, 1);
  EXPECT_EQ(ReadBytes(Database()), holder);
}

TEST_F(RepairTest, ASoundOrHeldDatabaseIsLeftAsItIs) {
  const std::string sound = RecordBytes(1, 1, "one") + RecordBytes(2, 0, "two");
  WriteBytes(Database(), sound);
  EXPECT_EQ(RunRepair(kWhen).outcome, RepairOutcome::NotDamaged);
  EXPECT_EQ(ReadBytes(Database()), sound);

  const std::string damaged = sound + "a fragment";
  WriteBytes(Database(), damaged);
  SetHeldDatabaseWait(0);
  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  const RepairResult held = RunRepair(kWhen);
  FileClose(holder);
  SetHeldDatabaseWait(kDefaultHeldDatabaseWait);
  EXPECT_EQ(held.outcome, RepairOutcome::DatabaseUnreadable);
  EXPECT_EQ(held.io, IoError::SharingViolation);
  EXPECT_EQ(ReadBytes(Database()), damaged);
  EXPECT_TRUE(RunFiles().empty());
}

// Cancel at the copy and while the records are written, and a write or flush that fails at each
// point of a run: the database file is as it was and no file of the run is left.
TEST_F(RepairTest, ACancelledOrFailedRunLeavesTheDatabaseAndNoFileOfItsOwn) {
  const std::string damaged = SealedRecordBytes(1, PatternBytes(3000, 1), "c:\\a\\one.txt") +
                              "garbage between" +
                              RecordBytes(2, 1, PatternBytes(2000, 2), "c:\\a\\two.txt");
  WriteBytes(Database(), damaged);
  for (const RepairStep stopAt : {RepairStep::Copying, RepairStep::Writing}) {
    const RepairResult result =
        RunRepair(kWhen, [&](RepairStep step, int64_t, int64_t) { return step == stopAt; });
    EXPECT_EQ(result.outcome, RepairOutcome::Cancelled);
    EXPECT_EQ(ReadBytes(Database()), damaged);
    EXPECT_TRUE(RunFiles().empty());
  }
  FailWriteNumber(0);
  ASSERT_EQ(RunRepair(kWhen).outcome, RepairOutcome::Repaired);
  const std::string repaired = ReadBytes(Database());
  const int writes = WritesSeen();
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
    WriteBytes(Database(), damaged);
    for (const std::string& name : {KeptDamagedName(kWhen, 1), SalvageFileName(kWhen, 1)}) {
      (void)RemoveDiskFile(name);  // left by the run before, or not there
    }
    FailWriteNumber(n);
    const RepairResult result = RunRepair(kWhen);
    FailWriteNumber(0);
    if (result.outcome == RepairOutcome::Repaired) {
      EXPECT_EQ(ReadBytes(Database()), repaired);
      continue;
    }
    EXPECT_EQ(result.io, IoError::DiskFull);
    EXPECT_EQ(ReadBytes(Database()), damaged);
    EXPECT_TRUE(RunFiles().empty());
  }
}

// A crash between the two renames of the replacement leaves no database file (or an empty one)
// and the finished ".repairing": the next start puts it in place. An unfinished one, or one
// beside a database that holds records, stays as it is.
TEST_F(RepairTest, StartUpPutsAFinishedRepairInPlace) {
  const std::string repaired = RecordBytes(1, 1, "one") + RecordBytes(3, 1, "three");
  const struct {
    const char* name;
    const char* database;  // nullptr: no database file
    std::string temporary;
    CompactionRecoveryOutcome outcome;
  } cases[] = {
      {"no database file", nullptr, repaired, CompactionRecoveryOutcome::TemporaryPutInPlace},
      {"an empty one", "", repaired, CompactionRecoveryOutcome::TemporaryPutInPlace},
      {"unfinished", nullptr, repaired.substr(0, repaired.size() - 2),
       CompactionRecoveryOutcome::TemporaryIncomplete},
      {"beside records", "a record of its own", repaired, CompactionRecoveryOutcome::NothingToDo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RemoveDiskFile(Database());  // from the case before, or not there
    if (c.database) WriteBytes(Database(), c.database);
    WriteBytes(RepairTempName(), c.temporary);
    EXPECT_EQ(RecoverInterruptedRepair().outcome, c.outcome);
    const bool putInPlace = c.outcome == CompactionRecoveryOutcome::TemporaryPutInPlace;
    EXPECT_EQ(ReadBytes(Database()),
              putInPlace ? repaired : std::string(c.database ? c.database : ""));
    EXPECT_EQ(FileIsThere(RepairTempName()), !putInPlace);
  }
}

}  // namespace
