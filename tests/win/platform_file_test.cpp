// The Win32 side of the database engine's platform layer: files opened without sharing, the
// read-only retry, zero-filled reads, directory entries looked up by exact name only, paths
// taken as UTF-8 whatever the code page, and file times and the clock in local time.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "database/file_header.h"
#include "platform/file.h"
#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"

namespace {

class PlatformFileTest : public ProgramFolderTest {
 protected:
  std::string Path(const std::wstring& name) { return ToUtf8(Folder() + L"\\" + name); }
};

TEST_F(PlatformFileTest, SecondOpenOfAnOpenFileIsASharingViolation) {
  DiskFile first, second;
  ASSERT_EQ(FileOpen(Path(L"a.bin"), OpenMode::CreateIfMissing, first), IoError::None);
  EXPECT_EQ(FileOpen(Path(L"a.bin"), OpenMode::CreateIfMissing, second), IoError::SharingViolation);
  EXPECT_FALSE(second.IsOpen());
  FileClose(first);
  EXPECT_EQ(FileOpen(Path(L"a.bin"), OpenMode::MustExist, second), IoError::None);
  FileClose(second);
}

// A file written removed-on-close replaces a file of its name (a hidden one too), is gone when
// closed while marked, and stays with what was written once the mark is off.
TEST_F(PlatformFileTest, RemovedOnCloseFileStaysOnlyOnceKept) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "not kept");
    MakeFile(L"copy.bak", "an earlier copy");
    SetFileAttributesW((Folder() + L"\\copy.bak").c_str(), FILE_ATTRIBUTE_HIDDEN);
    DiskFile copy;
    ASSERT_EQ(FileOpen(Path(L"copy.bak"), OpenMode::RemovedOnClose, copy), IoError::None);
    EXPECT_EQ(FileLength(copy), 0);
    ASSERT_EQ(FileWrite(copy, "new", 3), IoError::None);
    if (kept) EXPECT_EQ(FileRemoveOnClose(copy, false), IoError::None);
    FileClose(copy);
    EXPECT_EQ(PathExists(Folder() + L"\\copy.bak"), kept);
    if (kept) EXPECT_EQ(ReadFileBytes(Folder() + L"\\copy.bak"), "new");
  }
}

// A move to a free name never replaces a file that has the name.
TEST_F(PlatformFileTest, MoveToAFreeNameLeavesAFileThatTookTheName) {
  MakeFile(L"part", "the new file");
  MakeFile(L"target", "a file that took the name");
  EXPECT_NE(MoveDiskFileToFreeName(Path(L"part"), Path(L"target")), IoError::None);
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\target"), "a file that took the name");
  ASSERT_EQ(RemoveDiskFile(Path(L"target")), IoError::None);
  EXPECT_EQ(MoveDiskFileToFreeName(Path(L"part"), Path(L"target")), IoError::None);
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\target"), "the new file");
}

// A file held for replacing: no other handle gets in, in this process or another, yet the file
// can be replaced by another while it is held; the holder still reads the former file, the name
// gives the new one, and the former file's name is gone once the holder lets go.
TEST_F(PlatformFileTest, HeldFileIsReplacedWhileNoOtherHandleGetsIn) {
  MakeFile(L"db.bin", "former");
  MakeFile(L"db.bin.tmp", "the new file");
  DiskFile held, other;
  ASSERT_EQ(FileOpen(Path(L"db.bin"), OpenMode::Replaceable, held), IoError::None);
  EXPECT_EQ(FileOpen(Path(L"db.bin"), OpenMode::CreateIfMissing, other), IoError::SharingViolation);
  // Another process is kept out the same way: a plain Win32 open, as another copy makes it.
  HANDLE raw = CreateFileW((Folder() + L"\\db.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(raw, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));

  EXPECT_EQ(ReplaceHeldDiskFile(Path(L"db.bin.tmp"), Path(L"db.bin"), Path(L"db.bin.old"),
                                HeldFormerFile::Removed),
            IoError::None);
  char former[16] = {};
  size_t got = 0;
  ASSERT_EQ(FileSeek(held, 0), IoError::None);
  ASSERT_EQ(FileRead(held, former, 6, &got), IoError::None);
  EXPECT_EQ(std::string(former, got), "former");
  FileClose(held);

  EXPECT_EQ(ReadFileBytes(Folder() + L"\\db.bin"), "the new file");
  EXPECT_FALSE(PathExists(Folder() + L"\\db.bin.tmp"));
  EXPECT_FALSE(PathExists(Folder() + L"\\db.bin.old"));
  EXPECT_EQ(FileOpen(Path(L"db.bin"), OpenMode::MustExist, other), IoError::None);
  FileClose(other);
}

// A held file replaced with its former file kept: the former file is under the aside name byte
// for byte, held by the holder until it lets go (so another copy sees the replacement at work),
// and an aside name that is taken is never written over: the replacement fails and changes
// nothing.
TEST_F(PlatformFileTest, HeldFileReplacedKeepingTheFormerOneLeavesItUnderTheAsideName) {
  const std::string former = "former" + std::string(70000, 'f');
  MakeFile(L"db.bin", former);
  MakeFile(L"db.bin.tmp", "the new file");
  MakeFile(L"db.bin.cpt", "an earlier copy");
  DiskFile held, other;
  ASSERT_EQ(FileOpen(Path(L"db.bin"), OpenMode::Replaceable, held), IoError::None);
  EXPECT_NE(ReplaceHeldDiskFile(Path(L"db.bin.tmp"), Path(L"db.bin"), Path(L"db.bin.cpt"),
                                HeldFormerFile::Kept),
            IoError::None);
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\db.bin.cpt"), "an earlier copy");
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\db.bin.tmp"), "the new file");
  ASSERT_TRUE(DeleteFileW((Folder() + L"\\db.bin.cpt").c_str()));

  EXPECT_EQ(ReplaceHeldDiskFile(Path(L"db.bin.tmp"), Path(L"db.bin"), Path(L"db.bin.cpt"),
                                HeldFormerFile::Kept),
            IoError::None);
  EXPECT_EQ(FileOpen(Path(L"db.bin.cpt"), OpenMode::MustExist, other), IoError::SharingViolation);
  FileClose(held);

  EXPECT_EQ(ReadFileBytes(Folder() + L"\\db.bin"), "the new file");
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\db.bin.cpt") == former);
  EXPECT_FALSE(PathExists(Folder() + L"\\db.bin.tmp"));
}

// A copy with progress tells it on the calling thread from its start, with the source's size as
// the total (where the system reports nothing while it copies, as Wine does, too); a copy stopped
// there is cancelled and leaves no file behind, whether the system heard the stop or copied on.
TEST_F(PlatformFileTest, CopyTellsItsProgressAndAStoppedCopyLeavesNoFile) {
  const std::string bytes(3 << 20, 'c');
  MakeFile(L"big.bin", bytes);
  const DWORD caller = GetCurrentThreadId();
  int calls = 0;
  int64_t lastTotal = -1;
  bool onCaller = true;
  EXPECT_EQ(CopyDiskFile(Path(L"big.bin"), Path(L"copy.bin"),
                         [&](int64_t done, int64_t total) {
                           ++calls;
                           lastTotal = total;
                           onCaller = onCaller && GetCurrentThreadId() == caller && done <= total;
                           return false;
                         }),
            IoError::None);
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\copy.bin") == bytes);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(lastTotal, int64_t(bytes.size()));
  EXPECT_TRUE(onCaller) << "progress told on another thread, or past its total";

  const IoError stopped =
      CopyDiskFile(Path(L"big.bin"), Path(L"stopped.bin"), [](int64_t, int64_t) { return true; });
  EXPECT_EQ(stopped, IoError::Cancelled);
  EXPECT_FALSE(IsExistingFile(Path(L"stopped.bin")));
}

TEST_F(PlatformFileTest, MustExistDoesNotCreateAMissingFile) {
  DiskFile file;
  EXPECT_EQ(FileOpen(Path(L"missing.bin"), OpenMode::MustExist, file), IoError::NotFound);
  EXPECT_FALSE(IsExistingFile(Path(L"missing.bin")));
}

FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  const SYSTEMTIME utc{year, month, 0, day, hour, minute, second, 0};  // the weekday is not read
  FILETIME time{};
  SystemTimeToFileTime(&utc, &time);
  return time;
}

// Seconds since 1601, to compare calendar times.
int64_t Seconds(const CalendarTime& time) {
  const FILETIME ticks = Utc(WORD(time.year), WORD(time.month), WORD(time.day), WORD(time.hour),
                             WORD(time.minute), WORD(time.second));
  return ((int64_t(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime) / 10000000;
}

// The real conversions (every other test fixes file times and the clock): a last-write time set
// with SetFileTime comes back from FileEntryOf as local time under the rules of its own date, and
// the clock agrees with the time of a file written now. Wine takes a process's time zone from the
// TZ variable it starts with (setting TZ inside the process, or for a child it starts, changes
// nothing), so the test command runs this test with TZ=Europe/Berlin: one hour ahead of UTC in
// winter, two in summer, switching at 01:00 UTC on the last Sundays of March and October.
TEST_F(PlatformFileTest, FileTimesAndTheClockAreLocalTimeUnderTheRulesOfTheirDate) {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  ASSERT_TRUE(zone.Bias == -60 && zone.DaylightBias == -60 && zone.DaylightDate.wMonth == 3 &&
              zone.StandardDate.wMonth == 10)
      << "needs the time zone of Berlin (under Wine: TZ=Europe/Berlin, as the test command sets)";

  const struct {
    FILETIME written;
    const char* local;
  } cases[] = {
      {Utc(2021, 1, 15, 12, 34, 56), "2021-01-15  13:34:56"},  // winter
      {Utc(2021, 7, 15, 12, 34, 56), "2021-07-15  14:34:56"},  // summer
      {Utc(2021, 3, 28, 0, 59, 59), "2021-03-28  01:59:59"},   // the last second of winter time
      {Utc(2021, 3, 28, 1, 0, 0), "2021-03-28  03:00:00"},     // and the first of summer time
      {Utc(2021, 10, 31, 0, 59, 59), "2021-10-31  02:59:59"},  // the last second of summer time
      {Utc(2021, 10, 31, 1, 0, 0), "2021-10-31  02:00:00"},    // and the first of winter time
      {Utc(1999, 12, 31, 23, 30, 0), "2000-01-01  00:30:00"},  // day, month and year roll over
  };
  for (const auto& test : cases) {
    HANDLE file = CreateFileW(MakeFile(L"dated.txt", "x").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &test.written));
    CloseHandle(file);
    FileEntry entry;
    ASSERT_EQ(FileEntryOf(Path(L"dated.txt"), entry), IoError::None);
    EXPECT_EQ(DateTimeText(entry.lastWrite), test.local);
  }

  const int64_t before = Seconds(LocalClock());
  FileEntry now;
  MakeFile(L"now.txt", "x");
  ASSERT_EQ(FileEntryOf(Path(L"now.txt"), now), IoError::None);
  const int64_t after = Seconds(LocalClock());
  // File times may lag the clock by a tick; a second either way allows for that.
  EXPECT_LE(before - 1, Seconds(now.lastWrite));
  EXPECT_LE(Seconds(now.lastWrite), after + 1);
}

TEST_F(PlatformFileTest, ReadPastTheEndIsZeroFilled) {
  MakeFile(L"short.bin", "abc");
  DiskFile file;
  ASSERT_EQ(FileOpen(Path(L"short.bin"), OpenMode::MustExist, file), IoError::None);
  char buffer[6] = {'?', '?', '?', '?', '?', '?'};
  size_t got = 99;
  EXPECT_EQ(FileRead(file, buffer, sizeof buffer, &got), IoError::None);
  FileClose(file);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, 6), std::string("abc\0\0\0", 6));
}

TEST_F(PlatformFileTest, EntryLookupTakesNoWildcards) {
  MakeFile(L"a1.txt", "12345");
  FileEntry entry;
  EXPECT_EQ(FileEntryOf(Path(L"a1.txt"), entry), IoError::None);
  EXPECT_EQ(entry.size, 5);
  // "?" is what a character outside the code page turns into: it must not find a1.txt.
  EXPECT_EQ(FileEntryOf(Path(L"a?.txt"), entry), IoError::NotFound);
  EXPECT_EQ(FileEntryOf(Path(L"*.txt"), entry), IoError::NotFound);
}

// Paths reach Win32 as UTF-16 whatever the code page: every call finds a file whose name the
// code page cannot represent. Record text (ANSI) names its file through PathFromAnsi, and bytes
// that are not UTF-8 name no file at all rather than some look-alike.
TEST_F(PlatformFileTest, PathsAreUtf8AndRecordTextIsAnsi) {
  const std::wstring name = std::wstring(kNameOutsideCodePage) + L".bin";
  MakeFile(name, "12345");
  FileEntry entry;
  EXPECT_EQ(FileEntryOf(Path(name), entry), IoError::None);
  EXPECT_EQ(entry.size, 5);
  DiskFile file;
  ASSERT_EQ(FileOpen(Path(name), OpenMode::MustExist, file), IoError::None);
  FileClose(file);
  EXPECT_EQ(CopyDiskFile(Path(name), Path(L"copy " + name)), IoError::None);
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\copy " + name), "12345");
  EXPECT_EQ(ReplaceDiskFile(Path(L"copy " + name), Path(L"moved " + name)), IoError::None);
  EXPECT_TRUE(IsExistingFile(Path(L"moved " + name)));
  EXPECT_EQ(RemoveDiskFile(Path(L"moved " + name)), IoError::None);
  EXPECT_FALSE(IsExistingFile(Path(L"moved " + name)));

  MakeFile(L"caf\u00e9.txt", "ansi");
  const std::string ansi = ToAnsi(Folder() + L"\\caf\u00e9.txt");
  ASSERT_EQ(FromAnsi(ansi), Folder() + L"\\caf\u00e9.txt") << "the code page holds \u00e9";
  EXPECT_EQ(PathFromAnsi(ansi), Path(L"caf\u00e9.txt"));
  EXPECT_TRUE(IsExistingFile(PathFromAnsi(ansi)));
  EXPECT_FALSE(IsExistingFile(ansi)) << "ANSI bytes are no UTF-8 path";
  EXPECT_EQ(FileOpen(ansi, OpenMode::CreateIfMissing, file), IoError::NotFound);
}

}  // namespace
