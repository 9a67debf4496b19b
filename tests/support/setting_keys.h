// Test support: the 25 keys of the settings file in the order the program writes them, written
// down independently of the program's own table so that tests can check the file against it.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::wstring>& SettingKeysInOrder() {
  static const std::vector<std::wstring> keys = {
      L"Left",
      L"Top",
      L"Width",
      L"Height",
      L"FontName",
      L"FileType_EXE",
      L"FileType_TXT",
      L"SearchTerm",
      L"LastDescription",
      L"ColumnWidths",
      L"FontSize",
      L"FontAttr",
      L"EnableBackup",
      L"DeleteOnRestore",
      L"DeleteOriginal",
      L"UseRecycleBin",
      L"Silent",
      L"MaxFileID",
      L"ViewDeleted",
      L"ShowNuclear",
      L"AutoOverWrite",
      L"MiniMode",
      L"IncludeContent",
      L"ConfirmationRequired",
      L"AddFolder",
  };
  return keys;
}
