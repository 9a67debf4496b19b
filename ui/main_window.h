// The main window: a dialog-style top-level window holding the toolbar and the file list, its
// initialisation, the message loop and the one place where messages become operations. One user
// action runs at a time: whatever reaches the window while a command waits in one of its dialogs
// is dropped.
#pragma once

#include <windows.h>

extern HWND MainWindow;

// Creates the window, runs its initialisation and the message loop until the window is
// destroyed, then returns.
void CreateMainWindow();

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs fn with the hourglass cursor shown, then SetCursor(NULL).
template <typename Fn>
void WithWaitCursor(Fn&& fn) {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  fn();
  SetCursor(nullptr);
}

// The two halves of CreateMainWindow, for tests that drive the window themselves: OpenMainWindow
// runs steps 1 to 5 (create hidden, icons, drop target, menus and list, WM_INITDIALOG, WM_SIZE,
// show) and returns the window, or null when the initialisation already ended it; RunMessageLoop
// runs the loop until MainWindow no longer exists, sleeping while the queue is empty.
HWND OpenMainWindow();
void RunMessageLoop();

// Offers msg to the accelerator table and IsDialogMessageW; true when one of them took it.
bool PreTranslateMainWindowMessage(MSG& msg);
