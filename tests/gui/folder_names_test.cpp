// The program run from a folder whose name the system's ANSI code page cannot represent, through
// the real main window: storing with backup copies, the copy made on demand, the database backup,
// viewing, compaction and restoring. Only the stored paths are ANSI text; every file the program
// opens in its own folder is named in UTF-16. And the one kind of folder name the program cannot
// use: one that is not Unicode text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/backup.h"
#include "commands/command_line_store.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "ui/command_ids.h"

namespace {

class FolderOutsideCodePageTest : public StoredFilesTest {
 protected:
  FolderOutsideCodePageTest() { programFolderName_ = kNameOutsideCodePage; }

  void SetUp() override {
    StoredFilesTest::SetUp();
    if (FitsAnsiCodePage(DataFolderW())) {
      GTEST_SKIP() << "code page " << GetACP() << " holds every name";
    }
    Settings.UseRecycleBin = 0;
  }

  // A record holds its path as ANSI text, so the stored files come from a folder the code page
  // can name, beside the program folder.
  std::wstring StoreSource(const std::wstring& name, const std::string& bytes) {
    return Store(TempFolder() + L"\\src\\" + name, bytes);
  }
};

TEST_F(FolderOutsideCodePageTest, StoresBacksUpViewsCompactsAndRestores) {
  Settings.EnableBackup = 1;
  const std::wstring kept = StoreSource(L"kept.txt", "kept content");
  const FileHeader keptHeader = LastStoredHeader();
  StoreSource(L"gone.txt", "gone content");
  ASSERT_EQ(RecordsOf(DatabaseBytes()).size(), 2u);
  ASSERT_EQ(ListRows().size(), 2u);

  // The backup copy made while storing; then the one "Create Backup" writes from the database
  // (for this name both naming rules give the same name).
  const std::wstring copy = BackupFileName(keptHeader);
  EXPECT_EQ(ReadFileBytes(copy), "kept content");
  ASSERT_TRUE(DeleteFileW(copy.c_str()));
  Select(1);
  SendCommand(ID_MENU_CREATE_BACKUP);
  EXPECT_EQ(ReadFileBytes(copy), "kept content");

  SendCommand(ID_MENU_BACK_UP_DATABASE);
  EXPECT_EQ(ReadFileBytes(DatabasePath() + L".bak"), DatabaseBytes());

  DoubleClickList();
  EXPECT_EQ(ReadFileBytes(DataFolderW() + L"_tempfile.txt"), "kept content");

  Select(2);
  SendCommand(ID_MENU_DELETE_SELECTED);
  const std::string marked = DatabaseBytes();
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_COMPACT_DATABASE);
  EXPECT_EQ(TakeDialogs().size(), 1u) << "only the question: the compaction completed";
  EXPECT_EQ(ReadFileBytes(DatabasePath() + L".cpt"), marked);
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1}));
  EXPECT_TRUE(DeletedIds(DatabaseBytes()).empty());

  ASSERT_TRUE(DeleteFileW(kept.c_str()));
  Check(1);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(kept), "kept content");
}

// NTFS allows a folder name with an unpaired surrogate, which no UTF-8 text can carry: such a data
// folder is refused at start-up (with a message, or only the result in a quiet run) instead of
// handing the engine an empty path, which would name a database in the current folder. Wine cannot
// create such a folder, so only the executable's path says where the program is.
class DataFolderNameTest : public GuiTest {};

TEST_F(DataFolderNameTest, OnlyAFolderNameThatIsNotUnicodeTextIsRefused) {
  const std::wstring usable = Folder() + L"\\" + kNameOutsideCodePage + L"\\";
  SetExecutablePathForTesting(usable + L"quillbay.exe");
  EXPECT_TRUE(UseDataFolder());
  EXPECT_EQ(DataFolder(), ToUtf8(usable + L"data\\"));

  SetExecutablePathForTesting(Folder() + L"\\broken \xD800 name\\quillbay.exe");
  SetCommandLineTail(L"a.txt QUIET");
  EXPECT_FALSE(UseDataFolder());
  EXPECT_TRUE(Dialogs().empty());
  SetCommandLineTail(L"");
  ExpectDialog(Answer::Press(IDOK));
  EXPECT_FALSE(UseDataFolder());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].caption, kProgramTitle);
  EXPECT_NE(Dialogs()[0].text.find(L"not valid Unicode text"), std::wstring::npos);
  EXPECT_EQ(DataFolder(), ToUtf8(usable + L"data\\")) << "the engine keeps what it had";
}

}  // namespace
