// How the program talks to the user: task-modal message boxes placed over the main window by a
// CBT hook, the one-line Input Box built in memory, the font dialog's hook and the caption with
// its counters.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Message box flag sets used throughout the program.
constexpr UINT kRefusalFlags = MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL;     // 0x2030
constexpr UINT kConfirmFlags = MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL;  // 0x2021
constexpr UINT kReportFlags = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL;      // 0x2040

extern HHOOK HookHandle;

// Installs procedure as this thread's WH_CBT hook into HookHandle / removes the hook HookHandle
// holds (harmless when a hook procedure has removed itself already).
void InstallCbtHook(HOOKPROC procedure);
void RemoveCbtHook();

// MessageBoxW with no owner window, its top-left corner at CenterOver(200, 200). Returns the
// MessageBoxW result (IDOK, IDCANCEL, ...).
int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);

// The lines of a failure report, one per line: at most max of them, then "... and n more", so
// that a report of thousands still fits on the screen.
std::wstring ReportLines(const std::vector<std::wstring>& lines, size_t max);

// Why a common dialog (GetOpenFileNameW, GetSaveFileNameW) returned FALSE with a non-zero
// CommDlgExtendedError code: "the Save As dialog failed with error 0x3003".
std::wstring DialogFailureText(const std::wstring& dialog, DWORD code);

// Asks "Are you sure?" under caption with kConfirmFlags; true only for IDOK.
bool Confirm(const std::wstring& caption);

// Top-left corner of a width x height box centred over the main window (halves to even).
POINT CenterOver(int width, int height);

LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FontDialogHookProc(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InputBoxHookProc(int code, WPARAM wParam, LPARAM lParam);

// The Input Box: a 200 x 100 window with one edit field, OK and Cancel; returns the typed text
// (at most 255 characters) or the empty text for Cancel. Installs and removes InputBoxHookProc.
std::wstring ShowInputBox(const std::wstring& prompt, const std::wstring& title,
                          const std::wstring& defaultText, int x, int y);

// The Input Box at the main window's top-left corner + 100 in each direction.
std::wstring ShowInputBoxOverMainWindow(const std::wstring& title, const std::wstring& defaultText);

// "Quillbay   v1.09", followed for non-zero counters by six blanks, " current /", " total".
void DialogSetCaption(int current, int total);
