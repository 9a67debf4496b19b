// The main window: a dialog-style top-level window holding the toolbar and the file list, its
// initialisation, the message loop and the one place where messages become operations. One user
// action runs at a time: whatever reaches the window while a command waits in one of its dialogs
// is dropped.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

extern HWND MainWindow;

// The help page that F1 and the Help button open: quillbay.htm in the program's folder when it is
// there (the release zip ships it), which works offline; otherwise the online page.
inline constexpr wchar_t kHelpPageName[] = L"quillbay.htm";
std::wstring HelpPageToOpen();

// Creates the window, runs its initialisation and the message loop until the window is
// destroyed, then returns 0. When the window cannot be created at all (no display, no desktop),
// nothing runs and the result is the Win32 error of CreateWindowExW (never 0).
unsigned long CreateMainWindow();

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The two halves of CreateMainWindow, for tests that drive the window themselves: OpenMainWindow
// runs steps 1 to 5 (create hidden, icons, drop target, menus and list, WM_INITDIALOG, WM_SIZE,
// show) and returns the window, or null when the initialisation already ended it; RunMessageLoop
// runs the loop until MainWindow no longer exists, sleeping while the queue is empty.
HWND OpenMainWindow();
void RunMessageLoop();

// What start-up has to say once the window is shown, set before CreateMainWindow: say runs once,
// as a command does (no other command can start meanwhile), with the shown window, or with
// nullptr when the run ends before its window is ever shown (Silent with a command line).
void SayAtStartUp(std::function<void(HWND shownWindow)> say);

// Keeps the main window from taking clicks, keys and drops while a command's Input Box or progress
// window is up, so that no other command can start. Disable disables the main window when it is
// enabled; Enable enables it again, and is called before the box or window goes, so that the main
// window, not another program's, becomes active when it is destroyed. Enabled again at the end.
class DisabledMainWindow {
 public:
  DisabledMainWindow() = default;
  ~DisabledMainWindow() { Enable(); }
  DisabledMainWindow(const DisabledMainWindow&) = delete;
  DisabledMainWindow& operator=(const DisabledMainWindow&) = delete;

  void Disable();
  void Enable();

 private:
  HWND disabled_ = nullptr;
};

// Offers msg to the accelerator table and IsDialogMessageW; true when one of them took it.
bool PreTranslateMainWindowMessage(MSG& msg);
