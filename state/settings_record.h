// The option record that the settings file holds, one field per key, and how a save treats the
// File ID counter. Portable (no windows.h): the commands read the record they are given.
#pragma once

#include <cstddef>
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
  std::wstring AddFolder;  // where the last Add chose its files (empty: none yet)
};

// How a save treats a MaxFileID that another running copy wrote to the file.
enum class MaxFileIdRule {
  NeverLower,  // the larger of this copy's and the file's is written (and kept in memory)
  AsInMemory,  // this copy's is written: Delete All Files starts File IDs again
};
