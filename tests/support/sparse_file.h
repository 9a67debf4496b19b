// Whether a file takes less room on its disk than half its length, that is, whether the file
// system left holes where nothing was written. Windows code; under Wine the room is the blocks
// the Unix file system gave the file.
#pragma once

#include <windows.h>

#include <string>

inline bool IsSparseFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_STANDARD_INFO info{};
  const bool known = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
  CloseHandle(file);
  return known && info.AllocationSize.QuadPart < info.EndOfFile.QuadPart / 2;
}
