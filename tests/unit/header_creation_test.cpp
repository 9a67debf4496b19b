// A new record header made for a disk file: every field from a zeroed header, the File ID issued
// even for a missing file, and the path cut to its field.
#include "database/header_creation.h"

#include "database/store_command.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

using HeaderCreationTest = NewRecordTest;

TEST_F(HeaderCreationTest, CreateHeaderFillsEveryFieldFromAZeroedHeader) {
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

TEST_F(HeaderCreationTest, CreateHeaderForAMissingFileStillIssuesAnIdAndAppendsNothing) {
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

TEST_F(HeaderCreationTest, PathsAreCutTo259BytesWithTheirTerminatorInTheLastByte) {
  const std::string exact = "c:\\" + std::string(252, 'p') + ".txt";
  ASSERT_EQ(exact.size(), 259u);
  // No such file exists (nor can, on POSIX, with a name this long): only the texts count.
  (void)CreateHeader(exact, header);
  EXPECT_EQ(header.OriginalPath(), exact);
  EXPECT_EQ(header.bytes[259], 0);
  (void)CreateHeader(exact + "more", header);
  EXPECT_EQ(header.OriginalPath(), exact);
  EXPECT_EQ(header.FileExt(), "") << "the whole path is over 260 characters";
}

}  // namespace
