#include "ui/toolbar_menus.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "state/settings.h"
#include "ui/command_ids.h"
#include "ui/dpi_scaling.h"
#include "ui/main_window.h"

HWND Toolbar = nullptr;
HIMAGELIST ToolbarImageList = nullptr;
HMENU ListMenu = nullptr;
HMENU DeletedListMenu = nullptr;
HMENU SettingsMenu = nullptr;
HMENU ActionsMenu = nullptr;
HMENU HelpMenu = nullptr;
HACCEL AcceleratorTable = nullptr;

namespace {

// ---- image list --------------------------------------------------------------------------------

// Image indexes of ToolbarImageList; kToolbarIcons lists the resources in the same order.
enum ToolbarImage : int {
  kImageBackup,
  kImageFont,
  kImageDelete,
  kImageSettings,
  kImageHelp,
  kImageSave,
  kImageAdd,
  kImageDeleteOriginal,
  kImageDeleteOnRestore,
  kImageRecycle,
  kImageSilent,
  kImageUndelete,
  kImageViewDeleted,
  kImageBomb,
  kImageSearch,
  kImageActions,
  // Must stay last: its value is the number of images above it, 16.
  kImageCount,
};

constexpr const wchar_t* kToolbarIcons[] = {
    L"xbackup",      L"xfont",           L"xdelete",
    L"xsettings",    L"xhelp",           L"xsave",
    L"xadd",         L"xdeleteoriginal", L"xdeleteonrestore",
    L"xrecycle",     L"xsilent",         L"xundelete",
    L"xviewdeleted", L"xbomb",           L"xsearch",
    L"xactions",
};
// Compares the counts only; two names swapped in kToolbarIcons would still compile and put the
// wrong pictures on the buttons.
static_assert(std::size(kToolbarIcons) == kImageCount, "one icon per image index");

// ---- toolbar -----------------------------------------------------------------------------------

// Which toolbar forms carry a row. kNuclear rows are in the full form only while ShowNuclear is
// not 0.
enum ToolbarForms : unsigned {
  kFull = 1,
  kMinimal = 2,
  // Tested before kFull in RowInForm, so a row with kFull | kNuclear would still be hidden while
  // ShowNuclear is 0.
  kNuclear = 4,
};

struct ToolbarRow {
  unsigned forms;
  const wchar_t* caption;  // nullptr: a separator
  int image;
  // 0 in separators; otherwise the button's ID, by which SetMenus and SetToolTipText find it
  // again.
  int command;
  BYTE style;
  // Must not be nullptr in a row with a caption, since SetToolTipText makes a std::wstring of it;
  // L"" means no tooltip.
  const wchar_t* tooltip;
};

constexpr int kSeparatorWidthAt96 = 19;
// The icons' size at 96 DPI; the icon files also hold them drawn at 150% and 200%.
constexpr int kToolbarIconAt96 = 24;

// Rows stand in left-to-right order. The minimal form takes 9 of the 18 rows; the full form takes
// 16, or all 18 with the kNuclear ones.
constexpr ToolbarRow kToolbarRows[] = {
    {kFull | kMinimal, L"Add", kImageAdd, ID_TB_ADD, BTNS_BUTTON,
     L"Select File From Disk and Add to Database"},
    {kFull | kMinimal, L"Restore", kImageSave, ID_TB_RESTORE, BTNS_BUTTON,
     L"Restore Checked File(s) to Disk"},
    {kFull | kMinimal, L"Delete", kImageDelete, ID_TB_DELETE, BTNS_BUTTON,
     L"Delete Checked File(s) from Database"},
    {kFull | kMinimal, L"UnDelete", kImageUndelete, ID_TB_UNDELETE, BTNS_BUTTON,
     L"UnDelete Checked Files(s)"},
    {kNuclear, nullptr, 0, 0, BTNS_SEP, L""},
    {kNuclear, L"Delete All", kImageBomb, ID_TB_DELETE_ALL, BTNS_BUTTON,
     L"Delete Database and Backup Files"},
    {kFull, nullptr, 0, 0, BTNS_SEP, L""},
    {kFull, L"ViewX", kImageViewDeleted, ID_TB_VIEW_DELETED, BTNS_CHECK,
     L"View Database Files That Have Vorne Deleted"},
    {kFull, L" StoreX ", kImageDeleteOriginal, ID_TB_DELETE_ORIGINAL, BTNS_CHECK,
     L"After Storage, Delete Original Disk File"},
    {kFull, L"ReStoreX", kImageDeleteOnRestore, ID_TB_DELETE_ON_RESTORE, BTNS_CHECK,
     L"After Restore, Delete Torvel Backup File"},
    {kFull, L"Recycle", kImageRecycle, ID_TB_RECYCLE, BTNS_CHECK,
     L"Use Recycle Bin When Deleting Files"},
    {kFull, L"Backup", kImageBackup, ID_TB_BACKUP, BTNS_CHECK,
     L"Before Storage, Create Backup Copy"},
    {kFull, L"Silent", kImageSilent, ID_TB_SILENT, BTNS_CHECK,
     L"Do Not Open Quillbay With Command Line Files"},
    {kFull | kMinimal, nullptr, 0, 0, BTNS_SEP, L""},
    {kFull | kMinimal, L"Search", kImageSearch, ID_TB_SEARCH, BTNS_BUTTON, L""},
    {kFull | kMinimal, L"Actions", kImageActions, ID_TB_ACTIONS, BTNS_DROPDOWN, L""},
    {kFull | kMinimal, L"Settings", kImageSettings, ID_TB_SETTINGS, BTNS_DROPDOWN, L""},
    {kFull | kMinimal, L"Help", kImageHelp, ID_TB_HELP, BTNS_DROPDOWN, L"Online Help"},
};

// The minimal form wins over nuclear: "Delete All" has forms 4, and 4 & kMinimal is 0, so it is
// left out there even when nuclear is true.
bool RowInForm(const ToolbarRow& row, bool minimal, bool nuclear) {
  if (minimal) return (row.forms & kMinimal) != 0;
  if (row.forms & kNuclear) return nuclear;
  return (row.forms & kFull) != 0;
}

void AddToolbarButton(const ToolbarRow& row) {
  TBBUTTON button{};
  if (row.caption == nullptr) {
    button.iBitmap = ScaledForWindow(kSeparatorWidthAt96);
    button.fsStyle = BTNS_SEP;
  } else {
    // TB_ADDSTRINGW takes a list of texts ended by an empty one.
    std::wstring pool = row.caption;
    pool.push_back(L'\0');
    button.iBitmap = row.image;
    button.idCommand = row.command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = static_cast<BYTE>(row.style | BTNS_AUTOSIZE);
    button.iString =
        SendMessageW(Toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(pool.c_str()));
  }
  SendMessageW(Toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  SendMessageW(Toolbar, TB_AUTOSIZE, 0, 0);
}

// The check buttons, in the order SetMenus posts their states.
struct FlagRow {
  int command;
  // A pointer to member: the row names the field, not a value, so SetMenus reads the current
  // setting on each run.
  int32_t SettingsRecord::*flag;
};

constexpr FlagRow kCheckButtons[] = {
    {ID_TB_BACKUP, &SettingsRecord::EnableBackup},
    {ID_TB_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal},
    {ID_TB_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore},
    {ID_TB_RECYCLE, &SettingsRecord::UseRecycleBin},
    {ID_TB_VIEW_DELETED, &SettingsRecord::ViewDeleted},
    {ID_TB_SILENT, &SettingsRecord::Silent},
};

// The checked items of SettingsMenu, in the order SetMenus sets them.
constexpr FlagRow kSettingsChecks[] = {
    {ID_MENU_VIEW_DELETED, &SettingsRecord::ViewDeleted},
    {ID_MENU_DELETE_ORIGINAL, &SettingsRecord::DeleteOriginal},
    {ID_MENU_DELETE_ON_RESTORE, &SettingsRecord::DeleteOnRestore},
    {ID_MENU_USE_RECYCLE_BIN, &SettingsRecord::UseRecycleBin},
    {ID_MENU_BACKUP_ON_STORAGE, &SettingsRecord::EnableBackup},
    {ID_MENU_SILENT_MODE, &SettingsRecord::Silent},
    {ID_MENU_MINIMAL_TOOLBAR, &SettingsRecord::MiniMode},
    {ID_MENU_AUTO_OVERWRITE, &SettingsRecord::AutoOverWrite},
    {ID_MENU_INCLUDE_CONTENT, &SettingsRecord::IncludeContent},
    {ID_MENU_REQUIRE_CONFIRMATION, &SettingsRecord::ConfirmationRequired},
};

// ---- popup menus -------------------------------------------------------------------------------

struct MenuRow {
  const wchar_t* caption;  // nullptr: a separator
  int command;
  int keyOf = 0;  // the command whose key the item shows, when not its own (an item that runs the
                  // same action as a keyed command)
};

constexpr MenuRow kSeparator{nullptr, 0};

constexpr MenuRow kListMenuRows[] = {
    {L"Check All", ID_MENU_CHECK_ALL},
    {L"UnCheck All", ID_MENU_UNCHECK_ALL},
    kSeparator,
    {L"Restore", ID_MENU_RESTORE_SELECTED},
    {L"Delete", ID_MENU_DELETE_SELECTED},
    {L"Create Backup", ID_MENU_CREATE_BACKUP},
    {L"Open Folder", ID_MENU_OPEN_FOLDER},
    kSeparator,
    {L"Edit Description", ID_MENU_EDIT_DESCRIPTION},
};

constexpr MenuRow kDeletedListMenuRows[] = {
    {L"Check All", ID_MENU_CHECK_ALL},
    {L"UnCheck All", ID_MENU_UNCHECK_ALL},
    kSeparator,
    {L"UnDelete", ID_MENU_UNDELETE_SELECTED},
    kSeparator,
    {L"Open Folder", ID_MENU_OPEN_FOLDER},
    kSeparator,
    {L"Edit Description", ID_MENU_EDIT_DESCRIPTION},
};

// Each of the ten items here has its row in kSettingsChecks. A new option needs a row in both
// tables, or its check mark never appears.
constexpr MenuRow kSettingsMenuRows[] = {
    {L"View Deleted Files", ID_MENU_VIEW_DELETED},
    {L"Delete Original After Storage", ID_MENU_DELETE_ORIGINAL},
    {L"Delete Database File After Restore", ID_MENU_DELETE_ON_RESTORE},
    {L"Use Recycle Bin", ID_MENU_USE_RECYCLE_BIN},
    {L"Create Backup Copy on Storage", ID_MENU_BACKUP_ON_STORAGE},
    {L"Silent Mode With Command Line Arguments", ID_MENU_SILENT_MODE},
    kSeparator,
    {L"Auto OverWrite on Restore", ID_MENU_AUTO_OVERWRITE},
    {L"Include Text File Content in Searches", ID_MENU_INCLUDE_CONTENT},
    {L"Require Confirmation (Restore/Delete/UnDelete)", ID_MENU_REQUIRE_CONFIRMATION},
    kSeparator,
    {L"Minimal Toolbar", ID_MENU_MINIMAL_TOOLBAR},
};

constexpr MenuRow kActionsMenuRows[] = {
    {L"Select Font", ID_MENU_SELECT_FONT},
    {L"Open Recycle Bin", ID_MENU_OPEN_RECYCLE_BIN},
    {L"Open Data Folder", ID_MENU_OPEN_DATA_FOLDER},
    kSeparator,
    {L"Back Up Database", ID_MENU_BACK_UP_DATABASE},
    {L"Compact Database", ID_MENU_COMPACT_DATABASE},
    {L"Verify Database", ID_MENU_VERIFY_DATABASE},
    {L"Repair Database", ID_MENU_REPAIR_DATABASE},
    kSeparator,
    {L"Delete Backup Files", ID_MENU_DELETE_BACKUP_FILES},
    {L"Delete All Files", ID_MENU_DELETE_ALL_FILES},
    kSeparator,
    {L"Display Database Summary", ID_MENU_DATABASE_SUMMARY, ID_TB_ACTIONS},
    {L"Display Headers", ID_MENU_DISPLAY_HEADERS},
    kSeparator,
    {L"Perform Search", ID_MENU_PERFORM_SEARCH},
    kSeparator,
};

constexpr MenuRow kHelpMenuRows[] = {
    {L"Online Update", ID_MENU_ONLINE_UPDATE},
};

// The menu bar's own menus: the commands of the toolbar's buttons and of the keys, so that every
// command can be reached from the keyboard (Alt or F10, then the arrows).
constexpr MenuRow kFileMenuRows[] = {
    {L"Add File", ID_TB_ADD},
    {L"Restore Checked Files", ID_TB_RESTORE},
    {L"Delete Checked Files", ID_TB_DELETE},
    {L"UnDelete Checked Files", ID_TB_UNDELETE},
    kSeparator,
    {L"View Selected File", ID_VIEW_SELECTED},
    kSeparator,
    {L"Check All", ID_MENU_CHECK_ALL},
    {L"UnCheck All", ID_MENU_UNCHECK_ALL},
    kSeparator,
    {L"Reload List", ID_REFRESH_LIST},
    {L"Fit Columns", ID_AUTOSIZE_COLUMNS},
};

constexpr MenuRow kBarHelpMenuRows[] = {
    {L"Help Page", ID_TB_HELP},
    {L"Online Update", ID_MENU_ONLINE_UPDATE},
};

// ---- accelerators ------------------------------------------------------------------------------

constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;

// The specified keys first, in their order; then the keys of the list's rows.
constexpr ACCEL kAccelerators[] = {
    {FVIRTKEY, VK_F1, ID_TB_HELP},
    {FVIRTKEY, VK_F3, ID_MENU_PERFORM_SEARCH},
    {kCtrl, 'A', ID_REFRESH_LIST},
    {kCtrl, 'B', ID_MENU_OPEN_DATA_FOLDER},
    {kCtrl, 'D', ID_MENU_EDIT_DESCRIPTION},
    {kCtrl, 'F', ID_MENU_PERFORM_SEARCH},
    {kCtrl, 'R', ID_MENU_OPEN_RECYCLE_BIN},
    {kCtrl, 'S', ID_TB_ACTIONS},
    {kCtrl, 'T', ID_MENU_MINIMAL_TOOLBAR},
    {kCtrl, 'W', ID_AUTOSIZE_COLUMNS},
    {kCtrl, 'X', ID_TB_DELETE},
    {FVIRTKEY, VK_RETURN, ID_VIEW_SELECTED},
    {FVIRTKEY, VK_DELETE, ID_MENU_DELETE_SELECTED},
    {FVIRTKEY, VK_F2, ID_MENU_EDIT_DESCRIPTION},
    {FVIRTKEY, VK_F5, ID_REFRESH_LIST},
};

// The first key of the table that runs command, as a menu shows it ("Ctrl+S", "F3", "Del"); empty
// when no key runs it.
std::wstring KeyTextOf(int command) {
  for (const ACCEL& key : kAccelerators) {
    if (key.cmd == command) return KeyName(key);
  }
  return L"";
}

template <size_t N>
HMENU BuildPopupMenu(const MenuRow (&rows)[N]) {
  HMENU menu = CreatePopupMenu();
  for (const MenuRow& row : rows) {
    std::wstring caption = row.caption ? row.caption : L"";
    // The key goes after a tab, which the menu shows right-aligned.
    if (const std::wstring key = KeyTextOf(row.keyOf ? row.keyOf : row.command); !key.empty()) {
      caption += L"\t" + key;
    }
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    item.fState = MFS_ENABLED | MFS_UNCHECKED;
    if (row.caption) {
      item.fType = MFT_STRING;
      item.wID = static_cast<UINT>(row.command);
      item.dwTypeData = caption.data();
      item.cch = static_cast<UINT>(caption.size());
    } else {
      item.fType = MFT_SEPARATOR;
    }
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
  }
  return menu;
}

// The new menu is already complete when the old one is destroyed. Any copy of the old handle is
// invalid after this call.
void ReplaceMenu(HMENU& menu, HMENU built) {
  if (menu) DestroyMenu(menu);
  menu = built;
}

// The menu bar: the File menu, then the toolbar's three drop-down menus (each a menu of its own,
// built from the same rows, since the window destroys its bar and the submenus with it).
HMENU BuildMenuBar() {
  HMENU bar = CreateMenu();
  const std::pair<const wchar_t*, HMENU> menus[] = {
      {L"&File", BuildPopupMenu(kFileMenuRows)},
      {L"&Actions", BuildPopupMenu(kActionsMenuRows)},
      {L"&Settings", BuildPopupMenu(kSettingsMenuRows)},
      {L"&Help", BuildPopupMenu(kBarHelpMenuRows)},
  };
  for (const auto& [title, menu] : menus) {
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), title);
  }
  return bar;
}

}  // namespace

std::wstring KeyName(const ACCEL& key) {
  const std::wstring control = (key.fVirt & FCONTROL) ? L"Ctrl+" : L"";
  if (key.key >= VK_F1 && key.key <= VK_F24) {
    return control + L"F" + std::to_wstring(key.key - VK_F1 + 1);
  }
  if (key.key == VK_RETURN) return control + L"Enter";
  if (key.key == VK_DELETE) return control + L"Del";
  return control + static_cast<wchar_t>(key.key);
}

void CreateImageList() {
  if (ToolbarImageList) ImageList_Destroy(ToolbarImageList);
  const int size = ScaledForWindow(kToolbarIconAt96);
  ToolbarImageList = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 50, 1);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const wchar_t* name : kToolbarIcons) {
    HICON icon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size, size, 0));
    ImageList_ReplaceIcon(ToolbarImageList, -1, icon);
    if (icon) DestroyIcon(icon);
  }
}

void CreateToolbar() {
  // The old toolbar is looked up by its control ID among the children of MainWindow, so MainWindow
  // must exist before this call.
  if (HWND old = GetDlgItem(MainWindow, IDC_TOOLBAR)) DestroyWindow(old);
  Toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                            WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0, 0, 0,
                            MainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TOOLBAR)),
                            GetModuleHandleW(nullptr), nullptr);
  // Must precede the first TB_ADDBUTTONSW: it tells the control which version of TBBUTTON it will
  // receive.
  SendMessageW(Toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // Gives the BTNS_DROPDOWN buttons a separate arrow that reports TBN_DROPDOWN, while a click on
  // the button itself still sends its command.
  SendMessageW(Toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // The toolbar does not own the list; destroying the toolbar leaves ToolbarImageList usable for
  // the next one.
  SendMessageW(Toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(ToolbarImageList));
  const bool minimal = Settings.MiniMode != 0;
  const bool nuclear = Settings.ShowNuclear != 0;
  for (const ToolbarRow& row : kToolbarRows) {
    if (RowInForm(row, minimal, nuclear)) AddToolbarButton(row);
  }
}

// The new SettingsMenu has no check marks until SetMenus runs.
void CreateContextMenus() {
  ReplaceMenu(ListMenu, BuildPopupMenu(kListMenuRows));
  ReplaceMenu(DeletedListMenu, BuildPopupMenu(kDeletedListMenuRows));
  ReplaceMenu(SettingsMenu, BuildPopupMenu(kSettingsMenuRows));
  ReplaceMenu(ActionsMenu, BuildPopupMenu(kActionsMenuRows));
  ReplaceMenu(HelpMenu, BuildPopupMenu(kHelpMenuRows));
}

void CreateMenuBar() {
  HMENU former = GetMenu(MainWindow);
  SetMenu(MainWindow, BuildMenuBar());
  if (former) DestroyMenu(former);
}

void BuildAcceleratorTable() {
  ReleaseAcceleratorTable();
  // CreateAcceleratorTableW takes a non-const pointer, so the constant table is copied first.
  ACCEL entries[std::size(kAccelerators)];
  std::copy(std::begin(kAccelerators), std::end(kAccelerators), entries);
  AcceleratorTable = CreateAcceleratorTableW(entries, static_cast<int>(std::size(entries)));
}

void ReleaseAcceleratorTable() {
  if (AcceleratorTable) DestroyAcceleratorTable(AcceleratorTable);
  // The null makes a second release do nothing and lets BuildAcceleratorTable start by releasing.
  AcceleratorTable = nullptr;
}

void SetMenus() {
  for (const FlagRow& row : kCheckButtons) {
    const LPARAM state =
        Settings.*row.flag != 0 ? TBSTATE_ENABLED | TBSTATE_CHECKED : TBSTATE_ENABLED;
    PostMessageW(Toolbar, TB_SETSTATE, row.command, state);
  }
  // The menu bar's Settings menu shows the same marks (an item is found by command in the bar's
  // submenus).
  HMENU bar = MainWindow ? GetMenu(MainWindow) : nullptr;
  for (const FlagRow& row : kSettingsChecks) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    item.fState = Settings.*row.flag != 0 ? MFS_CHECKED : 0;
    SetMenuItemInfoW(SettingsMenu, static_cast<UINT>(row.command), FALSE, &item);
    if (bar) SetMenuItemInfoW(bar, static_cast<UINT>(row.command), FALSE, &item);
  }
}

// Searches all rows, whatever form the toolbar has now. The caption test keeps an id of 0 from
// matching a separator.
std::wstring SetToolTipText(int id) {
  for (const ToolbarRow& row : kToolbarRows) {
    if (row.caption && row.command == id) return row.tooltip;
  }
  return L"";
}
