// The settings file with the main window's place: the window is moved and sized as its keys are
// loaded, and its place saved with them (state/settings_file.h has the keys, the record and the
// file's rules).
#pragma once

#include <windows.h>

#include <functional>

#include "state/settings_file.h"

// LoadSettingsFile; when window is not null it is moved to (Left, Top) right after Top is read and
// sized to Width x Height (sizes at 96 DPI, scaled to the window's DPI) right after Height is
// read, and then moved onto the nearest monitor's work area when it lies on none.
void LoadSettings(HWND window);

// SaveSettingsFile, with Left, Top, Width and Height written from window's outer rectangle (Width
// and Height scaled to 96 DPI), and only when window is not null and neither minimised nor
// maximised.
bool SaveSettings(HWND window, MaxFileIdRule rule = MaxFileIdRule::NeverLower,
                  const std::function<void()>& underTurn = nullptr);
