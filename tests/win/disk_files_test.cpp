// The disk file helpers on real files: which paths count as existing files and folders, which
// stored paths are plain, what a removal does with and without the Recycle Bin (hidden and system
// files included), that a content write leaves the target exactly as long as the stored content,
// never partly written under its name (a real kill of a writing process at each moment), never
// over one of the program's own files however it is spelt, never through a link at its name,
// never a program or library into the program's folder, in folders longer than the old
// temporary-name limit, and with the stored FileDate as its last-write time.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/disk_command_files.h"
#include "commands/disk_files.h"
#include "commands/own_files.h"
#include "commands/write_journal.h"
#include "database/header_creation.h"
#include "database/own_file_names.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/support/test_helpers.h"
#include "tests/support/unix_links.h"
#include "tests/support/wine_trash.h"

namespace {

// The window's removal, as the commands reach it (CommandFiles::Remove), with Settings.
void RemoveFile(const std::wstring& path) { DiskCommandFiles(Settings).Remove(path); }

class DiskFilesTest : public ProgramFolderTest {
 protected:
  std::wstring Path(const std::wstring& name) const { return Folder() + L"\\" + name; }
};

TEST_F(DiskFilesTest, FileExistsOnlyForFilesWithoutWildcards) {
  PutFile(Path(L"plain.txt"), "x");
  PutFile(Path(L"hidden.txt"), "x", FILE_ATTRIBUTE_HIDDEN);
  PutFile(Path(L"system.txt"), "x", FILE_ATTRIBUTE_SYSTEM);
  PutFile(Path(L"read-only.txt"), "x", FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(Path(L"sub").c_str(), nullptr);

  struct Case {
    std::wstring path;
    bool exists;
  } cases[] = {
      {Path(L"plain.txt"), true},
      {Path(L"hidden.txt"), true},
      {Path(L"system.txt"), true},
      {Path(L"read-only.txt"), true},
      {Path(L"PLAIN.TXT"), true},
      {Path(L"missing.txt"), false},
      {Path(L"sub"), false},
      {Path(L"sub\\"), false},
      {Path(L"*.txt"), false},
      {Path(L"plain.tx?"), false},
      {Path(L"plain.txt\\"), false},
      {L"c:", false},
      {L"z:", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << ToAnsi(c.path);
}

TEST_F(DiskFilesTest, FolderExistsForFoldersWithOrWithoutTrailingBackslash) {
  PutFile(Path(L"plain.txt"), "x");
  CreateDirectoryW(Path(L"sub").c_str(), nullptr);
  CreateDirectoryW(Path(L"hidden sub").c_str(), nullptr);
  SetFileAttributesW(Path(L"hidden sub").c_str(), FILE_ATTRIBUTE_HIDDEN);

  struct Case {
    std::wstring path;
    bool exists;
  } cases[] = {
      {Path(L"sub"), true},      {Path(L"sub\\"), true},
      {Path(L"SUB"), true},      {Path(L"hidden sub"), true},
      {Folder(), true},          {Folder() + L"\\", true},
      {L"c:\\", true},           {Path(L"plain.txt"), false},
      {Path(L"missing"), false}, {Path(L"su?"), false},
      {Path(L"*"), false},       {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderExists(c.path), c.exists) << ToAnsi(c.path);
}

TEST_F(DiskFilesTest, FolderListingTakesFilesByLongNameAndPassesOverWhatItSkips) {
  PutFile(Path(L"a.bak"), "x");
  PutFile(Path(L"B.BAK"), "x");
  PutFile(Path(L"notes.bakery"), "x");  // its short name ends in ".BAK" where there are short names
  PutFile(Path(L"hidden.bak"), "x", FILE_ATTRIBUTE_HIDDEN);
  PutFile(Path(L"read-only.bak"), "x", FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(Path(L"folder.bak").c_str(), nullptr);
  struct Case {
    std::wstring folder;
    const wchar_t* suffix;
    DWORD skipped;
    std::vector<std::wstring> names;
  } cases[] = {
      {Folder(),
       L".bak",
       FILE_ATTRIBUTE_HIDDEN,
       {Path(L"B.BAK"), Path(L"a.bak"), Path(L"read-only.bak")}},
      {Folder() + L"\\",
       L".BAK",
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
       {Path(L"B.BAK"), Path(L"a.bak")}},
      {Folder(),
       L"",
       0,
       {Path(L"B.BAK"), Path(L"a.bak"), Path(L"hidden.bak"), Path(L"notes.bakery"),
        Path(L"read-only.bak")}},
      {Folder(), L".none", 0, {}},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<std::wstring>> names = ListFolderFiles(c.folder, c.suffix, c.skipped);
    ASSERT_TRUE(names) << ToAnsi(c.suffix);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, c.names) << ToAnsi(c.suffix);
  }
  EXPECT_FALSE(ListFolderFiles(Path(L"missing"), L"", 0));
  SetFileAttributesW(Path(L"read-only.bak").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DiskFilesTest, PermanentRemovalDeletesOnlyVisibleFiles) {
  Settings.UseRecycleBin = 0;
  struct Case {
    const wchar_t* name;
    DWORD attributes;
    bool removed;
  } cases[] = {
      {L"plain.txt", 0, true},
      {L"archive.txt", FILE_ATTRIBUTE_ARCHIVE, true},
      {L"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false},
      {L"system.txt", FILE_ATTRIBUTE_SYSTEM, false},
      {L"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
  };
  for (const Case& c : cases) {
    PutFile(Path(c.name), "content", c.attributes);
    RemoveFile(Path(c.name));
    EXPECT_EQ(PathExists(Path(c.name)), !c.removed) << ToAnsi(c.name);
  }
}

TEST_F(DiskFilesTest, PermanentRemovalOfAMissingFileOrAFolderChangesNothing) {
  Settings.UseRecycleBin = 0;
  CreateDirectoryW(Path(L"sub").c_str(), nullptr);
  RemoveFile(Path(L"missing.txt"));
  RemoveFile(Path(L"sub"));
  EXPECT_TRUE(FolderExists(Path(L"sub")));
}

TEST_F(DiskFilesTest, RecycleBinRemovalTakesHiddenFilesAndRelativeNamesToo) {
  Settings.UseRecycleBin = 1;
  // Unique names, so that each can be found in (and taken out of) the shared trash folder.
  std::wstring stamp =
      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  std::wstring plain = L"qb-recycled-" + stamp + L".txt";
  std::wstring hidden = L"qb-recycled-hidden-" + stamp + L".txt";
  std::wstring relative = L"qb-recycled-relative-" + stamp + L".txt";
  PutFile(Path(plain), "plain content");
  PutFile(Path(hidden), "hidden content", FILE_ATTRIBUTE_HIDDEN);
  PutFile(Path(relative), "relative content");

  RemoveFile(Path(plain));
  RemoveFile(Path(hidden));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(Folder().c_str());
  RemoveFile(relative);
  SetCurrentDirectoryW(previous);

  struct Case {
    std::wstring name;
    const char* content;
  } cases[] = {
      {plain, "plain content"}, {hidden, "hidden content"}, {relative, "relative content"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(PathExists(Path(c.name))) << ToAnsi(c.name);
    std::wstring trashed = WineTrashPathOf(c.name);
    if (trashed.empty()) continue;  // on Windows the Recycle Bin is not a plain folder
    EXPECT_EQ(ReadFileBytes(trashed), c.content) << "the file can be restored from the trash";
    RemoveFromWineTrash(c.name);
  }
}

TEST_F(DiskFilesTest, RecycleBinRequestForAMissingFileIsHarmless) {
  Settings.UseRecycleBin = 1;
  PutFile(Path(L"other.txt"), "stays");
  RemoveFile(Path(L"missing.txt"));
  EXPECT_EQ(ReadFileBytes(Path(L"other.txt")), "stays");
}

// WriteContentFile on the test's own database: records stored from real files of this test.
class ContentFileTest : public DiskFilesTest {
 protected:
  int32_t Store(const std::wstring& name, const std::string& bytes) {
    PutFile(Path(name), bytes);
    FileHeader header;
    EXPECT_EQ(CreateHeader(ToAnsi(Path(name)), header), IoError::None);
    EXPECT_TRUE(AppendRecord(header).Appended());
    return header.FileID();
  }
};

TEST_F(ContentFileTest, TargetEndsExactlyAsLongAsTheContent) {
  const std::string content = "short content\r\n";
  const int32_t id = Store(L"source.txt", content);
  const int32_t emptyId = Store(L"empty.txt", "");

  struct Case {
    const wchar_t* target;
    std::string before;  // empty: the target does not exist yet
    int32_t id;
    std::string after;
  } cases[] = {
      {L"new.txt", "", id, content},
      {L"longer.txt", std::string(5000, 'L'), id, content},
      {L"shorter.txt", "abc", id, content},
      {L"emptied.txt", std::string(300, 'E'), emptyId, ""},
  };
  for (const Case& c : cases) {
    if (!c.before.empty()) PutFile(Path(c.target), c.before);
    EXPECT_EQ(WriteContentFile(Path(c.target), c.id), IoError::None) << ToAnsi(c.target);
    EXPECT_EQ(ReadFileBytes(Path(c.target)), c.after) << ToAnsi(c.target);
  }
}

// An existing file is replaced all or nothing: with each write of the replacement failing in turn
// (a full disk), the file keeps its every byte and no temporary file stays beside it; once the
// writes succeed it holds exactly the stored bytes and keeps its hidden mark.
TEST_F(ContentFileTest, ExistingTargetIsReplacedWholeOrLeftAsItWas) {
  std::string content(2 * kContentChunkSize + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);
  const int32_t id = Store(L"source.bin", content);
  CreateDirectoryW(Path(L"target").c_str(), nullptr);
  const std::wstring target = Path(L"target\\existing.txt");
  const std::string existing = "the user's own file, written after storing";
  PutFile(target, existing, FILE_ATTRIBUTE_HIDDEN);

  int failing = 1;
  for (; failing < 20; ++failing) {
    FailWriteNumber(failing);
    const IoError error = WriteContentFile(target, id);
    FailWriteNumber(0);
    if (error == IoError::None) break;
    EXPECT_EQ(error, IoError::DiskFull) << "write " << failing;
    ASSERT_TRUE(ReadFileBytes(target) == existing) << "write " << failing;
    EXPECT_EQ(FilesMatching(Path(L"target\\*")), (std::vector<std::wstring>{L"existing.txt"}))
        << "write " << failing;
  }
  EXPECT_GT(failing, 3) << "the content took several writes";
  EXPECT_TRUE(ReadFileBytes(target) == content);
  EXPECT_EQ(FilesMatching(Path(L"target\\*")), (std::vector<std::wstring>{L"existing.txt"}));
  EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// A missing target whose write fails part way (a full disk) is removed again: no part of the
// content stays under its name.
TEST_F(ContentFileTest, NewTargetWhoseWriteFailsIsRemovedAgain) {
  const int32_t id = Store(L"source.bin", std::string(2 * kContentChunkSize + 5, 'n'));
  const std::wstring target = Path(L"new.bin");
  FailWriteNumber(2);
  EXPECT_EQ(WriteContentFile(target, id), IoError::DiskFull);
  FailWriteNumber(0);
  EXPECT_FALSE(PathExists(target));
}

TEST_F(ContentFileTest, TargetThatCannotBeWrittenStaysAsItWas) {
  const int32_t id = Store(L"source.txt", "new content");
  PutFile(Path(L"held.txt"), "held before");
  HANDLE held = CreateFileW(Path(L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(WriteContentFile(Path(L"held.txt"), id), IoError::None);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(Path(L"held.txt")), "held before");

  PutFile(Path(L"read-only.txt"), "read-only before", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(WriteContentFile(Path(L"read-only.txt"), id), IoError::AccessDenied);
  EXPECT_EQ(ReadFileBytes(Path(L"read-only.txt")), "read-only before");
  SetFileAttributesW(Path(L"read-only.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(FilesMatching(Folder() + L"\\*.tmp").empty()) << "no temporary file is left";

  EXPECT_NE(WriteContentFile(Path(L"no such folder\\x.txt"), id), IoError::None);
  EXPECT_FALSE(PathExists(Path(L"no such folder\\x.txt")));
}

TEST(IsPlainPath, OnlyFullDriveAndSharePathsWithPlainNames) {
  struct Case {
    const wchar_t* path;
    bool plain;
  } cases[] = {
      {L"c:\\docs\\notes.txt", true},
      {L"C:\\Docs\\a b\\my.notes.txt", true},
      {L"\\\\server\\share\\docs\\a.txt", true},
      {L"c:\\x\\console.txt", true},
      {L"c:\\x\\com10.txt", true},
      {L"c:\\x\\conx", true},
      {L"c:\\x\\.profile", true},
      // relative, drive-relative, root-relative
      {L"notes.txt", false},
      {L"data\\_tempfile.cmd", false},
      {L"c:notes.txt", false},
      {L"\\notes.txt", false},
      {L"..\\x.bat", false},
      // "." and ".." components, empty components, forward slashes
      {L"c:\\prog\\nosuchdir\\..\\..\\x.bat", false},
      {L"c:\\prog\\.\\x.bat", false},
      {L"c:\\prog\\\\x.bat", false},
      {L"c:/docs/a.txt", false},
      {L"c:\\docs\\", false},
      // the forms that pass every rule of the name parser
      {L"\\\\?\\c:\\prog\\trailing.bat ", false},
      {L"\\\\?\\c:\\prog\\x.bat", false},
      {L"\\\\.\\c:\\prog\\x.bat", false},
      {L"\\\\?\\UNC\\server\\share\\x.bat", false},
      {L"\\\\server", false},
      {L"\\\\server\\share", false},
      // devices, with or without extension, in any letter case
      {L"c:\\x\\con", false},
      {L"c:\\x\\CON.txt", false},
      {L"c:\\x\\nul.tar.gz", false},
      {L"c:\\x\\Aux", false},
      {L"c:\\x\\prn .log", false},
      {L"c:\\x\\com1", false},
      {L"c:\\x\\COM9.txt", false},
      {L"c:\\x\\lpt1", false},
      {L"c:\\x\\lpt9.log", false},
      {L"c:\\x\\conin$", false},
      {L"c:\\nul\\a.txt", false},
      // streams, trailing dots and blanks, characters no name holds
      {L"c:\\x\\a.txt:stream", false},
      {L"c:\\x\\a.txt::$DATA", false},
      {L"c:\\x\\trailing.", false},
      {L"c:\\x\\trailing ", false},
      {L"c:\\x.\\a.txt", false},
      {L"c:\\x \\a.txt", false},
      {L"c:\\x\\a?.txt", false},
      {L"c:\\x\\a*.txt", false},
      {L"c:\\x\\a|b.txt", false},
      {L"c:\\x\\a\tb.txt", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainPath(c.path), c.plain) << ToAnsi(c.path);
}

TEST(StoredFileTime, ReadsOnlyTheFormatsDateAndTimeText) {
  const char* notDates[] = {
      "",
      "not a date",
      "2020-02-30  10:00:00",
      "2021-02-29  10:00:00",
      "2020-13-01  10:00:00",
      "2020-00-01  10:00:00",
      "2020-01-00  10:00:00",
      "2020-01-01  24:00:00",
      "2020-01-01  10:60:00",
      "2020-01-01  10:00:60",
      "2020-01-01 10:00:00",
      "2020-01-01  10:00:0x",
      "2020/01/01  10:00:00",
      " 2020-01-01  10:00:00",
      "2020-01-01  10:00:00 ",
      "1600-12-31  23:59:59",
  };
  for (const char* text : notDates) EXPECT_FALSE(StoredFileTime(text)) << "'" << text << "'";
  EXPECT_TRUE(StoredFileTime("2020-02-29  23:59:59"));
  EXPECT_TRUE(StoredFileTime("1601-01-02  00:00:00"));
}

FILETIME FileTimeOf(int64_t ticks) {
  FILETIME time{};
  time.dwLowDateTime = DWORD(uint64_t(ticks));
  time.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
  return time;
}

SYSTEMTIME UtcOf(const FILETIME& time) {
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&time, &utc);
  return utc;
}

// The test runs in Europe/Berlin (see the test's TZ in CMake): one hour ahead of UTC in winter,
// two in summer, whatever the date of the test run.
TEST(StoredFileTime, ConvertsWithTheDaylightSavingOfThatDate) {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  if (zone.Bias != -60 || zone.DaylightBias != -60) GTEST_SKIP() << "not run in Europe/Berlin";
  struct Case {
    const char* local;
    WORD utcYear, utcMonth, utcDay, utcHour, utcMinute, utcSecond;
  } cases[] = {
      {"2010-01-15  12:34:56", 2010, 1, 15, 11, 34, 56},
      {"2010-07-15  12:34:56", 2010, 7, 15, 10, 34, 56},
      {"2024-12-31  00:30:00", 2024, 12, 30, 23, 30, 0},
      {"2024-06-01  01:00:01", 2024, 5, 31, 23, 0, 1},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> time = StoredFileTime(c.local);
    ASSERT_TRUE(time) << c.local;
    const SYSTEMTIME utc = UtcOf(FileTimeOf(*time));
    EXPECT_EQ(utc.wYear, c.utcYear) << c.local;
    EXPECT_EQ(utc.wMonth, c.utcMonth) << c.local;
    EXPECT_EQ(utc.wDay, c.utcDay) << c.local;
    EXPECT_EQ(utc.wHour, c.utcHour) << c.local;
    EXPECT_EQ(utc.wMinute, c.utcMinute) << c.local;
    EXPECT_EQ(utc.wSecond, c.utcSecond) << c.local;
  }
}

FILETIME LastWriteOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

FILETIME CreationOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftCreationTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

void SetTimes(const std::wstring& path, const FILETIME* creation, const FILETIME* lastWrite) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFileTime(file, creation, nullptr, lastWrite);
  CloseHandle(file);
}

// Names of the files of folder that end in the temporary suffix.
std::vector<std::wstring> TemporariesIn(const std::wstring& folder) {
  return FilesMatching(folder + L"\\*" + own_names::Wide(own_names::kPartSuffix));
}

// A restored file gets its record's FileDate as its last-write time, whether it is new or
// replaces a file; a record whose FileDate is no date keeps the time of writing.
TEST_F(ContentFileTest, WrittenFileGetsTheStoredFileDate) {
  const std::wstring source = Path(L"source.txt");
  PutFile(source, "dated content");
  const FILETIME stored = FileTimeOf(*StoredFileTime("2010-07-15  12:34:56"));
  SetTimes(source, nullptr, &stored);
  FileHeader header;
  ASSERT_EQ(CreateHeader(ToAnsi(source), header), IoError::None);
  ASSERT_EQ(header.FileDate(), "2010-07-15  12:34:56") << "storing reads it back";
  ASSERT_TRUE(AppendRecord(header).Appended());
  const int32_t id = header.FileID();

  PutFile(Path(L"existing.txt"), "older content");
  for (const wchar_t* target : {L"new.txt", L"existing.txt"}) {
    EXPECT_EQ(WriteContentFile(Path(target), id), IoError::None) << ToAnsi(target);
    EXPECT_EQ(ReadFileBytes(Path(target)), "dated content");
    EXPECT_TRUE(SameTime(LastWriteOf(Path(target)), stored)) << ToAnsi(target);
  }

  WriteDatabase({{ToAnsi(Path(L"damaged.txt")), 3, 1, 1, "-", "2010-13-45  99:99:99"}});
  FILETIME before{}, after{};
  GetSystemTimeAsFileTime(&before);
  before.dwLowDateTime -= before.dwLowDateTime % 10000000;  // file times of FAT-like volumes
  EXPECT_EQ(WriteContentFile(Path(L"damaged.txt"), 1), IoError::None);
  GetSystemTimeAsFileTime(&after);
  const FILETIME written = LastWriteOf(Path(L"damaged.txt"));
  EXPECT_GE(CompareFileTime(&written, &before), 0);
  EXPECT_LE(CompareFileTime(&written, &after), 0);
}

// Replacing an existing file keeps what makes it that file: its creation time (where the file
// system keeps one that was set: Wine's cannot, so there it is not compared) and its hidden mark;
// and it works in a folder longer than GetTempFileNameW allows (246 characters), for a new file
// and an existing one alike.
TEST_F(ContentFileTest, ReplacedFileKeepsItsCreationTimeAndLongFoldersWork) {
  const int32_t id = Store(L"source.txt", "stored content");
  const std::wstring existing = Path(L"existing.txt");
  PutFile(existing, "the user's file");
  const FILETIME created = FileTimeOf(*StoredFileTime("2001-02-03  04:05:06"));
  SetTimes(existing, &created, nullptr);
  const bool keepsCreationTimes = SameTime(CreationOf(existing), created);
  EXPECT_EQ(WriteContentFile(existing, id), IoError::None);
  EXPECT_EQ(ReadFileBytes(existing), "stored content");
  if (keepsCreationTimes) {
    EXPECT_TRUE(SameTime(CreationOf(existing), created)) << "the creation time was kept";
  }

  std::wstring folder = Folder() + L"\\";
  folder += std::wstring(250 - folder.size(), L'f');
  ASSERT_GT(folder.size(), 246u);
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  const std::wstring inLongFolder = folder + L"\\long.txt";
  ASSERT_LT(inLongFolder.size(), size_t(MAX_PATH));
  EXPECT_EQ(WriteContentFile(inLongFolder, id), IoError::None) << "a new file";
  EXPECT_EQ(ReadFileBytes(inLongFolder), "stored content");
  PutFile(inLongFolder, "changed since");
  EXPECT_EQ(WriteContentFile(inLongFolder, id), IoError::None) << "over an existing file";
  EXPECT_EQ(ReadFileBytes(inLongFolder), "stored content");
  EXPECT_TRUE(TemporariesIn(L"\\\\?\\" + folder).empty());
}

// The access rules of a file, as text ("D:P(A;;FA;;;WD)..."); empty when they cannot be read.
std::wstring DaclOf(const std::wstring& path) {
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed ? needed : 1);
  if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                        &needed)) {
    return std::wstring();
  }
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return std::wstring();
  }
  std::wstring result = text;
  LocalFree(text);
  return result;
}

// The SID of the user this process runs as, as text.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  BYTE buffer[256];
  DWORD size = 0;
  std::wstring result;
  wchar_t* text = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    result = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return result;
}

// Replacing an existing file keeps who may do what with it: a file that the user made private
// (only its owner may use it; under Wine its Unix mode) has the same rules after the restore, not
// those of a new file.
TEST_F(ContentFileTest, ReplacedFileKeepsItsAccessRules) {
  const int32_t id = Store(L"source.txt", "stored content");
  const std::wstring existing = Path(L"existing.txt");
  PutFile(existing, "the user's file");
  const std::wstring user = UserSid();
  ASSERT_FALSE(user.empty());
  PSECURITY_DESCRIPTOR rules = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      (L"D:P(A;;FA;;;" + user + L")").c_str(), SDDL_REVISION_1, &rules, nullptr));
  ASSERT_TRUE(SetFileSecurityW(existing.c_str(), DACL_SECURITY_INFORMATION, rules));
  LocalFree(rules);
  const std::wstring set = DaclOf(existing);
  PutFile(Path(L"fresh.txt"), "a new file");
  ASSERT_NE(set, DaclOf(Path(L"fresh.txt"))) << "the rules differ from a new file's";

  EXPECT_EQ(WriteContentFile(existing, id), IoError::None);
  EXPECT_EQ(ReadFileBytes(existing), "stored content");
  EXPECT_EQ(DaclOf(existing), set);
}

// Every spelling of the program's own files is refused, existing or not, and nothing is written:
// letter case, a short name, relative parts, a trailing dot, a stream, a hard link; a missing
// companion cannot be created either. Files of the same names elsewhere are written.
TEST_F(ContentFileTest, OwnFilesAreRefusedByIdentityWhateverTheSpelling) {
  const int32_t id = Store(L"source.txt", "stored content");
  const std::wstring database = DatabasePath();
  const std::wstring program = ExecutablePath();
  const std::wstring update = Folder() + L"\\quillbay.new";
  PutFile(SettingsPath(), "[All]\r\n");
  PutFile(program, "MZ the program");
  PutFile(update, "MZ an update");
  PutFile(database + L".bak", "a database backup");
  const std::wstring link = Path(L"link to the database.bin");
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), database.c_str(), nullptr));
  wchar_t shortName[MAX_PATH] = {};
  if (!GetShortPathNameW(database.c_str(), shortName, MAX_PATH))
    database.copy(shortName, MAX_PATH - 1);
  wchar_t running[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, running, MAX_PATH);
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_TRUE(SetCurrentDirectoryW(DataFolderW().c_str()));

  struct Case {
    std::wstring target;
    OwnFile file;
  } cases[] = {
      {database, OwnFile::Database},
      {LowerCase(database), OwnFile::Database},
      {Folder() + L"\\DATA\\_TORVELDATA.BIN", OwnFile::Database},
      {Folder() + L"\\data\\..\\data\\.\\_torveldata.bin", OwnFile::Database},
      {L"_torveldata.bin", OwnFile::Database},
      {database + L".", OwnFile::Database},
      {database + L":stream", OwnFile::Database},
      {shortName, OwnFile::Database},
      {link, OwnFile::Database},
      {database + L".cpt", OwnFile::CompactionCopy},
      {database + L".TMP", OwnFile::CompactionTemporary},
      {database + L".bak", OwnFile::DatabaseBackup},
      {Folder() + L"\\QuillBay.ini", OwnFile::Settings},
      {program, OwnFile::Program},
      {running, OwnFile::Program},
      {update, OwnFile::Update},
      {Path(L"_torveldata.bin"), OwnFile::None},
      {database + L".old", OwnFile::RepairAside},
      {database + L".BAK.saving", OwnFile::DatabaseBackupSave},
      {Folder() + L"\\quillbay.ini.saving", OwnFile::SettingsSave},
      {Folder() + L"\\Quillbay.exe.old", OwnFile::PreviousProgram},
      {Path(L"_torveldata.bin.old"), OwnFile::None},
      {Path(L"other.txt"), OwnFile::None},
      {DataFolderW() + L"_torveldata.damaged-2027-01-04-1530.bin", OwnFile::RepairKept},
      {DataFolderW() + L"_TORVELDATA.Salvage-2027-01-04-1530-2.bin", OwnFile::RepairKept},
      {database + L".repairing", OwnFile::RepairTemporary},
      {Path(L"_torveldata.damaged-2027-01-04-1530.bin"), OwnFile::None},
      {DataFolderW() + L"_torveldata.damaged.bin", OwnFile::None},
  };
  std::vector<std::string> before;
  for (const Case& c : cases) before.push_back(ReadFileBytes(c.target));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(OwnFileAt(c.target), c.file) << ToAnsi(c.target);
    if (c.file == OwnFile::None || c.target == running) continue;
    EXPECT_EQ(WriteContentFile(c.target, id), IoError::AccessDenied) << ToAnsi(c.target);
    EXPECT_EQ(ReadFileBytes(c.target), before[i]) << ToAnsi(c.target);
  }
  SetCurrentDirectoryW(current);
  EXPECT_FALSE(PathExists(database + L".cpt"));
  EXPECT_FALSE(PathExists(database + L".tmp"));
  EXPECT_TRUE(TemporariesIn(DataFolderW()).empty());
  EXPECT_EQ(OwnFileRefusal(OwnFile::Database), L"it is the database file");
  EXPECT_EQ(WriteContentFile(Path(L"_torveldata.bin"), id), IoError::None);
}

// Links at a write's name, real Unix symbolic links here: one to a file (Wine reports it as a
// plain file), one that leads nowhere (Wine reports nothing there) and one to a folder. No write
// through such a name changes what it leads to, whichever way the write takes (a new file under
// its name, a file replaced beside it, a file written beside it first as the view file is); a hard
// link is the file itself and is written.
TEST_F(ContentFileTest, WritesNeverGoThroughALinkAtTheirName) {
  const int32_t id = Store(L"source.txt", "stored content");
  CreateDirectoryW(Path(L"elsewhere").c_str(), nullptr);
  CreateDirectoryW(Path(L"victim").c_str(), nullptr);
  PutFile(Path(L"elsewhere\\target.txt"), "the file the link leads to");
  PutFile(Path(L"victim\\plain.txt"), "plain");
  ASSERT_TRUE(CreateHardLinkW(Path(L"victim\\hard.txt").c_str(), Path(L"victim\\plain.txt").c_str(),
                              nullptr));
  ASSERT_TRUE(MakeUnixLink(Path(L"elsewhere\\target.txt"), Path(L"victim\\link.txt")));
  ASSERT_TRUE(MakeUnixLink(Path(L"elsewhere\\none.txt"), Path(L"victim\\dangling.txt")));
  ASSERT_TRUE(MakeUnixLink(Path(L"elsewhere"), Path(L"victim\\linked")));

  EXPECT_TRUE(IsLinkAt(Path(L"victim\\link.txt")));
  EXPECT_TRUE(IsLinkAt(Path(L"victim\\linked")));
  EXPECT_FALSE(IsLinkAt(Path(L"victim\\plain.txt")));
  EXPECT_FALSE(IsLinkAt(Path(L"victim\\hard.txt")));
  EXPECT_FALSE(IsLinkAt(Path(L"victim\\linked\\target.txt"))) << "the link is on the way";
  EXPECT_TRUE(LinkOnTheWay(Path(L"victim\\linked\\target.txt")));
  EXPECT_TRUE(LinkOnTheWay(Path(L"victim\\linked\\new.txt")));
  EXPECT_FALSE(LinkOnTheWay(Path(L"victim\\link.txt")));
  EXPECT_FALSE(LinkOnTheWay(Path(L"elsewhere\\target.txt")));

  WriteSteps besideFirst;
  besideFirst.completeByName = [](const std::wstring&) { return IoError::None; };
  const auto writeBesideFirst = [&](const std::wstring& target) {
    return WriteDiskFile(
        target, [id](DiskFile& file) { return WriteContentToFile(id, file, nullptr); },
        besideFirst);
  };
  for (const wchar_t* name : {L"victim\\link.txt", L"victim\\dangling.txt"}) {
    SCOPED_TRACE(ToAnsi(name));
    EXPECT_EQ(WriteContentFile(Path(name), id), IoError::Link);
    EXPECT_EQ(writeBesideFirst(Path(name)), IoError::Link);
    EXPECT_EQ(WriteFailureText(Path(name), IoError::Link),
              L"it is a link, and a write would change the file it leads to");
  }
  EXPECT_EQ(ReadFileBytes(Path(L"elsewhere\\target.txt")), "the file the link leads to");
  EXPECT_EQ(FilesMatching(Path(L"elsewhere\\*")), (std::vector<std::wstring>{L"target.txt"}));
  EXPECT_TRUE(IsLinkAt(Path(L"victim\\link.txt")));
  EXPECT_FALSE(PathExists(Path(L"victim\\dangling.txt")));

  EXPECT_EQ(WriteContentFile(Path(L"victim\\hard.txt"), id), IoError::None);
  EXPECT_EQ(ReadFileBytes(Path(L"victim\\hard.txt")), "stored content");
  EXPECT_EQ(ReadFileBytes(Path(L"victim\\plain.txt")), "plain") << "replaced, not written into";
  EXPECT_TRUE(TemporariesIn(Path(L"victim")).empty());
}

// A program or library type is never written into the program's folder or the data folder,
// however the folder is spelt and whether a file is there or not; elsewhere, and other types
// there, are written.
TEST_F(ContentFileTest, ProgramsAndLibrariesAreNeverWrittenIntoTheProgramFolder) {
  const int32_t id = Store(L"source.txt", "stored content");
  CreateDirectoryW(Path(L"src").c_str(), nullptr);
  PutFile(Path(L"version.dll"), "MZ a library that was there");
  const struct {
    std::wstring target;
    OwnFile file;
  } cases[] = {
      {Path(L"uxtheme.dll"), OwnFile::ProgramFolderCode},
      {Folder() + L"\\DATA\\..\\UXTHEME.DLL", OwnFile::ProgramFolderCode},
      {Path(L"version.dll"), OwnFile::ProgramFolderCode},
      {Path(L"quillbay.exe.manifest"), OwnFile::ProgramFolderCode},
      {Path(L"quillbay.exe.local"), OwnFile::ProgramFolderCode},
      {Path(L"tool.exe. "), OwnFile::ProgramFolderCode},
      {DataFolderW() + L"x.ocx", OwnFile::ProgramFolderCode},
      {Path(L"driver.sys"), OwnFile::ProgramFolderCode},
      {Path(L"panel.cpl"), OwnFile::ProgramFolderCode},
      {Path(L"printer.drv"), OwnFile::ProgramFolderCode},
      {Path(L"src\\uxtheme.dll"), OwnFile::None},
      {Path(L"notes.txt"), OwnFile::None},
      {Path(L"dll"), OwnFile::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToAnsi(c.target));
    const std::string before = ReadFileBytes(c.target);
    EXPECT_EQ(OwnFileAt(c.target), c.file);
    if (c.file == OwnFile::None) {
      EXPECT_EQ(WriteContentFile(c.target, id), IoError::None);
      continue;
    }
    EXPECT_EQ(WriteContentFile(c.target, id), IoError::AccessDenied);
    EXPECT_EQ(ReadFileBytes(c.target), before);
    EXPECT_EQ(WriteFailureText(c.target, IoError::AccessDenied),
              L"a program or library is never written into the program's folder");
  }
  EXPECT_FALSE(PathExists(Path(L"uxtheme.dll")));
  EXPECT_FALSE(PathExists(Path(L"quillbay.exe.manifest")));
}

TEST(IsNetworkPath, SharesInEveryFormAndNothingLocal) {
  for (const wchar_t* path : {L"\\\\host\\share\\file.txt", L"//host/share/file.txt",
                              L"\\\\?\\UNC\\host\\share\\x", L"\\\\.\\unc\\host\\share\\x"}) {
    EXPECT_TRUE(IsNetworkPath(path)) << ToAnsi(path);
  }
  for (const wchar_t* path : {L"c:\\docs\\x.txt", L"\\\\?\\c:\\x.txt", L"\\\\.\\pipe\\x",
                              L"\\docs\\x.txt", L"x.txt", L""}) {
    EXPECT_FALSE(IsNetworkPath(path)) << ToAnsi(path);
  }
}

// ---- a writing process killed at each moment ------------------------------------------------

// The writing child: this test program started again with the disabled test below, told by its
// environment what to write. It reports each moment by creating a signal file and then waits to be
// killed there.

void SignalAndWait(const std::wstring& signal) {
  WriteFileBytes(signal, "here");
  Sleep(INFINITE);
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[32768] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
  return length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

TEST(KillDuringWrite, DISABLED_Child) {
  const std::wstring moment = Environment(L"QB_KILL_MOMENT");
  const std::wstring target = Environment(L"QB_KILL_TARGET");
  const std::wstring signal = Environment(L"QB_KILL_SIGNAL");
  SetDataFolder(ToUtf8(Environment(L"QB_KILL_DATA")));
  WriteSteps steps;
  steps.complete = [&](DiskFile&) {
    if (moment == L"complete") SignalAndWait(signal);
    return IoError::None;
  };
  // The child is killed at its moment, before the write returns.
  (void)WriteDiskFile(
      target,
      [&](DiskFile& file) {
        return WriteContentToFile(1, file, [&](int64_t done, int64_t) {
          if (moment == L"content" && done >= int64_t(kContentChunkSize)) SignalAndWait(signal);
          return false;
        });
      },
      steps);
}

class KillDuringWriteTest : public ContentFileTest {
 protected:
  // Starts the child writing target, waits for it to reach moment, and kills it there.
  void KillWhileWriting(const std::wstring& target, const wchar_t* moment) {
    const std::wstring signal = Path(L"signal");
    SetEnvironmentVariableW(L"QB_KILL_MOMENT", moment);
    SetEnvironmentVariableW(L"QB_KILL_TARGET", target.c_str());
    SetEnvironmentVariableW(L"QB_KILL_SIGNAL", signal.c_str());
    SetEnvironmentVariableW(L"QB_KILL_DATA", DataFolderW().c_str());
    ASSERT_TRUE(RunChildTestKilledAtSignal(L"KillDuringWrite.DISABLED_Child", signal))
        << ToAnsi(moment);
  }
};

// A kill while the content is being written, or once it is complete but before it counts as
// written: a new target never appears under its name and leaves nothing behind (it was marked to
// go with its handle); an existing one keeps its every byte, and what the kill left is the
// temporary beside it, which the next write of that target removes, and the next start too, by
// the killed process's journal.
TEST_F(KillDuringWriteTest, KilledWriteLeavesNoPartialFileUnderARealName) {
  const std::string content(3 * kContentChunkSize + 17, 'k');
  Store(L"source.bin", content);
  CreateDirectoryW(Path(L"out").c_str(), nullptr);
  const std::wstring fresh = Path(L"out\\fresh.bin");
  const std::wstring existing = Path(L"out\\existing.bin");
  PutFile(existing, "the user's file");

  for (const wchar_t* moment : {L"content", L"complete"}) {
    SCOPED_TRACE(ToAnsi(moment));
    KillWhileWriting(fresh, moment);
    EXPECT_FALSE(PathExists(fresh)) << "a new target stays missing";
    EXPECT_FALSE(PathExists(TemporaryNameFor(fresh))) << "and nothing is left beside it";
    KillWhileWriting(existing, moment);
    EXPECT_EQ(ReadFileBytes(existing), "the user's file");
    EXPECT_TRUE(PathExists(TemporaryNameFor(existing)));
  }

  // A file of that name that no journal names is not the program's: it stays.
  PutFile(Path(L"out\\mine.bin.quillbay-part"), "a user's file");
  RecoverWriteJournals();
  EXPECT_EQ(TemporariesIn(Path(L"out")),
            std::vector<std::wstring>{L"mine.bin" + own_names::Wide(own_names::kPartSuffix)});
  EXPECT_EQ(ReadFileBytes(existing), "the user's file");
  EXPECT_EQ(WriteContentFile(fresh, 1), IoError::None);
  EXPECT_TRUE(ReadFileBytes(fresh) == content);
}

}  // namespace
