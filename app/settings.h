// The process-wide option record and the settings file beside the executable (section "All").
// Loading and saving walk one table of keys in file order; other modules read and change the
// fields and never touch the file themselves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr size_t kSettingTextMax = 259;  // texts live in buffers of 260 UTF-16 units

struct SettingsRecord {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::wstring FontName, FileType_EXE, FileType_TXT, SearchTerm, LastDescription, ColumnWidths;
  int32_t FontSize = 0, FontAttr = 0;
  int32_t EnableBackup = 0, DeleteOnRestore = 0, DeleteOriginal = 0, UseRecycleBin = 0;
  int32_t Silent = 0, MaxFileID = 0, ViewDeleted = 0, ShowNuclear = 0, AutoOverWrite = 0;
  int32_t MiniMode = 0, IncludeContent = 0, ConfirmationRequired = 0;
};

extern SettingsRecord Settings;

// The settings file: the running executable's folder + its name without extension + ".ini".
std::wstring SettingsFile();

// Fills every field from the settings file (defaults for missing keys; an empty value reads as
// 0 or empty text, not as the default), by the reading rules beside the key table: flags are 0
// or 1, numbers within ranges that cannot overflow. When window is not null it is moved to
// (Left, Top) right after Top is read and sized to Width x Height right after Height is read, and
// then moved onto the nearest monitor's work area when it lies on none.
void LoadSettings(HWND window);

// Makes the file hold every key. Left, Top, Width and Height are written from window's outer
// rectangle, and only when window is not null and neither minimised nor maximised. Only the keys
// whose text differs from what this program last wrote are written, as long as nobody else has
// changed the file since; otherwise every key is. Failures are not reported.
void SaveSettings(HWND window);

// Reading a number the way the settings file does: leading blanks skipped, the leading decimal
// number taken ("250abc" -> 250), 0 when there is none ("abc", "").
int32_t LeadingNumber(const std::wstring& text);

// Writing a number the way the settings file does: " 900", " 0", "-5".
std::wstring SettingNumberText(int32_t value);

// MaxFileID := one above both MaxFileID and highestInDatabase, saved with the settings (with the
// main window's geometry rule) before anything is appended; returns it. Returns 0 and changes
// nothing when that would pass 2,147,483,647. This is the record engine's File ID issuer.
int32_t IssueNextFileId(int32_t highestInDatabase);
