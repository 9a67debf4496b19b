// A record's content read out: streamed whole or zero-filled where the file cuts it short, and
// written to a disk file that is touched only when the record can be written, with progress after
// every chunk.
#include "database/record_content.h"

#include "database/header_creation.h"
#include "database/store_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

using RecordContentTest = NewRecordTest;

// Database files built with the fixture's helpers are read back through ContentOf and through
// WriteContentToFile, which takes either a path or an open DiskFile. The header's FileSize, not
// the number of bytes present, decides how much comes out. Targets that exist beforehand are
// longer than the content, so old bytes left behind would show. The last two tests pin down when a
// target must stay as it was and how a progress callback follows and stops a write.
TEST_F(RecordContentTest, ContentCutShortIsListedAndReadBackZeroFilledToItsFileSize) {
  const std::string first = RecordBytes(1, 1, "hello");
  // The header promises 10 bytes and only 4 follow, so the content is "abcd" and 10 - 4 = 6 zeros.
  WriteBytes(Database(), first + HeaderBytes(MakeHeader(2, 1, 10)) + "abcd");
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(VisitedOffsets(), (std::vector<int64_t>{0, int64_t(first.size())}));
  EXPECT_EQ(ContentOf(2), std::string("abcd") + std::string(6, '\0'));

  const std::string target = folder.File("cut.txt");
  WriteBytes(target, std::string(50, 'o'));
  EXPECT_EQ(WriteContentToFile(2, target), IoError::None);
  EXPECT_EQ(ReadBytes(target), std::string("abcd") + std::string(6, '\0'));
}

TEST_F(RecordContentTest, NegativeFileSizeRecordReadsAsEmptyContent) {
  // The bytes behind the header would show up in the content if -1 were taken for a huge unsigned
  // size or for "up to the end".
  WriteBytes(Database(), HeaderBytes(MakeHeader(1, 1, -1)) + "trailing bytes");
  // An empty string alone does not tell an empty record from an ID that matched nothing; matched
  // does.
  bool matched = false;
  EXPECT_EQ(ContentOf(1, &matched), "");
  EXPECT_TRUE(matched);
}

TEST_F(RecordContentTest, LargeContentRoundTripsThroughChunkBoundaries) {
  // One byte short of a chunk, exactly one, one byte spilling into a second, and three full chunks
  // with a rest of 17.
  for (const size_t size : {kContentChunkSize - 1, kContentChunkSize, kContentChunkSize + 1,
                            3 * kContentChunkSize + 17}) {
    SCOPED_TRACE(size);
    // Without the previous size's database, the record just appended is the only one in the file.
    std::filesystem::remove(Database());
    const std::string content = PatternBytes(size, unsigned(size));
    ASSERT_EQ(CreateHeader(MakeSourceFile("c.bin", content), header), IoError::None);
    ASSERT_TRUE(AppendRecord(header).Appended());
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole chunks of content.
    EXPECT_TRUE(ContentOf(maxFileId) == content);
    const std::string target = folder.File("restored.bin");
    WriteBytes(target, std::string(size + 100, 'z'));
    EXPECT_EQ(WriteContentToFile(maxFileId, target), IoError::None);
    EXPECT_TRUE(ReadBytes(target) == content);
  }
}

TEST_F(RecordContentTest, WriteContentToFileTouchesTheTargetOnlyWhenItCanWriteTheRecord) {
  WriteBytes(Database(), RecordBytes(1, 1, "content"));
  const std::string target = MakeSourceFile("target.txt", "the user's own file, longer");

  EXPECT_EQ(WriteContentToFile(2, target), IoError::NotFound);
  EXPECT_EQ(ReadBytes(target), "the user's own file, longer");

  DiskFile holder;
  ASSERT_EQ(FileOpen(target, OpenMode::MustExist, holder), IoError::None);
  // The holder's open handle makes the write's own open fail, and that refusal must come before
  // the old text is cut.
  EXPECT_EQ(WriteContentToFile(1, target), IoError::SharingViolation);
  FileClose(holder);
  EXPECT_EQ(ReadBytes(target), "the user's own file, longer");

  EXPECT_NE(WriteContentToFile(1, folder.File("no such folder/x.txt")), IoError::None);

  // The same target now succeeds, shrinking from 27 bytes to the 7 of "content".
  EXPECT_EQ(WriteContentToFile(1, target), IoError::None);
  EXPECT_EQ(ReadBytes(target), "content");
  const std::string fresh = folder.File("fresh.txt");
  EXPECT_EQ(WriteContentToFile(1, fresh), IoError::None);
  EXPECT_EQ(ReadBytes(fresh), "content");
}

// The write is told its bytes after every chunk, against the record's whole size, and stops
// after the chunk where progress asks for it; the target is closed whatever the outcome.
TEST_F(RecordContentTest, ContentWriteTellsItsBytesAndStopsWhereProgressAsks) {
  // Two full chunks and 5 bytes make three progress calls, the last one telling the whole size.
  const int64_t size = 2 * int64_t(kContentChunkSize) + 5;
  const std::string content = PatternBytes(size_t(size));
  WriteBytes(Database(), RecordBytes(1, 1, content));
  const int64_t chunk = int64_t(kContentChunkSize);

  struct Case {
    int32_t id;
    int stopAtCall;  // 0: never
    IoError::Kind result;
    std::vector<int64_t> told;
  } cases[] = {
      {1, 0, IoError::None, {chunk, 2 * chunk, size}},
      {1, 2, IoError::Cancelled, {chunk, 2 * chunk}},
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
      // The count is at least 1 here, so a stopAtCall of 0 cannot match; 2 stops the write with
      // two chunks told.
      return int(told.size()) == c.stopAtCall;
    });
    EXPECT_EQ(result, c.result) << c.stopAtCall;
    EXPECT_EQ(told, c.told) << c.stopAtCall;
    EXPECT_TRUE(target.IsOpen()) << "the caller's file stays open: " << c.stopAtCall;
    FileClose(target);
    // A cancelled write has put out only part of the content, so the bytes are compared for the
    // completed case alone.
    if (c.result == IoError::None) EXPECT_TRUE(ReadBytes(folder.File("target.bin")) == content);
  }
}

}  // namespace
