// A failure of the platform layer keeps its cause: the kind callers decide by, the operation, the
// path and the system's code; a copy that progress stops is Cancelled, never a failure.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

using IoErrorTest = EngineTest;

TEST_F(IoErrorTest, AFailedCallSaysWhichOperationOnWhichPathAndTheSystemCode) {
  const std::string missing = folder.File("missing.bin");
  DiskFile file;
  const IoError notFound = FileOpen(missing, OpenMode::MustExist, file);
  EXPECT_EQ(notFound, IoError::NotFound);
  EXPECT_EQ(notFound.operation, IoError::Operation::Open);
  EXPECT_EQ(notFound.path, missing);
  EXPECT_NE(notFound.systemCode, 0u) << "ENOENT or ERROR_FILE_NOT_FOUND";

  const std::string held = folder.File("held.bin");
  ASSERT_EQ(FileOpen(held, OpenMode::CreateIfMissing, file), IoError::None);
  DiskFile second;
  const IoError shared = FileOpen(held, OpenMode::MustExist, second);
  EXPECT_EQ(shared, IoError::SharingViolation);
  EXPECT_EQ(shared.path, held);
  EXPECT_NE(shared.systemCode, 0u);

  // A write the test hooks fail is the layer's own finding: no system code.
  FailWriteNumber(1);
  const IoError full = FileWrite(file, "x", 1);
  FailWriteNumber(0);
  EXPECT_EQ(full, IoError::DiskFull);
  EXPECT_EQ(full.operation, IoError::Operation::Write);
  EXPECT_EQ(full.path, held) << "the open file remembers its path";
  EXPECT_EQ(full.systemCode, 0u);
  FileClose(file);

  const IoError removed = RemoveDiskFile(missing);
  EXPECT_EQ(removed, IoError::NotFound);
  EXPECT_EQ(removed.operation, IoError::Operation::Remove);
}

TEST_F(IoErrorTest, DescriptionNamesEverythingKnownAndTheKindTextStaysAsItWas) {
  const IoError full(IoError::DiskFull, IoError::Operation::Write, "c:\\data\\x.bin", 112);
  EXPECT_STREQ(IoErrorText(full), "disk full") << "user messages show the kind alone";
  EXPECT_EQ(IoErrorDescription(full), "disk full (write, c:\\data\\x.bin, system code 112)");
  EXPECT_EQ(IoErrorDescription(IoError::Other), "input/output error");
  EXPECT_EQ(IoErrorDescription(IoError(IoError::NotFound, IoError::Operation::Open, "a")),
            "not found (open, a)");
}

// The cancel of a copy is told apart from a failed one; the partial copy is gone either way.
// (CopyFileExW under Wine does not call the progress routine: tests/win/platform_file_test.cpp.)
TEST_F(IoErrorTest, ACopyThatProgressStopsIsCancelledAndLeavesNoCopy) {
  const std::string from = folder.File("from.bin");
  const std::string to = folder.File("to.bin");
  WriteBytes(from, PatternBytes(size_t(1) << 20));
  const IoError stopped = CopyDiskFile(from, to, [](int64_t done, int64_t) { return done > 0; });
  if (stopped == IoError::None) GTEST_SKIP() << "this platform's copy tells no progress";
  EXPECT_EQ(stopped, IoError::Cancelled);
  EXPECT_EQ(stopped.operation, IoError::Operation::Copy);
  EXPECT_FALSE(FileIsThere(to));
}

}  // namespace
