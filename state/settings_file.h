// The process-wide option record and the settings file beside the executable (section "All").
// Loading and saving walk one table of keys in file order; other modules read and change the
// fields and never touch the file themselves. Portable: the file is read and written through the
// platform layer (its profile values, platform/profile_file.h); the window's place is
// state/settings.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "state/file_id_reservation.h"  // ReservedFileIds, which a save writes at least
#include "state/program_folders.h"      // SettingsFile, SettingsTempFile
#include "state/settings_record.h"

extern SettingsRecord Settings;

// How far a load has read the window's place: Left and Top, then Width and Height.
enum class SettingsLoadStep { PositionRead, SizeRead };

// Fills every field from the settings file (defaults for missing keys; an empty value reads as
// 0 or empty text, not as the default), by the reading rules beside the key table: flags are 0
// or 1, numbers within ranges that cannot overflow. placed (when given) is told right after Top is
// read and right after Height is read, so that a window can be moved and sized as the keys come.
// A temporary that a save cut off left is removed first.
void LoadSettingsFile(const std::function<void(SettingsLoadStep)>& placed = nullptr);

// Makes the file hold every key (Left, Top, Width and Height only when geometry is true: the
// caller has set them from the window). The file is written whole: a temporary file beside it
// (SettingsTempFile) gets the file's present bytes and the keys as profile values, is flushed and
// then takes the file's place in one step, so a crash at any moment leaves the old file or the new
// one. While the file holds exactly the bytes this copy wrote last, only the keys whose text
// differs are written; otherwise (another copy or program wrote it, or this copy has not saved
// yet) every key is, and MaxFileID follows rule. Saves of all running copies take turns; underTurn
// (when given) runs inside the turn, once the file's MaxFileID is merged and before the keys are
// written (again when a save is tried again). Returns whether the file now holds the keys; in a
// read-only vault nothing is written (the settings changed in this run last until it ends) and the
// result is false.
bool SaveSettingsFile(bool geometry, MaxFileIdRule rule = MaxFileIdRule::NeverLower,
                      const std::function<void()>& underTurn = nullptr);

// Reading a number the way the settings file does (LeadingNumber, NumberText::Setting): leading
// blanks skipped, the leading decimal number taken and rounded ("250abc" -> 250), 0 when there is
// none ("abc", "").
int32_t SettingNumber(const std::wstring& text);

// Writing a number the way the settings file does: " 900", " 0", "-5".
std::wstring SettingNumberText(int32_t value);
