// The process-wide option record and the settings file beside the executable (section "All").
// Loading and saving walk one table of keys in file order; other modules read and change the
// fields and never touch the file themselves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "state/file_id_reservation.h"  // ReservedFileIds, which a save writes at least
#include "state/program_folders.h"      // SettingsFile, SettingsTempFile
#include "state/settings_record.h"

extern SettingsRecord Settings;

// Fills every field from the settings file (defaults for missing keys; an empty value reads as
// 0 or empty text, not as the default), by the reading rules beside the key table: flags are 0
// or 1, numbers within ranges that cannot overflow. When window is not null it is moved to
// (Left, Top) right after Top is read and sized to Width x Height (sizes at 96 DPI, scaled to the
// window's DPI) right after Height is read, and
// then moved onto the nearest monitor's work area when it lies on none.
void LoadSettings(HWND window);

// Makes the file hold every key. Left, Top, Width and Height are written from window's outer
// rectangle (Width and Height scaled to 96 DPI), and only when window is not null and neither
// minimised nor maximised. The file is written whole: a temporary file beside it (SettingsTempFile)
// gets the file's present bytes and the keys through the profile functions, is flushed and then
// takes the file's place in one step, so a crash at any moment leaves the old file or the new one.
// While the file holds exactly the bytes this copy wrote last, only the keys whose text differs are
// written; otherwise (another copy or program wrote it, or this copy has not saved yet) every key
// is, and MaxFileID follows rule. Saves of all running copies take turns; underTurn (when given)
// runs inside the turn, once the file's MaxFileID is merged and before the keys are written (again
// when a save is tried again). Returns whether the file now holds the keys; in a read-only vault
// nothing is written (the settings changed in this run last until it ends) and the result is false.
bool SaveSettings(HWND window, MaxFileIdRule rule = MaxFileIdRule::NeverLower,
                  const std::function<void()>& underTurn = nullptr);

// Reading a number the way the settings file does (LeadingNumber, NumberText::Setting): leading
// blanks skipped, the leading decimal number taken and rounded ("250abc" -> 250), 0 when there is
// none ("abc", "").
int32_t SettingNumber(const std::wstring& text);

// Writing a number the way the settings file does: " 900", " 0", "-5".
std::wstring SettingNumberText(int32_t value);
