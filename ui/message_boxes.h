// The program's message boxes: task-modal, with no owner window, placed over the main window by a
// CBT hook as they appear.
#pragma once

#include <windows.h>

#include <string>

#include "commands/command_host.h"

// MessageBoxW with no owner window, its top-left corner at CenterOver of a 200 x 200 box (sizes at
// 96 DPI, scaled to the main window's: ui/dpi_scaling.h). Returns the
// MessageBoxW result (IDOK, IDCANCEL, ...). A box with OK alone whose text does not fit the work
// area of the main window's monitor (FitsMessageBox) is the report window instead
// (ui/report_dialog.h), with the same caption and text; it returns IDOK.
int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);

// Whether a message box showing text, wrapped in the message font, fits the work area's height
// with its caption, margins and button.
bool FitsMessageBox(const std::wstring& text);

// Top-left corner of a width x height box centred over the main window (halves to even).
POINT CenterOver(int width, int height);

// The hook that places a message box (see ShowMessageBox); it removes itself on activation.
LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM lParam);
