// Small helpers shared by the Windows and GUI tests: texts, files and folders, and the rows of the
// file list.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/gui_harness.h"
#include "ui/file_list.h"

template <typename Text>
bool Contains(const Text& text, const Text& part) {
  return text.find(part) != Text::npos;
}
inline bool Contains(const std::wstring& text, const wchar_t* part) {
  return Contains(text, std::wstring(part));
}
inline bool Contains(const std::string& text, const char* part) {
  return Contains(text, std::string(part));
}

// The File IDs of rows as ListRows gives them, in row order.
inline std::vector<int32_t> ListedIds(const std::vector<std::vector<std::wstring>>& rows) {
  std::vector<int32_t> ids;
  for (const std::vector<std::wstring>& row : rows)
    ids.push_back(std::stoi(row[kColumnFileID - 1]));
  return ids;
}

// The names of the files (not folders) that match pattern, a path whose last part may hold
// wildcards ("C:\\x\\data\\quillbay_*.bak"), sorted.
inline std::vector<std::wstring> FilesMatching(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a file whole and gives it these attributes (none: as created).
inline void PutFile(const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  if (attributes) SetFileAttributesW(path.c_str(), attributes);
}

inline bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
