// Pictures of the screen for the README, taken by the tests that show a window the way a user
// sees it.
#pragma once

#include <windows.h>

#include <string>

// The screen's pixels under window (its frame included; the desktop window gives the whole
// screen), written to path as a 24-bit BMP file. Returns whether the file was written.
bool CaptureWindowToBmp(HWND window, const std::wstring& path);
