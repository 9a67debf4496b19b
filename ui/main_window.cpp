#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/command_line_store.h"
#include "commands/database_commands.h"
#include "commands/deleting.h"
#include "commands/descriptions.h"
#include "commands/repairing.h"
#include "commands/restoring.h"
#include "commands/search.h"
#include "commands/shell_openings.h"
#include "commands/storing.h"
#include "commands/verifying.h"
#include "commands/viewing.h"
#include "commands/write_journal.h"
#include "state/file_existence.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "state/window_dpi.h"
#include "ui/command_ids.h"
#include "ui/database_watch.h"
#include "ui/dpi_scaling.h"
#include "ui/file_list.h"
#include "ui/fonts.h"
#include "ui/long_operation.h"
#include "ui/message_boxes.h"
#include "ui/toolbar_menus.h"
#include "ui/window_host.h"
#include "update/update_check.h"
#include "update/update_config.h"

HWND MainWindow = nullptr;

std::wstring HelpPageToOpen() {
  const std::wstring beside = ExecutableFolder() + kHelpPageName;
  return FileExists(beside) ? beside : HelpPageUrl();
}

namespace {

// Sizes at 96 DPI (ui/dpi_scaling.h).
constexpr int kToolbarRoom = 60;  // client pixels above the list, where the toolbar lies
constexpr int kMiniModeWidth = 475;
constexpr int kFullModeWidth = 900;
constexpr SIZE kCreatedSize{300, 400};
constexpr int kBigIcon = 32, kSmallIcon = 16;

// ---- command table -----------------------------------------------------------------------------

// An option switched in the window reaches the settings file at once, so that a copy started
// meanwhile (a Send To with Silent just switched on) already follows it. The save takes its turn
// with the other copies' saves and keeps the larger MaxFileID; a read-only vault saves nothing.
void SaveSwitchedSetting() { SaveSettings(MainWindow); }

void ToggleViewDeleted(CommandEnv&) {
  Settings.ViewDeleted ^= 1;
  SetMenus();
  SaveSwitchedSetting();
  LoadList();
}

void ToggleMinimalToolbar(CommandEnv&) {
  Settings.MiniMode ^= 1;
  CreateToolbar();
  SetMenus();
  SetControlFonts();
  RECT r{};
  GetWindowRect(MainWindow, &r);
  SetWindowPos(MainWindow, nullptr, 0, 0,
               ScaledForWindow(Settings.MiniMode == 1 ? kMiniModeWidth : kFullModeWidth),
               r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  SaveSwitchedSetting();
}

void OpenHelpPage(CommandEnv&) {
  const std::wstring page = HelpPageToOpen();
  ShellExecuteW(MainWindow, L"Open", page.c_str(), L"", L"", SW_SHOWNORMAL);
}

void ReloadList(CommandEnv&) { LoadList(); }

void CompactAndReload(CommandEnv& env) {
  CompactDatabase(env);
  LoadList();
}

// Sealing and mending rewrite records in place; the list shows them afresh.
void VerifyAndReload(CommandEnv& env) {
  VerifyDatabaseCommand(env);
  LoadList();
}

// The repaired database takes the damaged one's place; the list shows it afresh.
void RepairAndReload(CommandEnv& env) {
  RepairDatabaseCommand(env);
  LoadList();
}

// The Delete key runs the row menu's "Delete"; the deleted files' list has no such item.
void DeleteSelectedRow(CommandEnv& env) {
  if (env.settings.ViewDeleted == 1) {
    env.host.Beep();
  } else {
    DeleteSelectedFileCommand(env);
  }
}

void CheckAllRows(CommandEnv&) { CheckAll(1); }
void UncheckAllRows(CommandEnv&) { CheckAll(0); }
void OnlineUpdate(CommandEnv& env) { CheckForUpdate(env.host, kProgramVersion); }
void ChooseFont(CommandEnv&) { SelectFont(); }
void FitColumns(CommandEnv&) { AutoSizeColumns(); }

// A command either toggles an option flag (and then shows the flags again) or runs its action.
// The actions of the file commands run their own refusal, confirmation, wait cursor and reload.
// An action that writes the database file, the data folder or the program's folder is refused in a
// read-only vault before it asks anything; an option still changes for this run (and is not saved).
struct CommandRow {
  int id;
  int32_t SettingsRecord::*flag;
  void (*action)(CommandEnv& env);
  bool writesVault = false;
};
constexpr bool kWrites = true;

constexpr CommandRow kCommands[] = {
    {ID_TB_RESTORE, nullptr, RestoreCheckedFilesCommand},
    {ID_TB_ADD, nullptr, SelectAndAddFile, kWrites},
    {ID_TB_BACKUP, &SettingsRecord::EnableBackup, nullptr},
    {ID_TB_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore, nullptr},
    {ID_TB_DELETE, nullptr, DeleteCheckedFilesCommand, kWrites},
    {ID_TB_UNDELETE, nullptr, UndeleteCheckedFilesCommand, kWrites},
    {ID_TB_VIEW_DELETED, nullptr, ToggleViewDeleted},
    {ID_TB_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal, nullptr},
    {ID_TB_RECYCLE, &SettingsRecord::UseRecycleBin, nullptr},
    {ID_TB_SILENT, &SettingsRecord::Silent, nullptr},
    {ID_TB_SEARCH, nullptr, SearchFiles},
    {ID_TB_ACTIONS, nullptr, DisplayDatabaseSummary},
    {ID_TB_SETTINGS, nullptr, ToggleMinimalToolbar},
    {ID_TB_DELETE_ALL, nullptr, DeleteAllFilesCommand, kWrites},
    {ID_TB_HELP, nullptr, OpenHelpPage},
    {ID_REFRESH_LIST, nullptr, ReloadList},
    {ID_MENU_PERFORM_SEARCH, nullptr, SearchFiles},
    {ID_MENU_DELETE_SELECTED, nullptr, DeleteSelectedRow, kWrites},
    {ID_MENU_SELECT_FONT, nullptr, ChooseFont},
    {ID_MENU_COMPACT_DATABASE, nullptr, CompactAndReload, kWrites},
    {ID_MENU_VERIFY_DATABASE, nullptr, VerifyAndReload},
    {ID_MENU_REPAIR_DATABASE, nullptr, RepairAndReload, kWrites},
    {ID_MENU_RESTORE_SELECTED, nullptr, RestoreSelectedFileCommand},
    {ID_MENU_UNDELETE_SELECTED, nullptr, UndeleteSelectedFileCommand, kWrites},
    {ID_MENU_DELETE_ALL_FILES, nullptr, DeleteAllFilesCommand, kWrites},
    {ID_MENU_DELETE_BACKUP_FILES, nullptr, DeleteBackupFilesCommand, kWrites},
    {ID_MENU_BACK_UP_DATABASE, nullptr, BackUpDatabase, kWrites},
    {ID_MENU_ONLINE_UPDATE, nullptr, OnlineUpdate, kWrites},
    {ID_MENU_OPEN_RECYCLE_BIN, nullptr, OpenRecycleBin},
    {ID_MENU_OPEN_DATA_FOLDER, nullptr, OpenDataFolder},
    {ID_MENU_CREATE_BACKUP, nullptr, CreateBackup, kWrites},
    {ID_MENU_OPEN_FOLDER, nullptr, OpenSelectedFolder},
    {ID_MENU_UNCHECK_ALL, nullptr, UncheckAllRows},
    {ID_MENU_CHECK_ALL, nullptr, CheckAllRows},
    {ID_MENU_DATABASE_SUMMARY, nullptr, DisplayDatabaseSummary},
    {ID_MENU_DISPLAY_HEADERS, nullptr, DisplayHeaders},
    {ID_MENU_MINIMAL_TOOLBAR, nullptr, ToggleMinimalToolbar},
    {ID_MENU_EDIT_DESCRIPTION, nullptr, EditDescription, kWrites},
    {ID_MENU_INCLUDE_CONTENT, &SettingsRecord::IncludeContent, nullptr},
    {ID_MENU_REQUIRE_CONFIRMATION, &SettingsRecord::ConfirmationRequired, nullptr},
    {ID_MENU_VIEW_DELETED, nullptr, ToggleViewDeleted},
    {ID_MENU_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal, nullptr},
    {ID_MENU_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore, nullptr},
    {ID_MENU_USE_RECYCLE_BIN, &SettingsRecord::UseRecycleBin, nullptr},
    {ID_MENU_AUTO_OVERWRITE, &SettingsRecord::AutoOverWrite, nullptr},
    {ID_MENU_BACKUP_ON_STORAGE, &SettingsRecord::EnableBackup, nullptr},
    {ID_MENU_SILENT_MODE, &SettingsRecord::Silent, nullptr},
    {ID_AUTOSIZE_COLUMNS, nullptr, FitColumns},
    {ID_VIEW_SELECTED, nullptr, ViewSelectedFile},
};

void OnCommand(int id) {
  const CommandRow* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [id](const CommandRow& r) { return r.id == id; });
  if (row == std::end(kCommands)) return;  // IDOK and IDCANCEL from Enter and Esc among them
  if (row->flag) {
    Settings.*row->flag ^= 1;
    SetMenus();
    SaveSwitchedSetting();
  } else if (row->writesVault && VaultIsReadOnly()) {
    ShowMessageBox(kReadOnlyVaultRefusal, kProgramTitle, kRefusalFlags);
  } else {
    row->action(MainWindowCommands());
  }
}

// ---- one command at a time ---------------------------------------------------------------------

// Set while a user action runs. Its dialogs (message boxes, the Input Box, Save As, the font
// dialog) run their own message loops, which still deliver messages to this window; every user
// action that arrives that way is dropped, so a command that holds a record, a row or an open
// database file across a dialog finds them unchanged when the dialog returns.
bool CommandRunning = false;

template <typename Fn>
void RunAlone(Fn&& action) {
  if (CommandRunning) return;
  CommandRunning = true;
  action();
  EndWriteJournal();
  // What the command itself did to the database file is no other copy's change.
  NoteDatabaseListed();
  CommandRunning = false;
}

// ---- another copy's changes --------------------------------------------------------------------

constexpr UINT_PTR kDatabaseWatchTimer = 1;
bool MenuOpen = false;  // a popup menu or the menu bar is tracking: its choice may still come

// At the watch timer: the list is loaded again once another copy's change to the database file
// has settled, never while a command of this copy, a dialog or a menu is open.
void OnDatabaseWatchTimer(HWND window) {
  if (CommandRunning || MenuOpen || !IsWindowEnabled(window)) return;
  // A reload that fails says nothing: the next change, or the user's own Reload, tries again.
  if (DatabaseChangedElsewhere()) RunAlone([] { (void)ReloadListKeepingMarks(); });
}

// ---- messages ----------------------------------------------------------------------------------

// The names of a drop, each read whole, however long (a name cut to the usual 259 characters
// could name a different file); the drop is finished.
std::vector<std::wstring> TakeDroppedNames(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::wstring> names;
  names.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
    names.push_back(std::move(name));
  }
  DragFinish(drop);
  return names;
}

// What start-up says over the shown window (SayAtStartUp).
std::function<void(HWND)> StartUpSaying;

void SayStartUpSaying(HWND shownWindow) {
  if (!StartUpSaying) return;
  const std::function<void(HWND)> say = std::move(StartUpSaying);
  StartUpSaying = nullptr;
  RunAlone([&] { say(shownWindow); });
}

// How the list load of the window's initialisation ended.
IoError StartUpListLoad = IoError::None;
bool WindowMade = false;          // whether OpenMainWindow's CreateWindowExW succeeded
bool CommandLineRefused = false;  // the command line named files that a read-only vault refused

void OnInitDialog(HWND window) {
  LoadSettings(window);
  SetColumnWidths();
  CreateImageList();
  CreateToolbar();
  BuildAcceleratorTable();
  CreateProgramFonts();
  CreateSubfolders();
  // A run without a window stores and ends: its list is never seen, and a database file held for
  // a while must not fail a store that then succeeds. A list that could not be loaded is said
  // once, over the shown window (OpenMainWindow).
  StartUpListLoad = RunsWithoutWindow(Settings) ? IoError::None : LoadListUnreported();
  SetControlFonts();
  SetMenus();
  if (!CommandLineTail().empty()) {
    if (VaultIsReadOnly()) {
      // Said over the shown window, after why the vault is read-only (OpenMainWindow).
      CommandLineRefused = true;
      RefuseCommandLineStore(MainWindowCommands(), kReadOnlyVaultRefusal);
    } else {
      LoadCommandLine(MainWindowCommands());
    }
    EndWriteJournal();
    if (!IsWindow(window)) return;  // "quiet" or Silent ended the window before it was shown
  }
  StartDatabaseWatch();
  SetTimer(window, kDatabaseWatchTimer, kDatabaseWatchMilliseconds, nullptr);
  SetForegroundWindow(window);
  SetFocus(FileList);
  LVITEMW first{};
  first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  first.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(FileList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
}

HMENU DropDownMenu(int button) {
  switch (button) {
    case ID_TB_ACTIONS:
      return ActionsMenu;
    case ID_TB_SETTINGS:
      return SettingsMenu;
    case ID_TB_HELP:
      return HelpMenu;
    default:
      return nullptr;
  }
}

void OnNotify(const NMHDR& header, LPARAM lParam) {
  if (header.code == TTN_GETDISPINFOW && header.idFrom >= ID_TB_RESTORE &&
      header.idFrom <= ID_TB_HELP) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    // The text goes into the notification's own buffer (80 units, more than the longest tooltip).
    const std::wstring text =
        SetToolTipText(static_cast<int>(header.idFrom)).substr(0, std::size(info->szText) - 1);
    std::wmemcpy(info->szText, text.c_str(), text.size() + 1);
    info->lpszText = info->szText;
    return;
  }
  // A popup menu's choice arrives later as its own WM_COMMAND; none is offered while a command
  // runs.
  if (header.idFrom == IDC_TOOLBAR && header.code == static_cast<UINT>(TBN_DROPDOWN) &&
      !CommandRunning) {
    const auto* toolbar = reinterpret_cast<const NMTOOLBARW*>(lParam);
    HMENU menu = DropDownMenu(toolbar->iItem);
    if (!menu) return;
    RECT r{};
    SendMessageW(header.hwndFrom, TB_GETRECT, toolbar->iItem, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(header.hwndFrom, nullptr, reinterpret_cast<POINT*>(&r), 2);
    TrackPopupMenu(menu, 0, r.left, r.bottom, 0, MainWindow, nullptr);
    return;
  }
  if (header.idFrom == IDC_FILELIST && header.code == static_cast<UINT>(LVN_GETDISPINFOW)) {
    AnswerDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
    return;
  }
  if (header.idFrom == IDC_FILELIST && header.code == static_cast<UINT>(NM_DBLCLK)) {
    RunAlone([] { ViewSelectedFile(MainWindowCommands()); });
    return;
  }
  if (header.idFrom == IDC_FILELIST && header.code == static_cast<UINT>(LVN_COLUMNCLICK)) {
    RunAlone([lParam] { SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem); });
  }
}

// Where the list's menu opens when the keyboard asked for it (the Apps key, Shift+F10: the
// position is (-1, -1)): under the start of the focused row, or of the first selected one, scrolled
// into view; without such a row, at the top-left corner of the list's rows.
POINT KeyboardMenuPoint() {
  int row = static_cast<int>(
      SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (row < 0 || !(SendMessageW(FileList, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)) {
    row = GetSelectedRow() - 1;
  }
  POINT at{0, 0};
  RECT r{};
  if (row >= 0) {
    SendMessageW(FileList, LVM_ENSUREVISIBLE, row, FALSE);
    r.left = LVIR_LABEL;
    SendMessageW(FileList, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    at = {r.left, r.bottom};
  } else {
    HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
    if (header && GetWindowRect(header, &r)) at.y = r.bottom - r.top;
  }
  ClientToScreen(FileList, &at);
  return at;
}

void OnContextMenu(HWND target, LPARAM lParam) {
  if (target != FileList || CommandRunning) return;
  HMENU menu = Settings.ViewDeleted == 1 ? DeletedListMenu : ListMenu;
  POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (at.x == -1 && at.y == -1) at = KeyboardMenuPoint();
  TrackPopupMenu(menu, 0, at.x, at.y, 0, MainWindow, nullptr);
}

void OnSize(WPARAM wParam, LPARAM lParam) {
  const int width = LOWORD(lParam);
  const int room = ScaledForWindow(kToolbarRoom);
  const int height = std::max(0, static_cast<int>(HIWORD(lParam)) - room);
  SetWindowPos(FileList, nullptr, 0, room, width, height, SWP_NOZORDER);
  SendMessageW(Toolbar, WM_SIZE, wParam, lParam);
}

// LR_SHARED: the system keeps the icons; they are never destroyed by hand.
void SetWindowIcons(HWND window) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const auto& [kind, size] :
       {std::pair{ICON_BIG, kBigIcon}, std::pair{ICON_SMALL, kSmallIcon}}) {
    const int pixels = ScaledForWindow(size);
    SendMessageW(window, WM_SETICON, kind,
                 reinterpret_cast<LPARAM>(
                     LoadImageW(instance, L"LOGO", IMAGE_ICON, pixels, pixels, LR_SHARED)));
  }
}

// The window moved to a monitor of another DPI (or that monitor's DPI changed): it takes the
// rectangle the system suggests for the new DPI, and everything in it is made again at that DPI.
// While the initialisation has not built the toolbar yet, it builds everything at the new DPI.
void OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  const int former = MainWindowDpi();
  SetMainWindowDpi(HIWORD(wParam));
  if (Toolbar) {
    RescaleColumnWidths(former);
    CreateHeaderImages();
    CreateImageList();
    CreateToolbar();
    SetMenus();
    RemakeControlFonts();
    SetWindowIcons(window);
  }
  const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
  SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The toolbar room has changed even where the client size has not.
  RECT client{};
  GetClientRect(window, &client);
  OnSize(SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// Logoff or shutdown asks first: a running command stops at its next safe point (as Cancel
// stops it, so nothing it wrote is left half done) and the settings are saved now, while the
// session may still take its time; the answer is always yes.
void OnQueryEndSession(HWND window) {
  StopLongCommandsForSessionEnd();
  GetColumnWidths();
  SaveSettings(window);
}

// The session really ends once this returns, and the process may be ended at any point after it:
// nothing is started that could be cut off half way. The settings were saved at the question.
// When the session goes on after all, commands run again.
void OnEndSession(bool ending) {
  if (!ending) SessionEndCancelled();
}

void OnDestroy(HWND window) {
  KillTimer(window, kDatabaseWatchTimer);
  StopDatabaseWatch();
  GetColumnWidths();
  SaveSettings(window);
  ImageList_Destroy(ToolbarImageList);
  ToolbarImageList = nullptr;
}

// After the child windows are gone: what only lived for them.
void OnNcDestroy() {
  MenuOpen = false;
  DestroyListViewImages();
  ReleaseAcceleratorTable();
  Toolbar = nullptr;
  FileList = nullptr;
  MainWindow = nullptr;
}

}  // namespace

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      break;
    case WM_COMMAND:
      RunAlone([wParam] { OnCommand(LOWORD(wParam)); });
      break;
    case WM_NOTIFY:
      OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lParam);
      break;
    case WM_CONTEXTMENU:
      OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
      break;
    case WM_SIZE:
      OnSize(wParam, lParam);
      break;
    case WM_DPICHANGED:
      OnDpiChanged(window, wParam, lParam);
      break;
    case WM_TIMER:
      if (wParam == kDatabaseWatchTimer) OnDatabaseWatchTimer(window);
      break;
    case WM_ENTERMENULOOP:
      MenuOpen = true;
      break;
    case WM_EXITMENULOOP:
      MenuOpen = false;
      break;
    case WM_DROPFILES:
      if (CommandRunning) {
        DragFinish(reinterpret_cast<HDROP>(wParam));
      } else {
        RunAlone([wParam] {
          if (VaultIsReadOnly()) {
            DragFinish(reinterpret_cast<HDROP>(wParam));
            ShowMessageBox(kReadOnlyVaultRefusal, kProgramTitle, kRefusalFlags);
          } else {
            AddDroppedItems(MainWindowCommands(),
                            TakeDroppedNames(reinterpret_cast<HDROP>(wParam)));
          }
        });
      }
      break;
    // The dialog manager turns a system close into IDCANCEL, which is no command here: the
    // system close destroys the window instead, unless a command is still running in it.
    case WM_CLOSE:
      if (!CommandRunning) DestroyWindow(window);
      break;
    case WM_QUERYENDSESSION:
      OnQueryEndSession(window);
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ENDSESSION:
      OnEndSession(wParam != FALSE);
      break;
    case WM_DESTROY:
      OnDestroy(window);
      break;
    case WM_NCDESTROY:
      OnNcDestroy();
      break;
    default:
      break;
  }
  return FALSE;
}

HWND OpenMainWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  // The window's DPI is known once it exists; until then, the screen's.
  SetMainWindowDpi(0);
  const int screenDpi = DpiOfWindow(nullptr);
  MainWindow =
      CreateWindowExW(0, WC_DIALOG, kProgramTitle, WS_OVERLAPPEDWINDOW, 300, 300,
                      ScaledToDpi(kCreatedSize.cx, screenDpi),
                      ScaledToDpi(kCreatedSize.cy, screenDpi), nullptr, nullptr, instance, nullptr);
  WindowMade = MainWindow != nullptr;
  if (!MainWindow) return nullptr;
  SetMainWindowDpi(DpiOfWindow(MainWindow));
  SetWindowIcons(MainWindow);
  DragAcceptFiles(MainWindow, TRUE);
  CreateContextMenus();
  CreateMenuBar();
  CreateListView();

  HWND window = MainWindow;
  SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(MainWindowProc));
  SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(FileList), 0);
  if (!IsWindow(window)) {
    SayStartUpSaying(nullptr);
    return nullptr;
  }
  RECT client{};
  GetClientRect(window, &client);
  SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  ShowWindow(window, SW_SHOW);
  if (VaultIsReadOnly()) ShowMessageBox(ReadOnlyVaultText(), kProgramTitle, kRefusalFlags);
  if (CommandLineRefused) ShowMessageBox(kReadOnlyVaultRefusal, kProgramTitle, kRefusalFlags);
  if (StartUpListLoad != IoError::None) {
    ShowMessageBox(ListLoadFailureText(StartUpListLoad), kProgramTitle, kRefusalFlags);
  }
  SayStartUpSaying(window);
  return IsWindow(window) ? window : nullptr;
}

bool PreTranslateMainWindowMessage(MSG& msg) {
  if (!IsWindow(MainWindow)) return false;
  if (AcceleratorTable && TranslateAcceleratorW(MainWindow, AcceleratorTable, &msg)) return true;
  return IsDialogMessageW(MainWindow, &msg) != FALSE;
}

// An empty queue waits for the next message instead of polling; MWMO_INPUTAVAILABLE also wakes it
// for input that arrived before the wait began.
void RunMessageLoop() {
  while (IsWindow(MainWindow)) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (!PreTranslateMainWindowMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

unsigned long CreateMainWindow() {
  if (OpenMainWindow()) {
    RunMessageLoop();
  } else if (!WindowMade) {
    const DWORD error = GetLastError();
    return error ? error : ERROR_INVALID_HANDLE;
  }
  return 0;
}

void SayAtStartUp(std::function<void(HWND shownWindow)> say) { StartUpSaying = std::move(say); }

void DisabledMainWindow::Disable() {
  if (disabled_ || !MainWindow || !IsWindowEnabled(MainWindow)) return;
  EnableWindow(MainWindow, FALSE);
  disabled_ = MainWindow;
}

void DisabledMainWindow::Enable() {
  if (disabled_ && IsWindow(disabled_)) EnableWindow(disabled_, TRUE);
  disabled_ = nullptr;
}
