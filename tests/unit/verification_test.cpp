// Verify Database and what follows it: every record judged by its seal, records stored before
// sealing sealed in place and nothing else touched, a changed content mended only from a copy
// with the sealed hash, and compaction naming the records that no longer match.
#include "database/verification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/header_creation.h"
#include "database/record_content.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/seal_mending.h"
#include "database/store_command.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);

class VerificationTest : public EngineTest {
 protected:
  // One store command of three files (so that records after a command's first are sealed too),
  // after a record stored before sealing; returns where each record starts.
  void SetUp() override {
    EngineTest::SetUp();
    WriteBytes(Database(), RecordBytes(1, 1, "stored before sealing", "c:\\old\\plain.txt"));
    maxFileId = 1;
    StoreCommand command;
    for (int i = 0; i < 3; ++i) {
      contents.push_back(PatternBytes(700 + 300 * size_t(i), unsigned(i + 5)));
      sources.push_back(MakeSourceFile("file" + std::to_string(i) + ".txt", contents.back()));
      FileHeader header;
      ASSERT_EQ(CreateHeader(sources.back(), header, command.highestFileId), IoError::None);
      ASSERT_TRUE(AppendToStore(command, header).Appended());
    }
    ASSERT_EQ(FinishStore(command), IoError::None);
    int64_t at = 0;
    for (const std::string& bytes : {std::string(21, 'x'), contents[0], contents[1], contents[2]}) {
      offsets.push_back(at);
      at += int64_t(kHeader + bytes.size());
    }
  }

  void FlipByte(int64_t at) {
    std::string bytes = ReadBytes(Database());
    bytes[size_t(at)] = char(bytes[size_t(at)] ^ 0x20);
    WriteBytes(Database(), bytes);
  }

  std::vector<std::string> contents, sources;
  std::vector<int64_t> offsets;  // of the records with File IDs 1 to 4
};

TEST_F(VerificationTest, CountsIntactAndNotSealedRecords) {
  const VerifyReport report = VerifyDatabase();
  EXPECT_EQ(report.outcome, VerifyOutcome::Verified);
  EXPECT_EQ(report.records, 4);
  EXPECT_EQ(report.intact, 3);
  EXPECT_EQ(report.notSealed, 1);
  EXPECT_TRUE(report.mismatches.empty());
  EXPECT_TRUE(report.AllSealedIntact());
}

// A flipped byte in the content, in FileSize or in OriginalPath: named with its File ID and
// offset. (A FileSize made larger also makes the walk stop there: the report says both.)
TEST_F(VerificationTest, NamesTheRecordWhoseContentOrFixedFieldsChanged) {
  struct Case {
    const char* what;
    int64_t offsetInRecord;
    SealState expected;
  };
  const std::vector<Case> cases = {
      {"content", int64_t(kHeader) + 400, SealState::ContentChanged},
      {"FileSize", header_layout::kFileSize.offset, SealState::FieldsChanged},
      {"OriginalPath", header_layout::kOriginalPath.offset + 2, SealState::FieldsChanged},
  };
  const std::string before = ReadBytes(Database());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Database(), before);
    FlipByte(offsets[2] + c.offsetInRecord);
    const VerifyReport report = VerifyDatabase();
    ASSERT_EQ(report.mismatches.size(), 1u);
    EXPECT_EQ(report.mismatches[0].header.FileID(), 3);
    EXPECT_EQ(report.mismatches[0].headerAt, offsets[2]);
    EXPECT_EQ(report.mismatches[0].state, c.expected);
    EXPECT_FALSE(report.AllSealedIntact());
  }
}

TEST_F(VerificationTest, ASealedRecordMarkedAndDescribedStillVerifies) {
  ASSERT_EQ(MarkRecordDeleted(3), IoError::None);
  struct Database db;
  ASSERT_TRUE(OpenDatabase(db));
  RecordCursor record;
  ASSERT_EQ(FindRecord(db, 3, record), IoError::None);
  record.header.SetDescription("a description typed by the user, longer than the type's own");
  ASSERT_EQ(RewriteHeader(db, record), IoError::None);
  CloseDatabase(db);
  ASSERT_EQ(MarkRecordActive(3), IoError::None);
  const VerifyReport report = VerifyDatabase();
  EXPECT_EQ(report.intact, 3);
  EXPECT_TRUE(report.AllSealedIntact());
}

TEST_F(VerificationTest, SealingInPlaceChangesOnlyTheReservedBytesOfUnsealedRecords) {
  FlipByte(offsets[3] + int64_t(kHeader) + 5);  // a changed sealed record is left as it is
  const std::string before = ReadBytes(Database());
  const SealingResult sealed = SealUnsealedRecords();
  ASSERT_EQ(sealed.outcome, SealingOutcome::Done);
  EXPECT_EQ(sealed.sealed, 1);
  const std::string after = ReadBytes(Database());
  ASSERT_EQ(after.size(), before.size());
  for (size_t at : Differences(before, after)) {
    EXPECT_GE(at, size_t(header_layout::kReserved.offset)) << "byte " << at;
    EXPECT_LT(at, kHeader) << "byte " << at;
  }
  const VerifyReport report = VerifyDatabase();
  EXPECT_EQ(report.intact, 3);
  EXPECT_EQ(report.notSealed, 0);
  ASSERT_EQ(report.mismatches.size(), 1u);
  EXPECT_EQ(report.mismatches[0].header.FileID(), 4);
}

TEST_F(VerificationTest, SealingRefusesADamagedFile) {
  WriteBytes(Database(), ReadBytes(Database()) + "a fragment");
  const std::string before = ReadBytes(Database());
  EXPECT_EQ(SealUnsealedRecords().outcome, SealingOutcome::DatabaseDamaged);
  EXPECT_EQ(ReadBytes(Database()), before);
}

TEST_F(VerificationTest, MendsChangedContentOnlyFromACopyWithTheSealedHash) {
  FlipByte(offsets[2] + int64_t(kHeader) + 10);
  const std::string damaged = ReadBytes(Database());
  const std::string wrong = MakeSourceFile("wrong.bak", PatternBytes(contents[1].size(), 99));
  const std::string shorter = MakeSourceFile("short.bak", contents[1].substr(1));
  for (const std::string& copy : {wrong, shorter}) {
    EXPECT_EQ(MendRecordContent(3, offsets[2], copy).outcome, MendOutcome::SourceDoesNotMatch);
    EXPECT_EQ(ReadBytes(Database()), damaged);
  }
  EXPECT_EQ(MendRecordContent(2, offsets[2], sources[1]).outcome, MendOutcome::NotFound);
  EXPECT_EQ(MendRecordContent(1, offsets[0], sources[1]).outcome, MendOutcome::NotMendable);

  EXPECT_EQ(MendRecordContent(3, offsets[2], sources[1]).outcome, MendOutcome::Mended);
  EXPECT_TRUE(VerifyDatabase().AllSealedIntact());
  EXPECT_EQ(MendRecordContent(3, offsets[2], sources[1]).outcome, MendOutcome::AlreadyIntact);
}

// Verify, a store, marking, a mend of another record and a compaction leave a record stored
// before sealing byte for byte as it was; only the offered seal writes into it.
TEST_F(VerificationTest, UnsealedRecordsAreTouchedOnlyByTheOfferedSeal) {
  const std::string unsealed = ReadBytes(Database()).substr(0, kHeader + 21);
  FlipByte(offsets[2] + int64_t(kHeader) + 1);
  EXPECT_FALSE(VerifyDatabase().AllSealedIntact());
  EXPECT_EQ(MendRecordContent(3, offsets[2], sources[1]).outcome, MendOutcome::Mended);
  ASSERT_EQ(MarkRecordDeleted(1), IoError::None);
  ASSERT_EQ(MarkRecordActive(1), IoError::None);
  FileHeader header;
  ASSERT_EQ(CreateHeader(MakeSourceFile("later.txt", "stored later"), header), IoError::None);
  ASSERT_TRUE(AppendRecord(header).Appended());
  ASSERT_EQ(RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); }).outcome,
            CompactionOutcome::Compacted);
  EXPECT_EQ(ReadBytes(Database()).substr(0, unsealed.size()), unsealed);

  ASSERT_EQ(SealUnsealedRecords().sealed, 1);
  EXPECT_NE(ReadBytes(Database()).substr(0, unsealed.size()), unsealed);
  const VerifyReport report = VerifyDatabase();
  EXPECT_EQ(report.intact, 5);
  EXPECT_TRUE(report.AllSealedIntact());
}

// Cancel stops the walk at the next record or chunk; the counts are those of the records before.
TEST_F(VerificationTest, ACancelledVerifyCountsTheRecordsBeforeTheCancel) {
  const VerifyReport report =
      VerifyDatabase([&](int64_t done, int64_t) { return done > offsets[2]; });
  EXPECT_EQ(report.outcome, VerifyOutcome::Cancelled);
  EXPECT_EQ(report.records, 2);
  EXPECT_FALSE(report.AllSealedIntact());
}

// Restore, Create Backup and View write through WriteContentTo, which checks as it writes.
TEST_F(VerificationTest, AContentWriteOfAChangedRecordIsRefused) {
  FlipByte(offsets[2] + int64_t(kHeader) + 999);
  FlipByte(offsets[3] + header_layout::kFileID.offset + 1);  // File ID 4 reads as another now
  const std::string before = ReadBytes(Database());
  struct Case {
    int32_t id;
    IoError::Kind expected;
  };
  const int32_t changedId = 4 ^ (0x20 << 8);
  for (const Case& c :
       {Case{1, IoError::None}, Case{2, IoError::None}, Case{3, IoError::StoredCopyChanged},
        Case{changedId, IoError::StoredCopyChanged}}) {
    SCOPED_TRACE(c.id);
    DiskFile target;
    ASSERT_EQ(FileOpen(folder.File("written"), OpenMode::CreateIfMissing, target), IoError::None);
    EXPECT_EQ(WriteContentToFile(c.id, target), c.expected);
    FileClose(target);
    (void)RemoveDiskFile(folder.File("written"));
  }
  EXPECT_EQ(ReadBytes(Database()), before);
}

// Compaction copies a changed record as it is and says so; the deleted record it drops is not
// read at all.
TEST_F(VerificationTest, CompactionCopiesAChangedRecordAsItIsAndNamesIt) {
  ASSERT_EQ(MarkRecordDeleted(2), IoError::None);
  FlipByte(offsets[3] + int64_t(kHeader));
  const std::string changed = ReadBytes(Database()).substr(size_t(offsets[3]));
  const CompactionResult result =
      RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); });
  ASSERT_EQ(result.outcome, CompactionOutcome::Compacted);
  ASSERT_EQ(result.mismatches.size(), 1u);
  EXPECT_EQ(result.mismatches[0].header.FileID(), 4);
  EXPECT_EQ(result.mismatches[0].headerAt, offsets[3]);
  EXPECT_EQ(result.mismatches[0].state, SealState::ContentChanged);
  const std::string after = ReadBytes(Database());
  EXPECT_EQ(after.substr(after.size() - changed.size()), changed);
}

}  // namespace
