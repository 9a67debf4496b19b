// A copy's own file (platform/copy_file.h) on this platform's disk: created over a file of its
// name, gone when it closes unless it was kept, kept with its source's last-write time and
// read-only mark; a keep that fails at its flush leaves nothing either; and copies made on several
// threads at once, as the store's copy threads make them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The store writes its backup copies on three threads: each copy is created, marked and closed
// beside the others, and still goes when it was not kept and stays whole when it was.
TEST(CopyFileTest, CopiesMadeOnSeveralThreadsAtOnceStayExactlyWhenKept) {
  TempFolder folder;
  const std::string source = folder.File("source.txt");
  const std::string content = PatternBytes(5000);
  WriteBytes(source, content);
  CopiedFromSource taken;
  ASSERT_EQ(CopiedFromSourceOf(source, taken), IoError::None);
  constexpr int kThreads = 3, kCopiesEach = 20;
  const auto copyName = [&](int thread, int copy) {
    return folder.File("copy" + std::to_string(thread) + "_" + std::to_string(copy) + ".bak");
  };
  const auto kept = [](int copy) { return copy % 2 == 0; };
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int c = 0; c < kCopiesEach; ++c) {
        DiskFile copy;
        bool made = CreateCopyFile(copyName(t, c), taken, copy) == IoError::None;
        for (size_t at = 0; made && at < content.size(); at += 1000) {
          made = FileWrite(copy, content.data() + at, 1000) == IoError::None;
        }
        if (made && kept(c)) made = KeepCopyFile(copy, taken) == IoError::None;
        if (!made) ++failures[t];
        FileClose(copy);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < kCopiesEach; ++c) {
      if (kept(c)) {
        EXPECT_TRUE(ReadBytes(copyName(t, c)) == content) << copyName(t, c);
      } else {
        EXPECT_FALSE(FileIsThere(copyName(t, c))) << copyName(t, c);
      }
    }
  }
}

}  // namespace
