// The toolbar (full and minimal form) with its image list and tooltips, the five popup menus, the
// accelerator table and the check states that show the option flags. All of it is built from the
// data tables in toolbar_menus.cpp; nothing here runs a command (the main window dispatches them).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

extern HWND Toolbar;                 // the toolbar window (IDC_TOOLBAR) while it exists
extern HIMAGELIST ToolbarImageList;  // the sixteen toolbar icons, 24 x 24 at 96 DPI
extern HMENU ListMenu;               // right click on the list while ViewDeleted is 0
extern HMENU DeletedListMenu;        // right click on the list while ViewDeleted is 1
extern HMENU SettingsMenu;           // arrow of "Settings"
extern HMENU ActionsMenu;            // arrow of "Actions"
extern HMENU HelpMenu;               // arrow of "Help"
extern HACCEL AcceleratorTable;      // the keys, offered every message by the loop

// Builds ToolbarImageList from the icon group resources, in image index order, at the size that
// matches the main window's DPI (destroying any built before).
void CreateImageList();

// Destroys the toolbar window (ID 501) if there is one and builds it in the form MiniMode asks
// for; ShowNuclear is read now. New buttons are enabled and unpressed: run SetMenus afterwards.
void CreateToolbar();

// Builds the five popup menus (destroying any built before). They live until the next call.
void CreateContextMenus();

// Gives the main window its menu bar (File, Actions, Settings, Help), through which Alt and F10
// reach every command by key; the window destroys it with itself.
void CreateMenuBar();

// A key as menus and the help show it: "F1", "Ctrl+A", "Enter", "Del".
std::wstring KeyName(const ACCEL& key);

// Builds AcceleratorTable (destroying any built before).
void BuildAcceleratorTable();
void ReleaseAcceleratorTable();

// Posts TB_SETSTATE for the six check buttons (no effect in the minimal toolbar) and sets the
// check marks of SettingsMenu, all from the option flags.
void SetMenus();

// The tooltip of a toolbar command ID; empty for IDs without one (no tooltip is shown).
std::wstring SetToolTipText(int id);
