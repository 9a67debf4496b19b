// The main window: start-up, the option toggles with their check marks and pressed buttons, the
// minimal toolbar, tooltips and drop-down menus, the list's popup menus, keys that must do nothing,
// the layout rule and the settings saved on close.
#include "ui/main_window.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "commands/command_line_store.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/fonts.h"
#include "ui/toolbar_menus.h"
#include "update/update_config.h"

namespace {

// Drives the program's real main window and compares what Windows and the saved files report with
// expected tables. The usual path is OpenWindow, then a command, key or click, then a look at the
// global Settings, the toolbar, the menus, the list or the dialogs seen. Start-up reads the
// settings and the database, so a test that needs given contents writes them before OpenWindow. A
// dialog or popup menu would hold up the caller, so its answer is queued with ExpectDialog before
// the action that opens it, and what was shown is read afterwards with TakeDialogs or Dialogs.
class MainWindowTest : public GuiTest {};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Captions in button order, compared exactly: an empty string stands for a separator, and the
// blanks around StoreX belong to that caption. The 18 entries line up with the 18 buttons checked
// one by one for image and style further down.
const std::vector<std::wstring> kFullToolbar = {
    L"Add",    L"Restore", L"Delete",   L"UnDelete", L"",         L"Delete All",
    L"",       L"ViewX",   L" StoreX ", L"ReStoreX", L"Recycle",  L"Backup",
    L"Silent", L"",        L"Search",   L"Actions",  L"Settings", L"Help"};
// ShowNuclear=0 takes out Delete All together with one of the separators beside it, so 16 entries
// remain and no two separators stand side by side.
const std::vector<std::wstring> kFullToolbarWithoutNuclear = {
    L"Add",     L"Restore", L"Delete", L"UnDelete", L"",       L"ViewX",   L" StoreX ", L"ReStoreX",
    L"Recycle", L"Backup",  L"Silent", L"",         L"Search", L"Actions", L"Settings", L"Help"};
// None of the six check buttons is in this form, so their options can then be changed only by
// command, as the Settings menu does.
const std::vector<std::wstring> kMinimalToolbar = {
    L"Add", L"Restore", L"Delete", L"UnDelete", L"", L"Search", L"Actions", L"Settings", L"Help"};

// Runs with no settings file at all, so the values below are the built-in defaults that other
// tests here lean on, such as the full width of 900 and the full toolbar.
TEST_F(MainWindowTest, StartsWithDefaultsWhenThereIsNoSettingsFile) {
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(Caption(), L"Quillbay   v1.09");
  const RECT r = WindowRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(Width(r), 900);
  EXPECT_EQ(Height(r), 400);
  // WS_OVERLAPPEDWINDOW is several bits (caption, system menu, sizing border, both boxes).
  // Comparing the masked style with the whole value demands all of them, while bits outside it,
  // such as WS_VISIBLE, do not matter.
  EXPECT_EQ(GetWindowLongW(MainWindow, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  EXPECT_NE(SendMessageW(MainWindow, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(MainWindow, WM_GETICON, ICON_SMALL, 0), 0);
  // This is the style bit that makes Explorer send dropped files to the window as WM_DROPFILES.
  EXPECT_TRUE(GetWindowLongW(MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  EXPECT_EQ(ToolbarCaptions(), kFullToolbar);
  EXPECT_EQ(GetFocus(), FileList);
  EXPECT_EQ(ListFont.face, L"Tahoma");
  EXPECT_EQ(ListFont.points, 10);
  EXPECT_EQ(ListFont.style, 0);
  // Comparing handles, not face and size, proves that the list uses the very font object that
  // ListFont describes.
  EXPECT_EQ(SendMessageW(FileList, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(ListFont.handle));
  // The folders are made at every start.
  for (const wchar_t* name : {L"\\files", L"\\images", L"\\data"}) {
    EXPECT_TRUE(GetFileAttributesW((Folder() + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << name;
  }
  // Nothing is written before the window closes.
  EXPECT_FALSE(PathExists(SettingsPath()));
}

struct ToolbarFormCase {
  const char* settings;
  std::vector<std::wstring> captions;
};

TEST_F(MainWindowTest, ToolbarHasTheButtonsOfItsForm) {
  // The third case leaves ShowNuclear=1, which shows that MiniMode wins: the minimal form has no
  // Delete All even when that button is enabled.
  const ToolbarFormCase cases[] = {
      {"[All]\r\nShowNuclear=1\r\nMiniMode=0\r\n", kFullToolbar},
      {"[All]\r\nShowNuclear=0\r\nMiniMode=0\r\n", kFullToolbarWithoutNuclear},
      {"[All]\r\nShowNuclear=1\r\nMiniMode=1\r\n", kMinimalToolbar},
  };
  for (const ToolbarFormCase& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettingsText(c.settings);
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(ToolbarCaptions(), c.captions);
    // The window must be gone before the next turn writes its settings, because destroying it
    // saves the current ones; in the other order the old window would overwrite the new text.
    DestroyWindow(MainWindow);
  }
}

TEST_F(MainWindowTest, ToolbarButtonsHaveTheirImagesStylesAndSeparatorWidth) {
  struct Expected {
    int id;
    // For a separator the toolbar reads this field as a width in pixels, not as an image index,
    // hence 19 in rows with the ID 0.
    int image;
    BYTE style;
  };
  const Expected expected[] = {
      {ID_TB_ADD, 6, BTNS_BUTTON},
      {ID_TB_RESTORE, 5, BTNS_BUTTON},
      {ID_TB_DELETE, 2, BTNS_BUTTON},
      {ID_TB_UNDELETE, 11, BTNS_BUTTON},
      {0, 19, BTNS_SEP},
      {ID_TB_DELETE_ALL, 13, BTNS_BUTTON},
      {0, 19, BTNS_SEP},
      {ID_TB_VIEW_DELETED, 12, BTNS_CHECK},
      {ID_TB_DELETE_ORIGINAL, 7, BTNS_CHECK},
      {ID_TB_DELETE_ON_RESTORE, 8, BTNS_CHECK},
      {ID_TB_RECYCLE, 9, BTNS_CHECK},
      {ID_TB_BACKUP, 0, BTNS_CHECK},
      {ID_TB_SILENT, 10, BTNS_CHECK},
      {0, 19, BTNS_SEP},
      {ID_TB_SEARCH, 14, BTNS_BUTTON},
      {ID_TB_ACTIONS, 15, BTNS_DROPDOWN},
      {ID_TB_SETTINGS, 3, BTNS_DROPDOWN},
      {ID_TB_HELP, 4, BTNS_DROPDOWN},
  };
  ASSERT_TRUE(OpenWindow());
  // A fatal check, since the loop below pairs button i with row i and means nothing if the counts
  // differ.
  ASSERT_EQ(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0), static_cast<LRESULT>(std::size(expected)));
  EXPECT_EQ(GetDlgCtrlID(Toolbar), IDC_TOOLBAR);
  // The images used by the buttons run from 0 to 15, so the list must hold 16. Index 1 belongs to
  // no button of this form but still has to be there, or the higher indexes would shift.
  EXPECT_EQ(ImageList_GetImageCount(ToolbarImageList), 16);
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    SCOPED_TRACE(i);
    TBBUTTON button{};
    SendMessageW(Toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
    EXPECT_EQ(button.idCommand, expected[i].id);
    EXPECT_EQ(button.iBitmap, expected[i].image);
    // BTNS_BUTTON is zero, so Add is expected to have just BTNS_AUTOSIZE, while a check button has
    // BTNS_CHECK and BTNS_AUTOSIZE together. A separator keeps its fixed width and gets no
    // autosize bit.
    const BYTE autosize = expected[i].style == BTNS_SEP ? 0 : BTNS_AUTOSIZE;
    EXPECT_EQ(button.fsStyle, expected[i].style | autosize);
  }
}

// One option toggle: its command, the flag it changes, the toolbar check button and the Settings
// menu item that show the flag (0 where there is none).
struct ToggleCase {
  int command;
  // A pointer to member, so that one table can name different fields of the settings record; the
  // loops read the live value with Settings.*c.flag.
  int32_t SettingsRecord::*flag;
  int button;
  int menuItem;
};

// Six options have two rows, one for the toolbar command and one for the menu command. Both rows
// name the same button and menu item, so whichever way the option is changed, both displays must
// follow. The last three options have no button, and their 0 skips that check.
const ToggleCase kToggles[] = {
    {ID_TB_BACKUP, &SettingsRecord::EnableBackup, ID_TB_BACKUP, ID_MENU_BACKUP_ON_STORAGE},
    {ID_MENU_BACKUP_ON_STORAGE, &SettingsRecord::EnableBackup, ID_TB_BACKUP,
     ID_MENU_BACKUP_ON_STORAGE},
    {ID_TB_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore, ID_TB_DELETE_ON_RESTORE,
     ID_MENU_DELETE_ON_RESTORE},
    {ID_MENU_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore, ID_TB_DELETE_ON_RESTORE,
     ID_MENU_DELETE_ON_RESTORE},
    {ID_TB_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal, ID_TB_DELETE_ORIGINAL,
     ID_MENU_DELETE_ORIGINAL},
    {ID_MENU_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal, ID_TB_DELETE_ORIGINAL,
     ID_MENU_DELETE_ORIGINAL},
    {ID_TB_RECYCLE, &SettingsRecord::UseRecycleBin, ID_TB_RECYCLE, ID_MENU_USE_RECYCLE_BIN},
    {ID_MENU_USE_RECYCLE_BIN, &SettingsRecord::UseRecycleBin, ID_TB_RECYCLE,
     ID_MENU_USE_RECYCLE_BIN},
    {ID_TB_SILENT, &SettingsRecord::Silent, ID_TB_SILENT, ID_MENU_SILENT_MODE},
    {ID_MENU_SILENT_MODE, &SettingsRecord::Silent, ID_TB_SILENT, ID_MENU_SILENT_MODE},
    {ID_TB_VIEW_DELETED, &SettingsRecord::ViewDeleted, ID_TB_VIEW_DELETED, ID_MENU_VIEW_DELETED},
    {ID_MENU_VIEW_DELETED, &SettingsRecord::ViewDeleted, ID_TB_VIEW_DELETED, ID_MENU_VIEW_DELETED},
    {ID_MENU_AUTO_OVERWRITE, &SettingsRecord::AutoOverWrite, 0, ID_MENU_AUTO_OVERWRITE},
    {ID_MENU_INCLUDE_CONTENT, &SettingsRecord::IncludeContent, 0, ID_MENU_INCLUDE_CONTENT},
    {ID_MENU_REQUIRE_CONFIRMATION, &SettingsRecord::ConfirmationRequired, 0,
     ID_MENU_REQUIRE_CONFIRMATION},
};

TEST_F(MainWindowTest, OptionTogglesFlipTheFlagAndShowItTwiceOver) {
  ASSERT_TRUE(OpenWindow());
  for (const ToggleCase& c : kToggles) {
    SCOPED_TRACE(c.command);
    const int32_t before = Settings.*c.flag;
    // The XOR flips a flag that is 0 or 1: starting from 1, the first command must give 0 and the
    // second 1 again. Ending at the starting value lets the next row for the same flag begin from
    // an unchanged state.
    for (int32_t expected : {before ^ 1, before}) {
      SendCommand(c.command);
      EXPECT_EQ(Settings.*c.flag, expected);
      EXPECT_EQ(MenuItemChecked(SettingsMenu, c.menuItem), expected == 1);
      if (c.button) EXPECT_EQ(ToolbarButtonPressed(c.button), expected == 1);
    }
  }
}

TEST_F(MainWindowTest, StartShowsTheFlagsFromTheSettingsFile) {
  WriteSettingsText(
      "[All]\r\nEnableBackup=0\r\nDeleteOnRestore=1\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\n"
      "Silent=1\r\nViewDeleted=0\r\nAutoOverWrite=1\r\nIncludeContent=1\r\nConfirmationRequired="
      "0\r\n");
  ASSERT_TRUE(OpenWindow());
  for (const ToggleCase& c : kToggles) {
    SCOPED_TRACE(c.command);
    // The expected state is the flag as loaded into Settings, so this compares the displays with
    // memory. The file mixes zeros and ones, so displays that were simply all on or all off at
    // start would fail.
    const bool on = Settings.*c.flag == 1;
    EXPECT_EQ(MenuItemChecked(SettingsMenu, c.menuItem), on);
    if (c.button) EXPECT_EQ(ToolbarButtonPressed(c.button), on);
  }
  // MiniMode is not in the file above, so its default of off applies.
  EXPECT_FALSE(MenuItemChecked(SettingsMenu, ID_MENU_MINIMAL_TOOLBAR));
}

TEST_F(MainWindowTest, CtrlTTwiceSwitchesTheToolbarFormAndTheWidthKeepingTheHeight) {
  // A height of 333 differs from the default 400, so a switch that reset the height instead of
  // keeping it would show.
  WriteSettingsText("[All]\r\nHeight=333\r\nDeleteOriginal=1\r\nSilent=1\r\nEnableBackup=0\r\n");
  ASSERT_TRUE(OpenWindow());
  PressKeys({VK_CONTROL, 'T'});
  EXPECT_EQ(Settings.MiniMode, 1);
  EXPECT_EQ(Width(WindowRect()), 475);
  EXPECT_EQ(Height(WindowRect()), 333);
  EXPECT_EQ(ToolbarCaptions(), kMinimalToolbar);
  EXPECT_TRUE(MenuItemChecked(SettingsMenu, ID_MENU_MINIMAL_TOOLBAR));
  // Checked after the switch, because the toolbar in its new form must still carry the program's
  // toolbar font.
  EXPECT_EQ(SendMessageW(Toolbar, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(ToolbarFont.handle));

  // Options still toggle without their buttons: Backup on, Silent off.
  SendCommand(ID_MENU_BACKUP_ON_STORAGE);
  SendCommand(ID_MENU_SILENT_MODE);

  PressKeys({VK_CONTROL, 'T'});
  EXPECT_EQ(Settings.MiniMode, 0);
  EXPECT_EQ(Width(WindowRect()), 900);
  EXPECT_EQ(Height(WindowRect()), 333);
  EXPECT_EQ(ToolbarCaptions(), kFullToolbar);
  EXPECT_FALSE(MenuItemChecked(SettingsMenu, ID_MENU_MINIMAL_TOOLBAR));
  // Backup began at 0 and was switched on while its button was absent; Delete Original is 1 from
  // the file; Recycle is not in the file and is on by default. Silent went from 1 to 0, and the
  // other two released ones are off by default. The returning buttons must therefore take their
  // state from the flags, not from how they looked before.
  const int pressed[] = {ID_TB_BACKUP, ID_TB_DELETE_ORIGINAL, ID_TB_RECYCLE};
  const int released[] = {ID_TB_SILENT, ID_TB_DELETE_ON_RESTORE, ID_TB_VIEW_DELETED};
  for (int id : pressed) EXPECT_TRUE(ToolbarButtonPressed(id)) << id;
  for (int id : released) EXPECT_FALSE(ToolbarButtonPressed(id)) << id;
}

TEST_F(MainWindowTest, AcceleratorTableHoldsTheElevenKeysInOrderThenTheRowKeys) {
  const BYTE ctrl = FVIRTKEY | FCONTROL;
  // Several commands have two keys: F3 and Ctrl+F search, F2 and Ctrl+D edit the description, F5
  // and Ctrl+A reload. Ctrl+S sends the command of the Actions button, not that of the summary
  // menu item which shows the key.
  const ACCEL expected[] = {
      {FVIRTKEY, VK_F1, ID_TB_HELP},
      {FVIRTKEY, VK_F3, ID_MENU_PERFORM_SEARCH},
      {ctrl, 'A', ID_REFRESH_LIST},
      {ctrl, 'B', ID_MENU_OPEN_DATA_FOLDER},
      {ctrl, 'D', ID_MENU_EDIT_DESCRIPTION},
      {ctrl, 'F', ID_MENU_PERFORM_SEARCH},
      {ctrl, 'R', ID_MENU_OPEN_RECYCLE_BIN},
      {ctrl, 'S', ID_TB_ACTIONS},
      {ctrl, 'T', ID_MENU_MINIMAL_TOOLBAR},
      {ctrl, 'W', ID_AUTOSIZE_COLUMNS},
      {ctrl, 'X', ID_TB_DELETE},
      {FVIRTKEY, VK_RETURN, ID_VIEW_SELECTED},
      {FVIRTKEY, VK_DELETE, ID_MENU_DELETE_SELECTED},
      {FVIRTKEY, VK_F2, ID_MENU_EDIT_DESCRIPTION},
      {FVIRTKEY, VK_F5, ID_REFRESH_LIST},
  };
  constexpr int kCount = static_cast<int>(std::size(expected));
  ASSERT_TRUE(OpenWindow());
  // With a null buffer the call returns the number of entries. The check is fatal because the
  // array below has room for exactly kCount and the loop reads that many.
  ASSERT_EQ(CopyAcceleratorTableW(AcceleratorTable, nullptr, 0), kCount);
  ACCEL table[kCount];
  CopyAcceleratorTableW(AcceleratorTable, table, kCount);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(table[i].fVirt & ~0x80, expected[i].fVirt) << i;  // 0x80 marks the last entry
    EXPECT_EQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].cmd, expected[i].cmd) << i;
  }
}

// The minimal toolbar keeps its Delete button, but the key goes through the accelerator table,
// which does not depend on the toolbar's form.
TEST_F(MainWindowTest, CtrlXInTheMinimalToolbarStillDeletesTheCheckedFiles) {
  WriteSettingsText("[All]\r\nMiniMode=1\r\n");
  WriteDatabase({{"c:\\a.txt", 3, 1}, {"c:\\b.txt", 4, 2}});
  ASSERT_TRUE(OpenWindow());
  ASSERT_EQ(RowCount(), 2);
  SendCommand(ID_MENU_CHECK_ALL);
  ExpectDialog(Answer::Press(IDOK));  // the confirmation
  PressKeys({VK_CONTROL, 'X'});
  // The key is real input, so the test pumps messages until the deletion has emptied the list.
  ASSERT_TRUE(PumpUntil([] { return RowCount() == 0; }));
  SendCommand(ID_MENU_VIEW_DELETED);
  // Both records come back in the view of deleted files: deleting marked them and did not remove
  // them from the database.
  EXPECT_EQ(RowCount(), 2);
}

TEST_F(MainWindowTest, SettingsButtonPartTogglesTheMinimalToolbar) {
  ASSERT_TRUE(OpenWindow());
  // This is the command of the button's own face. The arrow beside it opens the Settings menu
  // instead, which ClickDropDownArrow covers in the tests below.
  SendCommand(ID_TB_SETTINGS);
  EXPECT_EQ(Settings.MiniMode, 1);
  EXPECT_EQ(ToolbarCaptions(), kMinimalToolbar);
  EXPECT_EQ(Width(WindowRect()), 475);
}

TEST_F(MainWindowTest, TooltipsComeFromTheToolbarTable) {
  const std::pair<int, std::wstring> cases[] = {
      {ID_TB_ADD, L"Select File From Disk and Add to Database"},
      {ID_TB_RESTORE, L"Restore Checked File(s) to Disk"},
      {ID_TB_DELETE, L"Delete Checked File(s) from Database"},
      {ID_TB_UNDELETE, L"UnDelete Checked Files(s)"},
      {ID_TB_DELETE_ALL, L"Delete Database and Backup Files"},
      {ID_TB_VIEW_DELETED, L"View Database Files That Have Vorne Deleted"},
      {ID_TB_DELETE_ORIGINAL, L"After Storage, Delete Original Disk File"},
      {ID_TB_DELETE_ON_RESTORE, L"After Restore, Delete Torvel Backup File"},
      {ID_TB_RECYCLE, L"Use Recycle Bin When Deleting Files"},
      {ID_TB_BACKUP, L"Before Storage, Create Backup Copy"},
      {ID_TB_SILENT, L"Do Not Open Quillbay With Command Line Files"},
      {ID_TB_SEARCH, L""},
      {ID_TB_ACTIONS, L""},
      {ID_TB_SETTINGS, L""},
      {ID_TB_HELP, L"Online Help"},
  };
  ASSERT_TRUE(OpenWindow());
  for (const auto& [id, text] : cases) {
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = nullptr;
    info.hdr.idFrom = static_cast<UINT_PTR>(id);
    info.hdr.code = TTN_GETDISPINFOW;
    info.lpszText = info.szText;
    // Text left in the buffer shows whether the handler really writes an empty tooltip: for
    // Search, Actions and Settings an answer that leaves the buffer alone would come back as
    // "stale".
    wcscpy(info.szText, L"stale");
    SendMessageW(MainWindow, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(info.lpszText), text) << id;
    // The same text through the toolbar's own tooltip control, which asks the main window.
    HWND tips = reinterpret_cast<HWND>(SendMessageW(Toolbar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    wchar_t shown[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Toolbar;
    // A tooltip control finds a tool by its window and ID together; for a toolbar button these are
    // the toolbar and the button's command ID.
    tool.uId = static_cast<UINT_PTR>(id);
    tool.lpszText = shown;
    SendMessageW(tips, TTM_GETTEXTW, std::size(shown), reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(shown), text) << id;
  }
}

TEST_F(MainWindowTest, DropDownArrowsOpenTheirMenusUnderTheButton) {
  // Matched by position with the ids array below, so an item added to a menu needs an entry at the
  // same place in both. The text after a tab is the key shown at the right of the item.
  const std::pair<int, std::vector<std::wstring>> cases[] = {
      {ID_TB_ACTIONS,
       {L"Select Font", L"Open Recycle Bin\tCtrl+R", L"Open Data Folder\tCtrl+B", L"-",
        L"Back Up Database", L"Compact Database", L"Verify Database", L"Repair Database", L"-",
        L"Delete Backup Files", L"Delete All Files", L"-", L"Display Database Summary\tCtrl+S",
        L"Display Headers", L"-", L"Perform Search\tF3", L"-"}},
      {ID_TB_SETTINGS,
       {L"View Deleted Files", L"Delete Original After Storage",
        L"Delete Database File After Restore", L"Use Recycle Bin", L"Create Backup Copy on Storage",
        L"Silent Mode With Command Line Arguments", L"-", L"Auto OverWrite on Restore",
        L"Include Text File Content in Searches", L"Require Confirmation (Restore/Delete/UnDelete)",
        L"-", L"Minimal Toolbar\tCtrl+T"}},
      {ID_TB_HELP, {L"Online Update"}},
  };
  // The command behind each item, in the same order (0 for separators).
  const std::vector<int> ids[] = {
      {ID_MENU_SELECT_FONT, ID_MENU_OPEN_RECYCLE_BIN, ID_MENU_OPEN_DATA_FOLDER, 0,
       ID_MENU_BACK_UP_DATABASE, ID_MENU_COMPACT_DATABASE, ID_MENU_VERIFY_DATABASE,
       ID_MENU_REPAIR_DATABASE, 0, ID_MENU_DELETE_BACKUP_FILES, ID_MENU_DELETE_ALL_FILES, 0,
       ID_MENU_DATABASE_SUMMARY, ID_MENU_DISPLAY_HEADERS, 0, ID_MENU_PERFORM_SEARCH, 0},
      {ID_MENU_VIEW_DELETED, ID_MENU_DELETE_ORIGINAL, ID_MENU_DELETE_ON_RESTORE,
       ID_MENU_USE_RECYCLE_BIN, ID_MENU_BACKUP_ON_STORAGE, ID_MENU_SILENT_MODE, 0,
       ID_MENU_AUTO_OVERWRITE, ID_MENU_INCLUDE_CONTENT, ID_MENU_REQUIRE_CONFIRMATION, 0,
       ID_MENU_MINIMAL_TOOLBAR},
      {ID_MENU_ONLINE_UPDATE},
  };
  ASSERT_TRUE(OpenWindow());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [button, items] = cases[i];
    SCOPED_TRACE(button);
    ExpectDialog(Answer::Dismiss());
    ClickDropDownArrow(button);
    const std::vector<DialogSeen> seen = TakeDialogs();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].IsMenu());
    EXPECT_EQ(seen[0].menuItems, items);
    EXPECT_EQ(seen[0].menuIds, ids[i]);
    RECT r{};
    SendMessageW(Toolbar, TB_GETRECT, button, reinterpret_cast<LPARAM>(&r));
    // A RECT is laid out as two POINTs, so both corners are converted in one call. The null target
    // means screen coordinates, which is how the menu's own rectangle is given.
    MapWindowPoints(Toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // The menu hangs from the button: its top-left corner must meet the button's bottom-left
    // corner exactly.
    EXPECT_EQ(seen[0].rect.left, r.left);
    EXPECT_EQ(seen[0].rect.top, r.bottom);
  }
}

TEST_F(MainWindowTest, MenuItemChosenFromTheSettingsMenuRunsItsCommand) {
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Choose(ID_MENU_AUTO_OVERWRITE));
  ClickDropDownArrow(ID_TB_SETTINGS);
  // The chosen command can arrive after the menu has closed, so the flag is awaited instead of
  // being read at once.
  ASSERT_TRUE(PumpUntil([] { return Settings.AutoOverWrite == 1; }));
  EXPECT_TRUE(MenuItemChecked(SettingsMenu, ID_MENU_AUTO_OVERWRITE));
}

// A popup menu as it is opened: its captions ("-" for separators) and command IDs (0 for them).
struct MenuShape {
  std::vector<std::wstring> items;
  std::vector<int> ids;
};

// Items and ids run in parallel, nine entries with separators counted.
const MenuShape kListMenu = {
    {L"Check All", L"UnCheck All", L"-", L"Restore", L"Delete\tDel", L"Create Backup",
     L"Open Folder", L"-", L"Edit Description\tCtrl+D"},
    {ID_MENU_CHECK_ALL, ID_MENU_UNCHECK_ALL, 0, ID_MENU_RESTORE_SELECTED, ID_MENU_DELETE_SELECTED,
     ID_MENU_CREATE_BACKUP, ID_MENU_OPEN_FOLDER, 0, ID_MENU_EDIT_DESCRIPTION}};
// Deleted files offer UnDelete in place of Restore, Delete and Create Backup, which leaves eight
// entries.
const MenuShape kDeletedListMenu = {
    {L"Check All", L"UnCheck All", L"-", L"UnDelete", L"-", L"Open Folder", L"-",
     L"Edit Description\tCtrl+D"},
    {ID_MENU_CHECK_ALL, ID_MENU_UNCHECK_ALL, 0, ID_MENU_UNDELETE_SELECTED, 0, ID_MENU_OPEN_FOLDER,
     0, ID_MENU_EDIT_DESCRIPTION}};

TEST_F(MainWindowTest, ListContextMenuDependsOnViewDeleted) {
  ASSERT_TRUE(OpenWindow());
  // The order matters: the window starts with the active files, and the toggle at the end of the
  // first turn brings up the deleted ones for the second. The second toggle restores the first
  // view.
  for (const MenuShape* menu : {&kListMenu, &kDeletedListMenu}) {
    ExpectDialog(Answer::Dismiss());
    ContextMenuOnList(300, 320);
    std::vector<DialogSeen> seen = TakeDialogs();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].menuItems, menu->items);
    EXPECT_EQ(seen[0].menuIds, menu->ids);
    EXPECT_EQ(seen[0].rect.left, 300);
    EXPECT_EQ(seen[0].rect.top, 320);
    SendCommand(ID_TB_VIEW_DELETED);
  }
}

TEST_F(MainWindowTest, RightClickOutsideTheListShowsNoMenu) {
  ASSERT_TRUE(OpenWindow());
  // The first parameter of WM_CONTEXTMENU names the window that was clicked. The main window gets
  // the message for its children too, so it has to tell the list apart from the toolbar and from
  // itself.
  SendMessageW(MainWindow, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Toolbar), MAKELPARAM(200, 200));
  SendMessageW(MainWindow, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(MainWindow),
               MAKELPARAM(200, 200));
  // Handles whatever the two messages may have posted, so a menu opened late would still be seen
  // by the check.
  PumpPending();
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(MainWindowTest, KeyboardContextMenuWithoutARowOpensAtTheListsCorner) {
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Dismiss());
  ContextMenuOnList(-1, -1);
  ASSERT_EQ(Dialogs().size(), 1u);
  // The keyboard's (-1, -1) is no place on the screen: with no row, the menu opens at the list's
  // top-left corner, below its header.
  RECT list{};
  GetWindowRect(FileList, &list);
  EXPECT_GE(Dialogs()[0].rect.left, list.left);
  EXPECT_GT(Dialogs()[0].rect.top, list.top);
  EXPECT_LT(Dialogs()[0].rect.top, list.top + 60);
}

// The window stays open while the files come and go and the answer changes with them, so the page
// is looked for at each call and not remembered from start-up.
TEST_F(MainWindowTest, HelpOpensThePageBesideTheProgramWhenItIsThereAndOtherwiseTheOnlineOne) {
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(HelpPageToOpen(), HelpPageUrl());
  const std::wstring beside = MakeFile(L"quillbay.htm", "<html></html>");
  EXPECT_EQ(HelpPageToOpen(), beside);
  CreateDirectoryW((Folder() + L"\\sub").c_str(), nullptr);
  // Put in place before the copy beside the program is deleted, so that the last check runs with a
  // page in the subfolder alone.
  MakeFile(L"sub\\quillbay.htm", "<html></html>");
  DeleteFileW(beside.c_str());
  EXPECT_EQ(HelpPageToOpen(), HelpPageUrl()) << "only the program's own folder counts";
}

TEST_F(MainWindowTest, ACommandLineNameThatIsNotStoredIsSaidInTheWindowWithItsReason) {
  const std::wstring stored = MakeFile(L"src\\a.txt", "alpha");
  const std::wstring missing = Folder() + L"\\src\\missing.txt";
  // Queued before OpenWindow because the names on the command line are stored during start-up, and
  // the message comes up before that call returns.
  ExpectDialog(Answer::Press(IDOK));
  ASSERT_TRUE(OpenWindow(L"\"" + stored + L"\" \"" + missing + L"\""));
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Store Files");
  EXPECT_NE(dialogs[0].text.find(L"These files were not stored:"), std::wstring::npos);
  // Both sides are put in lower case, so the check does not depend on the letter case in which the
  // path is reported.
  EXPECT_NE(LowerCase(dialogs[0].text)
                .find(LowerCase(missing) + L"  (there is no file or folder of this name)"),
            std::wstring::npos)
      << ToAnsi(dialogs[0].text);
  EXPECT_EQ(dialogs[0].text.find(LowerCase(stored)), std::wstring::npos);
  EXPECT_EQ(RowCount(), 1);
  // One of the two names was stored and is listed, yet a single failure is enough to make the exit
  // code 1.
  EXPECT_EQ(CommandLineExitCode(), 1);
}

TEST_F(MainWindowTest, EscEnterAndUnknownCommandsDoNothing) {
  ASSERT_TRUE(OpenWindow());
  const SettingsRecord before = Settings;
  PressKeys({VK_ESCAPE});
  // Enter is the key for viewing the selected file, and this list has no row to view.
  PressKeys({VK_RETURN});
  // IDOK and IDCANCEL are what Enter and Esc turn into in a dialog; here they must not close the
  // window.
  for (int id : {IDOK, IDCANCEL, 509, 518, 552, 0}) SendCommand(id);
  ASSERT_TRUE(IsWindow(MainWindow));
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  EXPECT_EQ(Caption(), L"Quillbay   v1.09");
  EXPECT_EQ(Settings.MiniMode, before.MiniMode);
  EXPECT_EQ(Settings.ViewDeleted, before.ViewDeleted);
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(MainWindowTest, ListFillsTheClientAreaBelowTheToolbarRoom) {
  ASSERT_TRUE(OpenWindow());
  // SWP_NOMOVE makes the call ignore the two zeros and change the size alone.
  SetWindowPos(MainWindow, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  PumpPending();
  RECT client{}, list{};
  GetClientRect(MainWindow, &client);
  GetWindowRect(FileList, &list);
  MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&list), 2);
  EXPECT_EQ(list.left, 0);
  // The list begins at a fixed 60 pixels from the top, the room kept for the toolbar, and takes
  // the rest of the client area down to its bottom edge.
  EXPECT_EQ(list.top, 60);
  EXPECT_EQ(list.right, client.right);
  EXPECT_EQ(list.bottom, client.bottom);
  RECT bar{};
  GetWindowRect(Toolbar, &bar);
  EXPECT_EQ(Width(bar), client.right);
}

TEST_F(MainWindowTest, CloseSavesTheSettingsWithTheWindowGeometry) {
  ASSERT_TRUE(OpenWindow());
  // Position and size all differ from the defaults of 100, 100, 900 and 400, so the saved values
  // can only come from the window as it stands at closing.
  SetWindowPos(MainWindow, nullptr, 123, 45, 800, 350, SWP_NOZORDER);
  SendCommand(ID_MENU_AUTO_OVERWRITE);
  // Not the Win32 function of this name, which takes a handle and merely minimises the window.
  CloseWindow();
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_EQ(ReadSetting(L"Left"), L"123");
  EXPECT_EQ(ReadSetting(L"Top"), L"45");
  EXPECT_EQ(ReadSetting(L"Width"), L"800");
  EXPECT_EQ(ReadSetting(L"Height"), L"350");
  // The option is off by default, so the single toggle above must be saved as 1.
  EXPECT_EQ(ReadSetting(L"AutoOverWrite"), L"1");
  EXPECT_EQ(ReadSetting(L"ColumnWidths"), L"165 60 145 90 145 170 400 90");
}

TEST_F(MainWindowTest, CloseWhileMaximisedOrMinimisedKeepsTheStoredGeometry) {
  for (int show : {SW_MAXIMIZE, SW_MINIMIZE}) {
    SCOPED_TRACE(show);
    // Written afresh for each state: the first pass saves AutoOverWrite=1, and without the reset
    // to 0 the second toggle would turn it off and the last check would fail.
    WriteSettingsText(
        "[All]\r\nLeft=10\r\nTop=20\r\nWidth=700\r\nHeight=300\r\nAutoOverWrite=0\r\n");
    ASSERT_TRUE(OpenWindow());
    ShowWindow(MainWindow, show);
    PumpPending();
    SendCommand(ID_MENU_AUTO_OVERWRITE);
    CloseWindow();
    // The rectangle of a maximised or minimised window is not the one to reopen with, so the four
    // values must stay as they were in the file.
    EXPECT_EQ(ReadSetting(L"Left"), L"10");
    EXPECT_EQ(ReadSetting(L"Top"), L"20");
    EXPECT_EQ(ReadSetting(L"Width"), L"700");
    EXPECT_EQ(ReadSetting(L"Height"), L"300");
    EXPECT_EQ(ReadSetting(L"AutoOverWrite"), L"1");  // the rest is saved
  }
}

TEST_F(MainWindowTest, QuietCommandLineEndsTheWindowBeforeItIsShown) {
  // A null result is the expected outcome here: the window was created and destroyed within
  // start-up, which also leaves MainWindow null.
  EXPECT_EQ(OpenWindow(L"quiet"), nullptr);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_TRUE(PathExists(SettingsPath()));  // WM_DESTROY saved the settings
}

// A hand-edited ViewDeleted=2 is a plain "on": the deleted files are shown, the button, the menu
// check mark and the list's popup menu agree, and one toggle brings the active files back.
TEST_F(MainWindowTest, FlagValueOtherThanOneIsOnAndTogglesOff) {
  WriteSettingsText("[All]\r\nViewDeleted=2\r\n");
  ASSERT_TRUE(OpenWindow());
  // The 2 has already become 1 after loading, which is what lets code that flips the flag or
  // compares it with 1 work on a hand-edited file.
  EXPECT_EQ(Settings.ViewDeleted, 1);
  EXPECT_TRUE(ToolbarButtonPressed(ID_TB_VIEW_DELETED));
  EXPECT_TRUE(MenuItemChecked(SettingsMenu, ID_MENU_VIEW_DELETED));
  ExpectDialog(Answer::Dismiss());
  ContextMenuOnList(300, 320);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].menuIds, kDeletedListMenu.ids);
  SendCommand(ID_TB_VIEW_DELETED);
  EXPECT_EQ(Settings.ViewDeleted, 0);
  EXPECT_FALSE(ToolbarButtonPressed(ID_TB_VIEW_DELETED));
  EXPECT_FALSE(MenuItemChecked(SettingsMenu, ID_MENU_VIEW_DELETED));
}

// The program's own loop, not the harness's: it sleeps until input comes, hands Ctrl+T to the
// accelerator table (the minimal toolbar), and returns once the system close has ended the window.
TEST_F(MainWindowTest, MessageLoopWaitsForInputAppliesAcceleratorsAndEndsWithTheWindow) {
  ASSERT_TRUE(OpenWindow());
  SetForegroundWindow(MainWindow);
  SetFocus(FileList);
  // Static because a timer callback is a plain function pointer, so these lambdas cannot capture.
  // Both are set again below, since statics keep their values if the test is repeated in one
  // process.
  static HWND window;
  static bool keysSent;
  window = MainWindow;
  keysSent = false;
  // Once the loop runs, Ctrl+T comes; once the loop has taken it, the close.
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    SendKeys({VK_CONTROL, 'T'});
    keysSent = true;
  });
  SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR timer, DWORD) {
    // Until the key press has been sent and handled, the timer stays alive and tries again at its
    // next tick. Closing earlier could end the window before the accelerator was applied.
    if (!keysSent || !InputHandled()) return;
    KillTimer(nullptr, timer);
    // Posted, not sent, so the callback returns first and the loop itself fetches the close, the
    // same command the title bar's close button gives.
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  });

  RunMessageLoop();

  // The copy of the handle is needed because MainWindow is null once the window has closed.
  EXPECT_FALSE(IsWindow(window));
  // With the window gone, the saved file is the evidence that Ctrl+T reached the accelerator table
  // before the close.
  EXPECT_EQ(SettingNumber(ReadSetting(L"MiniMode")), 1);
}

}  // namespace
