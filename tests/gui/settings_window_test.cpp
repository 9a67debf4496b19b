// The settings file as the real main window reads and writes it: a window size too small to use
// comes back at the default size, with a list that has room for its rows; an option switched in the
// window is in the file at once, and another copy's MaxFileID is kept.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

class SettingsWindowTest : public GuiTest {};

TEST_F(SettingsWindowTest, AnUnusableSavedSizeOpensTheWindowAtTheDefaultSize) {
  for (const char* size : {"Width=-300\r\nHeight=-5\r\n", "Width=112\r\nHeight=27\r\n"}) {
    WriteSettingsText(std::string("[All]\r\nLeft=40\r\nTop=30\r\n") + size);
    ASSERT_TRUE(OpenWindow());
    const RECT outer = WindowRect();
    EXPECT_EQ(outer.right - outer.left, 900) << size;
    EXPECT_EQ(outer.bottom - outer.top, 400) << size;
    RECT list{};
    GetClientRect(FileList, &list);
    EXPECT_GT(list.bottom - list.top, 100) << size << ": the list has room for rows";
    CloseWindow();
    EXPECT_EQ(SettingNumber(ReadSetting(L"Width")), 900) << size;
    EXPECT_EQ(SettingNumber(ReadSetting(L"Height")), 400) << size;
  }
}

TEST_F(SettingsWindowTest, AnOptionSwitchedInTheWindowIsInTheFileAtOnce) {
  using R = SettingsRecord;
  const struct {
    int command;
    const wchar_t* key;
    int32_t R::*flag;
  } cases[] = {
      {ID_TB_SILENT, L"Silent", &R::Silent},
      {ID_MENU_SILENT_MODE, L"Silent", &R::Silent},
      {ID_TB_BACKUP, L"EnableBackup", &R::EnableBackup},
      {ID_MENU_BACKUP_ON_STORAGE, L"EnableBackup", &R::EnableBackup},
      {ID_TB_DELETE_ORIGINAL, L"DeleteOriginal", &R::DeleteOriginal},
      {ID_MENU_DELETE_ORIGINAL, L"DeleteOriginal", &R::DeleteOriginal},
      {ID_TB_DELETE_ON_RESTORE, L"DeleteOnRestore", &R::DeleteOnRestore},
      {ID_MENU_DELETE_ON_RESTORE, L"DeleteOnRestore", &R::DeleteOnRestore},
      {ID_TB_RECYCLE, L"UseRecycleBin", &R::UseRecycleBin},
      {ID_MENU_USE_RECYCLE_BIN, L"UseRecycleBin", &R::UseRecycleBin},
      {ID_TB_VIEW_DELETED, L"ViewDeleted", &R::ViewDeleted},
      {ID_MENU_VIEW_DELETED, L"ViewDeleted", &R::ViewDeleted},
      {ID_MENU_AUTO_OVERWRITE, L"AutoOverWrite", &R::AutoOverWrite},
      {ID_MENU_INCLUDE_CONTENT, L"IncludeContent", &R::IncludeContent},
      {ID_MENU_REQUIRE_CONFIRMATION, L"ConfirmationRequired", &R::ConfirmationRequired},
      {ID_TB_SETTINGS, L"MiniMode", &R::MiniMode},
      {ID_MENU_MINIMAL_TOOLBAR, L"MiniMode", &R::MiniMode},
  };
  WriteSettingsText("[All]\r\nMaxFileID=7\r\n");
  ASSERT_TRUE(OpenWindow());
  int32_t theirs = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    for (int round = 0; round < 2; ++round) {
      // Another running copy stored a file meanwhile: its MaxFileID stays in the file.
      WriteSetting(L"MaxFileID", SettingNumberText(++theirs));
      SendCommand(c.command);
      EXPECT_EQ(SettingNumber(ReadSetting(c.key)), Settings.*c.flag) << "round " << round;
      EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), theirs);
    }
  }
}

}  // namespace
