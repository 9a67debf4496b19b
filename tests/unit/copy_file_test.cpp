// A copy's own file (platform/copy_file.h) on this platform's disk: created over a file of its
// name, gone when it closes unless it was kept, kept with its source's last-write time and
// read-only mark; a keep that fails at its flush leaves nothing either.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/copy_file.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

bool SameTime(const CalendarTime& a, const CalendarTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST(CopyFileTest, ACopyStaysOnlyOnceKeptAndThenHasItsSourcesTimeAndReadOnlyMark) {
  TempFolder folder;
  const std::string source = folder.File("source.txt");
  WriteBytes(source, "source");
  fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(24 * 400));
  fs::permissions(source, fs::perms::owner_read);
  CopiedFromSource taken;
  ASSERT_EQ(CopiedFromSourceOf(source, taken), IoError::None);
  EXPECT_NE(CopiedFromSourceOf(folder.File("missing.txt"), taken), IoError::None);
  ASSERT_EQ(CopiedFromSourceOf(source, taken), IoError::None);

  struct Case {
    const char* name;
    bool kept;
    int failingWrite;  // of the content's write (1) and the keep's flush (2); 0: none
  } cases[] = {{"not kept", false, 0}, {"kept", true, 0}, {"keep fails at its flush", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copyName = folder.File("copy.bak");
    WriteBytes(copyName, "an older copy, longer than the new one");
    DiskFile copy;
    ASSERT_EQ(CreateCopyFile(copyName, taken, copy), IoError::None);
    FailWriteNumber(c.failingWrite);
    ASSERT_EQ(FileWrite(copy, "source", 6), IoError::None);
    const IoError kept = c.kept ? KeepCopyFile(copy, taken) : IoError::None;
    FailWriteNumber(0);
    FileClose(copy);
    if (!c.kept || c.failingWrite) {
      if (c.kept) EXPECT_EQ(kept, IoError::DiskFull);
      EXPECT_FALSE(FileIsThere(copyName)) << "no part of the copy, nor the file it replaced";
      continue;
    }
    ASSERT_EQ(kept, IoError::None);
    EXPECT_EQ(ReadBytes(copyName), "source");
    FileEntry made, expected;
    ASSERT_EQ(FileEntryOf(copyName, made), IoError::None);
    ASSERT_EQ(FileEntryOf(source, expected), IoError::None);
    EXPECT_TRUE(SameTime(made.lastWrite, expected.lastWrite));
    EXPECT_EQ(fs::status(copyName).permissions() & fs::perms::owner_write, fs::perms::none);
    fs::permissions(copyName, fs::perms::owner_all);
    fs::remove(copyName);
  }
  fs::permissions(source, fs::perms::owner_all);
}

}  // namespace
