// The main window's DPI and every pixel size of the window and its dialogs scaled to it: sizes
// are written for 96 DPI and shown at the DPI of the monitor the main window is on.
#pragma once

#include <windows.h>

// The DPI the main window is laid out for: its monitor's when it is made (the screen's while there
// is no main window), then the one each WM_DPICHANGED names.
int MainWindowDpi();
void SetMainWindowDpi(int dpi);

// A size at 96 DPI in pixels of the main window's DPI; and back.
int ScaledForWindow(int pixelsAt96);
int UnscaledForWindow(int pixels);
RECT ScaledForWindow(const RECT& rectAt96);

// GetSystemMetrics at the main window's DPI (GetSystemMetricsForDpi where the system has it).
int SystemMetricForWindow(int index);

// A new font like the system's message font, at the main window's DPI; the caller deletes it.
HFONT CreateMessageFont();
