// A vault that cannot be written, as on a CD or a write-protected stick: the program folder, the
// data folder and the database file made immutable (chattr +i, which even root under Wine cannot
// write through), then the start-up check and the real window. The vault opens with its rows and
// says once why it is read-only; restores and views go to folders that can be written; every
// command that would write says so in one sentence and the database file keeps every byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "tests/support/unix_links.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

class ReadOnlyVaultTest : public StoredFilesTest {
 protected:
  // The window the fixture opened on a writable vault is closed first: the read-only one is
  // opened by each test, after the start-up check.
  void SetUp() override {
    StoredFilesTest::SetUp();
    CloseWindow();
    CreateDirectoryW(Elsewhere().c_str(), nullptr);
    WriteDatabase({{ToAnsi(Elsewhere() + L"\\letter.txt"), 300, 1},
                   {ToAnsi(Elsewhere() + L"\\page.htm"), 200, 2}});
    WriteSettingsText("[All]\r\nDeleteOnRestore=1\r\nConfirmationRequired=0\r\n");
    database_ = DatabaseBytes();
    settings_ = SettingsText();
    locked_ = {DatabasePath(), DataFolderW(), Folder() + L"\\"};
    if (!SetUnixImmutable(locked_, true, Marker())) {
      SetUnixImmutable(locked_, false, Marker());
      GTEST_SKIP() << "chattr +i is not possible here";
    }
    immutable_ = true;
  }
  void TearDown() override {
    if (immutable_) EXPECT_TRUE(SetUnixImmutable(locked_, false, Marker()));
    StoredFilesTest::TearDown();
  }

  // A folder inside the program folder that stays writable (only the entries of an immutable
  // folder itself are fixed): where the files came from.
  std::wstring Elsewhere() const { return TempFolder() + L"\\elsewhere"; }
  std::wstring Marker() const { return Elsewhere() + L"\\chattr.done"; }

  // The start-up check, then the window, whose first box says why the vault is read-only.
  void OpenReadOnly() {
    ASSERT_TRUE(OpenVaultAccess());
    ASSERT_TRUE(VaultIsReadOnly());
    ExpectDialog(Answer::Press(IDOK));
    ASSERT_NE(OpenWindow(), nullptr);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(Contains(ToAnsi(dialogs[0].text), "so it opens this vault read-only"))
        << ToAnsi(dialogs[0].text);
    EXPECT_TRUE(Contains(ToAnsi(dialogs[0].text), ToAnsi(Folder()))) << ToAnsi(dialogs[0].text);
    EXPECT_TRUE(Contains(ToAnsi(dialogs[0].text), "settings you change are not saved"));
  }

  std::vector<std::wstring> locked_;
  bool immutable_ = false;
  std::string database_, settings_;
};

TEST_F(ReadOnlyVaultTest, OpensWithItsRowsSearchesRestoresElsewhereAndMarksNothing) {
  OpenReadOnly();
  ASSERT_EQ(ListRows().size(), 2u);

  ExpectDialog(Answer::Type(L"letter"));
  SendCommand(ID_TB_SEARCH);
  ASSERT_EQ(TakeDialogs().size(), 1u);
  ASSERT_EQ(ListRows().size(), 1u);
  EXPECT_EQ(ListRows()[0][0], L"letter.txt");
  SendCommand(ID_REFRESH_LIST);
  ASSERT_EQ(ListRows().size(), 2u);

  SendCommand(ID_MENU_CHECK_ALL);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty()) << "a restore to writable folders asks nothing";
  EXPECT_EQ(ReadFileBytes(Elsewhere() + L"\\letter.txt"), std::string(300, 'x'));
  EXPECT_EQ(ReadFileBytes(Elsewhere() + L"\\page.htm"), std::string(200, 'x'));
  // DeleteOnRestore is on, but the database file is only read.
  EXPECT_TRUE(DatabaseBytes() == database_);
  EXPECT_EQ(ListRows().size(), 2u);
}

TEST_F(ReadOnlyVaultTest, EveryCommandThatWritesSaysSoOnceAndChangesNothing) {
  OpenReadOnly();
  const int writing[] = {ID_TB_ADD,
                         ID_TB_DELETE,
                         ID_TB_UNDELETE,
                         ID_TB_DELETE_ALL,
                         ID_MENU_DELETE_SELECTED,
                         ID_MENU_COMPACT_DATABASE,
                         ID_MENU_REPAIR_DATABASE,
                         ID_MENU_UNDELETE_SELECTED,
                         ID_MENU_DELETE_ALL_FILES,
                         ID_MENU_DELETE_BACKUP_FILES,
                         ID_MENU_BACK_UP_DATABASE,
                         ID_MENU_ONLINE_UPDATE,
                         ID_MENU_CREATE_BACKUP,
                         ID_MENU_EDIT_DESCRIPTION};
  SendCommand(ID_MENU_CHECK_ALL);
  Select(1);
  for (int command : writing) {
    SCOPED_TRACE(command);
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(command);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, kReadOnlyVaultRefusal);
    EXPECT_EQ(dialogs[0].caption, kProgramTitle);
  }
  // A drop is a store too.
  const std::wstring dropped = MakeFile(Elsewhere() + L"\\dropped.txt", "dropped");
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({dropped});
  ASSERT_EQ(TakeDialogs().size(), 1u);

  // An option still changes for this run, and is not saved.
  const int32_t backup = Settings.EnableBackup;
  SendCommand(ID_TB_BACKUP);
  EXPECT_EQ(Settings.EnableBackup, backup ^ 1);
  EXPECT_EQ(SettingsText(), settings_) << "not saved at the switch either";
  CloseWindow();
  EXPECT_TRUE(DatabaseBytes() == database_);
  EXPECT_EQ(SettingsText(), settings_);
  EXPECT_EQ(ReadFileBytes(dropped), "dropped");
}

// The view file cannot go into the data folder: the user picks where it goes, with its mark of
// origin, and the page (a web document) opens from there.
TEST_F(ReadOnlyVaultTest, ViewAsksWhereTheViewFileGoes) {
  OpenReadOnly();
  const std::vector<std::vector<std::wstring>> rows = ListRows();
  int page = 0;
  while (page < int(rows.size()) && rows[page][0] != L"page.htm") ++page;
  ASSERT_LT(page, int(rows.size()));
  Select(page + 1);
  // A name typed without the stored file's type gets it: the shell opens the file by its type.
  ExpectDialog(Answer::Type(Elsewhere() + L"\\shown"));
  DoubleClickList();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Save As");
  EXPECT_EQ(ReadFileBytes(Elsewhere() + L"\\shown.htm"), std::string(200, 'x'));
  EXPECT_TRUE(DatabaseBytes() == database_);
}

}  // namespace
