// The window by keyboard alone, with real key input: the menu bar (Alt, Alt with a letter, F10 and
// the arrows) reaching every command and showing each item's key, Enter, Delete, F2 and F5 on the
// selected row, the row menu of the Apps key and Shift+F10 opening at that row, and the question
// of Delete All Files, on which Enter deletes nothing.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "database/record_marking.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/toolbar_menus.h"

namespace {

class KeyboardTest : public StoredFilesTest {
 protected:
  // Presses keys and waits until the dialogs they open have been seen (and answered).
  std::vector<DialogSeen> PressKeysAndTakeDialogs(std::initializer_list<WORD> keys, size_t count) {
    PressKeys(keys);
    EXPECT_TRUE(PumpUntil([&] { return Dialogs().size() >= count; })) << "no dialog appeared";
    return TakeDialogs();
  }

  // Each group of keys as one press, all sent before any is handled; returns at once.
  static void SendKeysToTheWindow(std::initializer_list<std::initializer_list<WORD>> presses) {
    SetForegroundWindow(MainWindow);
    SetFocus(FileList);
    for (const std::initializer_list<WORD>& keys : presses) SendKeys(keys);
  }

  // The commands of every menu of the menu bar.
  std::set<int> MenuBarCommands() const {
    std::set<int> commands;
    HMENU bar = GetMenu(MainWindow);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      HMENU menu = GetSubMenu(bar, i);
      for (int j = 0; j < GetMenuItemCount(menu); ++j) {
        const UINT id = GetMenuItemID(menu, j);
        if (id != 0 && id != static_cast<UINT>(-1)) commands.insert(static_cast<int>(id));
      }
    }
    return commands;
  }
};

TEST_F(KeyboardTest, EnterOnTheDeleteAllQuestionDeletesNothing) {
  Store(L"src\\a.txt", "alpha");
  Store(L"src\\b.txt", "beta");
  const std::string database = DatabaseBytes();
  const std::vector<std::wstring> files = DataFolderFiles();
  const int32_t maxFileId = Settings.MaxFileID;
  for (int command : {ID_MENU_DELETE_ALL_FILES, ID_TB_DELETE_ALL}) {
    SCOPED_TRACE(command);
    HWND question = nullptr;
    // Enter, pressed on the box itself; the box is left to close by what Enter does.
    ExpectDialog(Answer::Press(IDOK)
                     .WhileOpen([&question](HWND box) {
                       question = box;
                       SendKeys({VK_RETURN});
                     })
                     .When([&question] { return InputHandled() && !IsWindow(question); }));
    SendCommand(command);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, L"Delete All Files");
    EXPECT_EQ(dialogs[0].text, L"Are you sure?");
    ASSERT_EQ(dialogs[0].buttons.size(), 2u);
    EXPECT_EQ(dialogs[0].buttons[0].id, IDOK);
    EXPECT_EQ(dialogs[0].buttons[1].id, IDCANCEL);
    EXPECT_TRUE(DatabaseBytes() == database) << "the database file was deleted";
    EXPECT_EQ(DataFolderFiles(), files);
    EXPECT_EQ(ListRows().size(), 2u);
    EXPECT_EQ(Settings.MaxFileID, maxFileId);
  }
}

TEST_F(KeyboardTest, EnterDeleteF2AndF5ActOnTheSelectedRow) {
  Store(L"src\\a.txt", "alpha");
  Store(L"src\\b.txt", "beta bytes");
  const std::wstring viewFile = DataFolderW() + L"_tempfile.txt";
  ASSERT_FALSE(PathExists(viewFile));

  // Enter views the selected file, as a double click does.
  Select(2);
  PressKeys({VK_RETURN});
  WIN32_FILE_ATTRIBUTE_DATA view{};
  ASSERT_TRUE(GetFileAttributesExW(viewFile.c_str(), GetFileExInfoStandard, &view));
  EXPECT_EQ(view.nFileSizeLow, 10u) << "the view file is the selected file's";

  // Delete asks the row menu's question and marks the selected record deleted.
  Settings.ConfirmationRequired = 1;
  ExpectDialog(Answer::Press(IDOK));
  std::vector<DialogSeen> dialogs = PressKeysAndTakeDialogs({VK_DELETE}, 1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Delete Selected File");
  EXPECT_EQ(dialogs[0].text, L"Are you sure?");
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{2}));
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1}));

  // F2 edits the selected file's description.
  Select(1);
  ExpectDialog(Answer::Type(L"typed by key"));
  dialogs = PressKeysAndTakeDialogs({VK_F2}, 1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Input Box");
  EXPECT_EQ(HeadersOf(DatabaseBytes())[0].Description(), "typed by key");

  // F5 reloads: a record marked deleted behind the list's back leaves it.
  ASSERT_EQ(MarkRecordDeleted(1), IoError::None);
  PressKeys({VK_F5});
  EXPECT_TRUE(ListRows().empty());

  // While the deleted files are shown, Delete has no row command to run: nothing is asked or
  // marked.
  SendCommand(ID_TB_VIEW_DELETED);
  ASSERT_EQ(ListRows().size(), 2u);
  Select(1);
  const std::string before = DatabaseBytes();
  PressKeys({VK_DELETE});
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_TRUE(DatabaseBytes() == before);
}

TEST_F(KeyboardTest, TheAppsKeyAndShiftF10OpenTheRowMenuAtTheSelectedRow) {
  for (int i = 1; i <= 6; ++i) Store(L"src\\file" + std::to_wstring(i) + L".txt", "content");
  Select(4);
  RECT row{};
  ListView_GetItemRect(FileList, 3, &row, LVIR_BOUNDS);
  MapWindowPoints(FileList, nullptr, reinterpret_cast<POINT*>(&row), 2);
  const auto expectAtRow = [&row](const std::vector<DialogSeen>& dialogs) {
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(dialogs[0].IsMenu());
    EXPECT_EQ(dialogs[0].menuIds.size(), 9u) << "the list menu";
    EXPECT_GE(dialogs[0].rect.top, row.top);
    EXPECT_LE(dialogs[0].rect.top, row.bottom + 2);
    EXPECT_GE(dialogs[0].rect.left, row.left);
    EXPECT_LT(dialogs[0].rect.left, row.right);
  };
  ExpectDialog(Answer::Dismiss());
  expectAtRow(PressKeysAndTakeDialogs({VK_APPS}, 1));
  ExpectDialog(Answer::Dismiss());
  expectAtRow(PressKeysAndTakeDialogs({VK_SHIFT, VK_F10}, 1));
}

TEST_F(KeyboardTest, AltAndF10OpenTheMenuBar) {
  Store(L"src\\a.txt", "alpha");
  // Alt+A: the Actions menu; its Display Headers shows the report.
  ExpectDialog(Answer::Choose(ID_MENU_DISPLAY_HEADERS));
  ExpectDialog(Answer::Press(IDOK));
  std::vector<DialogSeen> dialogs = PressKeysAndTakeDialogs({VK_MENU, 'A'}, 2);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs[0].IsMenu());
  EXPECT_EQ(dialogs[0].menuItems.front(), L"Select Font");
  EXPECT_EQ(dialogs[1].caption, L"Header Summary");

  // F10 takes the menu bar, the arrows go to the Settings menu, whose switch is chosen. The menu
  // bar's own loop takes the keys after F10, so they are all sent before any is handled.
  const int32_t silent = Settings.Silent;
  ExpectDialog(Answer::Choose(ID_MENU_SILENT_MODE));
  SendKeysToTheWindow({{VK_F10}, {VK_RIGHT}, {VK_RIGHT}, {VK_DOWN}});
  ASSERT_TRUE(PumpUntil([&] { return Settings.Silent != silent; }));
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].menuItems.front(), L"View Deleted Files");

  // Alt alone, then Enter: the first menu, File.
  ExpectDialog(Answer::Choose(ID_MENU_CHECK_ALL));
  SendKeysToTheWindow({{VK_MENU}, {VK_RETURN}});
  ASSERT_TRUE(PumpUntil([] { return IsRowChecked(1); }));
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].menuItems.front(), L"Add File");
  EXPECT_TRUE(IsRowChecked(1));
}

TEST_F(KeyboardTest, EveryCommandIsInAMenuAndEveryItemShowsItsKey) {
  const std::set<int> reached = MenuBarCommands();
  for (int command : {ID_TB_ADD,
                      ID_TB_RESTORE,
                      ID_TB_DELETE,
                      ID_TB_UNDELETE,
                      ID_MENU_PERFORM_SEARCH,
                      ID_MENU_COMPACT_DATABASE,
                      ID_MENU_BACK_UP_DATABASE,
                      ID_MENU_DISPLAY_HEADERS,
                      ID_MENU_DATABASE_SUMMARY,
                      ID_MENU_DELETE_ALL_FILES,
                      ID_MENU_MINIMAL_TOOLBAR,
                      ID_MENU_VIEW_DELETED,
                      ID_MENU_DELETE_ORIGINAL,
                      ID_MENU_DELETE_ON_RESTORE,
                      ID_MENU_USE_RECYCLE_BIN,
                      ID_MENU_BACKUP_ON_STORAGE,
                      ID_MENU_SILENT_MODE,
                      ID_MENU_AUTO_OVERWRITE,
                      ID_MENU_INCLUDE_CONTENT,
                      ID_MENU_REQUIRE_CONFIRMATION,
                      ID_TB_HELP,
                      ID_MENU_ONLINE_UPDATE,
                      ID_REFRESH_LIST}) {
    EXPECT_TRUE(reached.count(command)) << command << " is in no menu of the menu bar";
  }
  // Each item whose command a key runs shows that key after a tab, after its own caption.
  struct Shown {
    HMENU menu;
    int command;
    const wchar_t* text;
  };
  HMENU bar = GetMenu(MainWindow);
  const Shown cases[] = {
      {ActionsMenu, ID_MENU_DATABASE_SUMMARY, L"Display Database Summary\tCtrl+S"},
      {ActionsMenu, ID_MENU_PERFORM_SEARCH, L"Perform Search\tF3"},
      {ActionsMenu, ID_MENU_OPEN_RECYCLE_BIN, L"Open Recycle Bin\tCtrl+R"},
      {ActionsMenu, ID_MENU_OPEN_DATA_FOLDER, L"Open Data Folder\tCtrl+B"},
      {ActionsMenu, ID_MENU_DISPLAY_HEADERS, L"Display Headers"},
      {SettingsMenu, ID_MENU_MINIMAL_TOOLBAR, L"Minimal Toolbar\tCtrl+T"},
      {ListMenu, ID_MENU_DELETE_SELECTED, L"Delete\tDel"},
      {ListMenu, ID_MENU_EDIT_DESCRIPTION, L"Edit Description\tCtrl+D"},
      {bar, ID_TB_DELETE, L"Delete Checked Files\tCtrl+X"},
      {bar, ID_VIEW_SELECTED, L"View Selected File\tEnter"},
      {bar, ID_REFRESH_LIST, L"Reload List\tCtrl+A"},
      {bar, ID_TB_HELP, L"Help Page\tF1"},
  };
  for (const Shown& c : cases) {
    wchar_t text[128] = {};
    GetMenuStringW(c.menu, static_cast<UINT>(c.command), text, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), c.text);
  }
  // The bar's Settings menu shows the same check marks as the toolbar's.
  SendCommand(ID_MENU_AUTO_OVERWRITE);
  EXPECT_EQ(GetMenuState(bar, ID_MENU_AUTO_OVERWRITE, MF_BYCOMMAND) & MF_CHECKED,
            Settings.AutoOverWrite ? static_cast<UINT>(MF_CHECKED) : 0u);
  EXPECT_EQ(GetMenuState(bar, ID_MENU_AUTO_OVERWRITE, MF_BYCOMMAND) & MF_CHECKED,
            GetMenuState(SettingsMenu, ID_MENU_AUTO_OVERWRITE, MF_BYCOMMAND) & MF_CHECKED);
}

}  // namespace
