// Backup copy names (both replacement rules), the removal of a record's storage-time copy and the
// database backup, on real files in a program folder of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "commands/backup.h"
#include "commands/backup_copy_writer.h"
#include "commands/deleting.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"

namespace {

FileHeader HeaderFor(int32_t id, const char* storageDate, const char* originalPath) {
  FileHeader header;
  header.SetFileID(id);
  header.SetStorageDate(storageDate);
  header.SetOriginalPath(originalPath);
  return header;
}

// A program folder of the test's own: the executable's folder (with a dash and a blank in its
// name, which the replacements must not touch) and its data folder.
class BackupTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    program_ = Folder() + L"\\my-program folder\\";
    CreateDirectoryW(program_.c_str(), nullptr);
    CreateDirectoryW((program_ + L"data").c_str(), nullptr);
    SetExecutablePathForTesting(program_ + L"quillbay.exe");
    SetDataFolder(ToUtf8(DataFolderPath()));
  }

  std::wstring Data(const std::wstring& name) const { return program_ + L"data\\" + name; }

  std::wstring program_;
};

TEST_F(BackupTest, StorageTimeNamesReplaceSeparatorsOverTheWholeName) {
  struct Case {
    int32_t id;
    const char* storageDate;
    const char* originalPath;
    const wchar_t* name;
  } cases[] = {
      {42, "2024-03-05  14:07:09", "c:\\docs\\my-notes.txt",
       L"quillbay_000042_2024.03.05_14.07.09_my.notes.txt.bak"},
      {7, "2025-01-02  03:04:05", "c:\\a\\b.txt", L"quillbay_000007_2025.01.02_03.04.05_b.txt.bak"},
      {1, "2025-01-02  03:04:05", "c:\\a\\a  b.txt",
       L"quillbay_000001_2025.01.02_03.04.05_a_b.txt.bak"},
      {1, "2025-01-02  03:04:05", "c:\\a\\a   b.txt",
       L"quillbay_000001_2025.01.02_03.04.05_a_ b.txt.bak"},
      {1, "2025-01-02  03:04:05", "c:\\a\\a b.txt",
       L"quillbay_000001_2025.01.02_03.04.05_a b.txt.bak"},
      {1234567, "2025-01-02  03:04:05", "c:\\a\\b.txt",
       L"quillbay_1234567_2025.01.02_03.04.05_b.txt.bak"},
      {999999, "2025-01-02  03:04:05", "c:\\a\\b.txt",
       L"quillbay_999999_2025.01.02_03.04.05_b.txt.bak"},
      {3, " 2025-01-02  03:04:05", "d:notes.txt",
       L"quillbay_000003_2025.01.02_03.04.05_notes.txt.bak"},
      {3, "2025-01-02  03:04:05", "makefile", L"quillbay_000003_2025.01.02_03.04.05_makefile.bak"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupFileName(HeaderFor(c.id, c.storageDate, c.originalPath)), Data(c.name))
        << c.originalPath;
  }
}

TEST_F(BackupTest, DeleteBackupFileRemovesTheStorageTimeCopyOnlyWithDeleteOriginal) {
  Settings.UseRecycleBin = 0;
  const std::wstring storageCopy = Data(L"quillbay_000042_2024.03.05_14.07.09_my.notes.txt.bak");
  const std::wstring commandCopy = Data(L"quillbay_000042_2024.03.05_14.07.09_my-notes.txt.bak");
  WriteFileBytes(storageCopy, "at storage");
  WriteFileBytes(commandCopy, "from Create Backup");

  Settings.DeleteOriginal = 0;
  DeleteBackupFile(MainWindowCommands(), L"c:\\docs\\my-notes.txt", 42, L"2024-03-05  14:07:09");
  EXPECT_TRUE(PathExists(storageCopy)) << "DeleteOriginal 0 removes nothing";

  Settings.DeleteOriginal = 1;
  DeleteBackupFile(MainWindowCommands(), L"c:\\docs\\my-notes.txt", 42, L"2024-03-05  14:07:09");
  EXPECT_FALSE(PathExists(storageCopy));
  EXPECT_EQ(ReadFileBytes(commandCopy), "from Create Backup") << "the other rule's copy stays";
}

TEST_F(BackupTest, BackUpDatabaseKeepsOnlyTheLatestCopy) {
  const std::wstring database = Data(L"_torveldata.bin");
  WriteFileBytes(database, std::string(600, 'A'));
  BackUpDatabase(MainWindowCommands());
  EXPECT_EQ(ReadFileBytes(database + L".bak"), std::string(600, 'A'));

  WriteFileBytes(database, "shorter");
  BackUpDatabase(MainWindowCommands());
  EXPECT_EQ(ReadFileBytes(database + L".bak"), "shorter");
  EXPECT_EQ(ReadFileBytes(database), "shorter") << "the database file itself is untouched";
}

}  // namespace

namespace {

// Records whose texts a crafted database file could hold: a file name with "/" and "..", a
// storage date that is a path, control characters. Every backup copy name built from them stays
// in the data folder, and neither the copy at storage time nor the removal of a record's copy
// touches a file outside it.
TEST_F(BackupTest, NamesFromCraftedRecordsStayInTheDataFolder) {
  struct Case {
    const char* originalPath;
    const char* storageDate;
    const wchar_t* escapedTo;  // where the name led before, inside the test's folder
  } cases[] = {
      {"c:\\x\\a/../../../escaped", "2025-01-02  03:04:05", L"escaped.bak"},
      {"c:\\x\\b.txt", "\\..\\..\\..\\", L"_b.txt.bak"},
      {"c:\\x\\b.txt", "/../../../", L"_b.txt.bak"},
      {"c:\\x\\c\x01\x1f.txt", "2025-01-02\t\n03:04:05", nullptr},
      {"c:\\x\\..", "..", nullptr},
  };
  Settings.UseRecycleBin = 0;
  Settings.DeleteOriginal = 1;
  const std::wstring source = Folder() + L"\\source.txt";
  WriteFileBytes(source, "source");
  for (const Case& c : cases) {
    const std::wstring victim = c.escapedTo ? Folder() + L"\\" + c.escapedTo : std::wstring();
    if (!victim.empty()) WriteFileBytes(victim, "an unrelated file");
    const std::wstring name = BackupFileName(HeaderFor(1, c.storageDate, c.originalPath));
    ASSERT_FALSE(name.empty()) << c.originalPath;
    const size_t slash = name.find_last_of(L'\\');
    EXPECT_EQ(name.substr(0, slash + 1), Data(L"")) << c.originalPath;
    EXPECT_EQ(name.find(L'/'), std::wstring::npos) << c.originalPath;
    for (wchar_t ch : name) EXPECT_GE(ch, L' ') << c.originalPath;

    {
      BackupCopyWorkers workers(nullptr);
      BackupCopyWriter copy(workers, 1, source, name);
      ASSERT_EQ(copy.Sink()(reinterpret_cast<const uint8_t*>("source"), 6), IoError::None);
      copy.Publish();
      workers.Wait();
      EXPECT_EQ(copy.Failure(), L"") << c.originalPath;
    }
    EXPECT_EQ(ReadFileBytes(name), "source") << c.originalPath;
    DeleteBackupFile(MainWindowCommands(), FromAnsi(c.originalPath), 1, FromAnsi(c.storageDate));
    EXPECT_FALSE(PathExists(name)) << c.originalPath << ": its own copy is removed";
    if (!victim.empty()) {
      EXPECT_EQ(ReadFileBytes(victim), "an unrelated file") << c.originalPath;
      DeleteFileW(victim.c_str());
    }
  }
}

}  // namespace
