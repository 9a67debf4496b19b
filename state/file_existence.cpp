#include "state/file_existence.h"

#include "platform/file.h"
#include "state/ansi_text.h"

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
  return DiskEntryKindOf(ToUtf8(path)) == DiskEntryKind::File;
}

bool FolderExists(const std::wstring& path) {
  if (path.empty() || HasWildcard(path)) return false;
  return DiskEntryKindOf(ToUtf8(path)) == DiskEntryKind::Folder;
}
