// Every control and command ID of the main window, in one table. Menus, toolbar, accelerators
// and the dispatcher are built from these names; the numbers are fixed and stored nowhere else.
#pragma once

enum ControlId : int {
  IDC_FILELIST = 500,
  IDC_TOOLBAR = 501,
  IDC_INPUT_EDIT = 101,
  IDC_INPUT_PROMPT = 102,
  IDC_REPORT_TEXT = 103,  // the text field of a report too tall for a message box
  IDC_DOWNLOAD_LABEL = 7000,
  IDC_DOWNLOAD_PROGRESS = 7001,
};

enum CommandId : int {
  ID_TB_RESTORE = 502,
  ID_TB_ADD = 503,
  ID_TB_BACKUP = 504,
  ID_TB_DELETE_ON_RESTORE = 505,
  ID_TB_DELETE = 506,
  ID_TB_UNDELETE = 507,
  ID_TB_VIEW_DELETED = 508,
  ID_TB_DELETE_ORIGINAL = 510,
  ID_TB_RECYCLE = 511,
  ID_TB_SILENT = 512,
  ID_TB_SEARCH = 513,
  ID_TB_ACTIONS = 514,
  ID_TB_SETTINGS = 515,
  ID_TB_DELETE_ALL = 516,
  ID_TB_HELP = 517,
  ID_REFRESH_LIST = 519,
  ID_MENU_PERFORM_SEARCH = 520,
  ID_MENU_DELETE_SELECTED = 521,
  ID_MENU_SELECT_FONT = 522,
  ID_MENU_COMPACT_DATABASE = 523,
  ID_MENU_RESTORE_SELECTED = 524,
  ID_MENU_UNDELETE_SELECTED = 525,
  ID_MENU_DELETE_ALL_FILES = 526,
  ID_MENU_DELETE_BACKUP_FILES = 527,
  ID_MENU_BACK_UP_DATABASE = 528,
  ID_MENU_ONLINE_UPDATE = 529,
  ID_MENU_OPEN_RECYCLE_BIN = 530,
  ID_MENU_OPEN_DATA_FOLDER = 531,
  ID_MENU_CREATE_BACKUP = 532,
  ID_MENU_OPEN_FOLDER = 533,
  ID_MENU_UNCHECK_ALL = 534,
  ID_MENU_CHECK_ALL = 535,
  ID_MENU_DATABASE_SUMMARY = 536,
  ID_MENU_DISPLAY_HEADERS = 537,
  ID_MENU_MINIMAL_TOOLBAR = 538,
  ID_MENU_EDIT_DESCRIPTION = 539,
  ID_MENU_INCLUDE_CONTENT = 540,
  ID_MENU_REQUIRE_CONFIRMATION = 541,
  ID_MENU_VIEW_DELETED = 542,
  ID_MENU_DELETE_ORIGINAL = 543,
  ID_MENU_DELETE_ON_RESTORE = 544,
  ID_MENU_USE_RECYCLE_BIN = 545,
  ID_MENU_AUTO_OVERWRITE = 546,
  ID_MENU_BACKUP_ON_STORAGE = 547,
  ID_MENU_SILENT_MODE = 548,
  ID_AUTOSIZE_COLUMNS = 549,
  ID_MENU_VERIFY_DATABASE = 550,
  ID_MENU_REPAIR_DATABASE = 551,
  // Commands of their own beyond the fixed numbers.
  ID_VIEW_SELECTED = 560,  // Enter, the menu bar's "View Selected File": as a double click
};

// The program's version text and window title.
inline constexpr wchar_t kProgramVersion[] = L"1.09";
inline constexpr wchar_t kProgramTitle[] = L"Quillbay   v1.09";
