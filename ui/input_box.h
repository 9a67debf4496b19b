// The one-line Input Box, built in memory from a dialog template and shaped by a CBT hook as it
// is created. While it is up the main window takes no input.
#pragma once

#include <windows.h>

#include <string>

// The hook that shapes the Input Box's window and controls; it removes itself on activation.
LRESULT CALLBACK InputBoxHookProc(int code, WPARAM wParam, LPARAM lParam);

// The Input Box: a 200 x 100 window with one edit field, OK and Cancel; returns the typed text
// (at most 255 characters) or the empty text for Cancel. Installs and removes InputBoxHookProc.
std::wstring ShowInputBox(const std::wstring& prompt, const std::wstring& title,
                          const std::wstring& defaultText, int x, int y);

// The Input Box at the main window's top-left corner + 100 in each direction.
std::wstring ShowInputBoxOverMainWindow(const std::wstring& title, const std::wstring& defaultText);
