#include "state/file_existence.h"

#include <windows.h>

namespace {

bool HasWildcard(const std::wstring& path) {
  return path.find_first_of(L"?*") != std::wstring::npos;
}

}  // namespace

bool FileExists(const std::wstring& path) {
  if (path.empty() || HasWildcard(path) || path.back() == L':') return false;
  // A name with no wildcard and no trailing separator names one entry, which its attributes
  // describe as a directory search would, without opening the folder (a storing of thousands of
  // files asks this once per file).
  if (path.back() == L'\\' || path.back() == L'/') return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  constexpr DWORD kVolumeLabel = 0x08;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | kVolumeLabel)) == 0;
}

bool FolderExists(const std::wstring& path) {
  if (path.empty() || HasWildcard(path)) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
