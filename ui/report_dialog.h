// A report too tall for a message box: a sizeable window with the report's caption, its whole text
// in a read-only field that scrolls, and OK. Built in memory like the Input Box; while it is up the
// main window takes no input.
#pragma once

#include <windows.h>

#include <string>

// The work area of the monitor the main window is on (the primary one without a main window).
RECT MainWindowWorkArea();

// Shows text under caption until OK is pressed (Enter, Esc and the close button alike): centred
// over the main window, as large as the text needs within three quarters of the work area, and
// kept inside the work area. The text wraps at the field's width and scrolls; the window can be
// sized and maximised.
void ShowReportDialog(const std::wstring& text, const std::wstring& caption);
