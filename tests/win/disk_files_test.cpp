// The disk file helpers on real files: which paths count as existing files and folders, what a
// removal does with and without the Recycle Bin (hidden and system files included), and that a
// content write leaves the target exactly as long as the stored content.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ansi_text.h"
#include "app/settings.h"
#include "commands/disk_files.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "tests/support/gui_harness.h"
#include "tests/support/wine_trash.h"

namespace {

void PutFile(const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  if (attributes) SetFileAttributesW(path.c_str(), attributes);
}

// The names of the files (not folders) in folder that match pattern, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& pattern = L"*") {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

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
    EXPECT_EQ(CreateHeader(ToAnsi(Path(name))), IoError::None);
    EXPECT_TRUE(AppendRecord().Appended());
    return CurrentHeader.FileID();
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
    EXPECT_EQ(FilesIn(Path(L"target")), (std::vector<std::wstring>{L"existing.txt"}))
        << "write " << failing;
  }
  EXPECT_GT(failing, 3) << "the content took several writes";
  EXPECT_TRUE(ReadFileBytes(target) == content);
  EXPECT_EQ(FilesIn(Path(L"target")), (std::vector<std::wstring>{L"existing.txt"}));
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
  EXPECT_TRUE(FilesIn(Folder(), L"*.tmp").empty()) << "no temporary file is left";

  EXPECT_NE(WriteContentFile(Path(L"no such folder\\x.txt"), id), IoError::None);
  EXPECT_FALSE(PathExists(Path(L"no such folder\\x.txt")));
}

}  // namespace
