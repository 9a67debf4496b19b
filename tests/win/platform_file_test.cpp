// The Win32 side of the database engine's platform layer: files opened without sharing, the
// read-only retry, zero-filled reads, directory entries looked up by exact name only, and paths
// taken as UTF-8 whatever the code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ansi_text.h"
#include "platform/file.h"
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

// The copy hands its progress routine to CopyFileExW, which tells the progress as it goes; a copy
// stopped part way leaves no file behind. Wine's CopyFileExW never calls the routine: there the
// copy runs to its end untold, and only that is checked.
TEST_F(PlatformFileTest, CopyTellsItsProgressAndAStoppedCopyLeavesNoFile) {
  const std::string bytes(3 << 20, 'c');
  MakeFile(L"big.bin", bytes);
  int64_t lastDone = -1, lastTotal = -1;
  EXPECT_EQ(CopyDiskFile(Path(L"big.bin"), Path(L"copy.bin"),
                         [&](int64_t done, int64_t total) {
                           lastDone = done;
                           lastTotal = total;
                           return false;
                         }),
            IoError::None);
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\copy.bin") == bytes);
  const IoError stopped = CopyDiskFile(Path(L"big.bin"), Path(L"stopped.bin"),
                                       [](int64_t done, int64_t) { return done > 0; });
  if (RunningUnderWine()) {
    EXPECT_EQ(lastDone, -1) << "Wine now calls the routine: drop the difference from this test";
    EXPECT_EQ(stopped, IoError::None);
    return;
  }
  EXPECT_EQ(lastTotal, int64_t(bytes.size()));
  EXPECT_EQ(lastDone, int64_t(bytes.size()));
  EXPECT_EQ(stopped, IoError::Other);
  EXPECT_FALSE(IsExistingFile(Path(L"stopped.bin")));
}

TEST_F(PlatformFileTest, MustExistDoesNotCreateAMissingFile) {
  DiskFile file;
  EXPECT_EQ(FileOpen(Path(L"missing.bin"), OpenMode::MustExist, file), IoError::NotFound);
  EXPECT_FALSE(IsExistingFile(Path(L"missing.bin")));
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
