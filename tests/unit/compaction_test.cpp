// Compaction: what the database file, its ".cpt" copy and the temporary file hold after a run,
// including runs that fail part way.
#include "database/compaction.h"

#include <filesystem>
#include <vector>

#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

class CompactionTest : public EngineTest {
 protected:
  // Removes permanently and notes every path it was asked to remove.
  CompactionResult Compact() {
    return RunCompaction([this](const std::string& path) {
      removed.push_back(path);
      RemoveDiskFile(path);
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
  EXPECT_EQ(removed, (std::vector<std::string>{Copy(), Database()}));
}

TEST_F(CompactionTest, LongerLeftoverTemporaryFileIsCutToTheCompactedLength) {
  const std::string kept = RecordBytes(1, 1, "kept");
  WriteBytes(Database(), kept + RecordBytes(2, 0, "gone"));
  WriteBytes(Temp(), PatternBytes(20000, 9));

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Database()) == kept);
  EXPECT_FALSE(FileIsThere(Temp()));
}

TEST_F(CompactionTest, MissingDatabaseEndsAsAnEmptyDatabaseWithoutACopy) {
  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_EQ(LengthOf(Database()), 0);
  EXPECT_FALSE(FileIsThere(Copy()));
}

// The scan reads a content cut short by the end of the file with zero bytes in place of the
// missing part, and compaction copies what the scan reads.
TEST_F(CompactionTest, RecordCutShortIsCopiedWithZeroBytesForItsMissingContent) {
  const std::string whole = RecordBytes(1, 1, "abcdef");
  WriteBytes(Database(), RecordBytes(2, 0, "x") + whole.substr(0, whole.size() - 2));

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Database()) == whole.substr(0, whole.size() - 2) + std::string(2, '\0'));
}

// Nothing after a header with a negative FileSize can be found, so the copy ends with it.
TEST_F(CompactionTest, HeaderWithNegativeSizeIsKeptAndEndsTheCopy) {
  const std::string kept = RecordBytes(1, 1, "kept");
  const std::string negative = HeaderBytes(MakeHeader(2, 1, -5));
  WriteBytes(Database(),
             kept + RecordBytes(3, 0, "gone") + negative + RecordBytes(4, 1, "unreachable"));

  EXPECT_EQ(Compact().outcome, CompactionOutcome::Compacted);

  EXPECT_TRUE(ReadBytes(Database()) == kept + negative);
}

// A damaged last header may claim more content than the file holds; copying it with its zero
// bytes must not make a file larger than the format allows.
TEST_F(CompactionTest, KeptRecordsBeyondTheLargestDatabaseSizeAreRefused) {
  const std::string original =
      RecordBytes(1, 1, "kept") + HeaderBytes(MakeHeader(2, 1, int32_t(kMaxContentSize)));
  WriteBytes(Database(), original);

  const CompactionResult result = Compact();

  EXPECT_EQ(result.outcome, CompactionOutcome::TooLarge);
  EXPECT_TRUE(ReadBytes(Database()) == original);
  EXPECT_FALSE(FileIsThere(Temp()));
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
    RemoveDiskFile(Copy());
    FailWriteNumber(n);

    const CompactionResult result = Compact();

    FailWriteNumber(0);
    EXPECT_TRUE(result.DatabaseUnchanged());
    EXPECT_EQ(result.io, IoError::DiskFull);
    EXPECT_TRUE(ReadBytes(Database()) == original);
    EXPECT_FALSE(FileIsThere(Temp()));
  }
}

TEST_F(CompactionTest, DatabaseHeldElsewhereIsLeftAsItWas) {
  const std::string original = RecordBytes(1, 0, "deleted") + RecordBytes(2, 1, "kept");
  WriteBytes(Database(), original);
  DiskFile other;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, other), IoError::None);

  const CompactionResult result = Compact();

  FileClose(other);
  // Windows refuses the copy already; the POSIX copy ignores the lock and the open is refused.
  EXPECT_TRUE(result.DatabaseUnchanged());
  EXPECT_EQ(result.io, IoError::SharingViolation);
  EXPECT_TRUE(ReadBytes(Database()) == original);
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

TEST_F(CompactionTest, DatabaseThatCannotBeRemovedStaysWithTheCompactedFileBesideIt) {
  const std::string kept = RecordBytes(2, 1, "kept");
  const std::string original = RecordBytes(1, 0, "deleted") + kept;
  WriteBytes(Database(), original);

  const CompactionResult result = RunCompaction([](const std::string&) {});

  EXPECT_EQ(result.outcome, CompactionOutcome::DatabaseNotRemoved);
  EXPECT_TRUE(result.DatabaseUnchanged());
  EXPECT_TRUE(ReadBytes(Database()) == original);
  EXPECT_TRUE(ReadBytes(Temp()) == kept);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
}

TEST_F(CompactionTest, FailedRenameLeavesTheRecordsInTheTemporaryFileAndTheCopy) {
  const std::string kept = RecordBytes(2, 1, "kept");
  const std::string original = RecordBytes(1, 0, "deleted") + kept;
  WriteBytes(Database(), original);
  // Something takes the database file's name as soon as it is removed.
  const CompactionResult result = RunCompaction([this](const std::string& path) {
    RemoveDiskFile(path);
    if (path == Database()) std::filesystem::create_directory(path);
  });

  EXPECT_EQ(result.outcome, CompactionOutcome::RenameFailed);
  EXPECT_FALSE(result.DatabaseUnchanged());
  EXPECT_TRUE(ReadBytes(Temp()) == kept);
  EXPECT_TRUE(ReadBytes(Copy()) == original);
}

}  // namespace
