#include "commands/disk_files.h"

#include <shellapi.h>

#include <vector>

#include "app/ansi_text.h"
#include "app/settings.h"
#include "database/record_engine.h"
#include "platform/win32/scoped_handles.h"
#include "platform/win32/win32_error.h"

namespace {

bool HasWildcard(const std::wstring& path) {
  return path.find_first_of(L"?*") != std::wstring::npos;
}

std::wstring FullPathOf(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return path;
  full.resize(written);
  return full;
}

// Only the attributes are asked for and every kind of sharing is allowed, so this works while
// another handle holds the file without sharing.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& identity) {
  ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid() && GetFileInformationByHandle(file.Get(), &identity);
}

IoError LastWin32Error() { return IoErrorOfWin32(GetLastError()); }

// An existing file is replaced in one step, so that a write failing part way (a full disk) leaves
// it as it was: the content goes to a temporary file beside it (same folder, same volume), which
// the record engine flushes, and which then takes the file's name in one rename. The rename keeps
// the hidden and system marks the file had. A read-only file, or one that another program holds
// open, is refused before anything is written, as an in-place write would be.
IoError ReplaceWithContent(const std::wstring& path, DWORD attributes, const ContentWriter& write) {
  if (attributes & FILE_ATTRIBUTE_READONLY) return IoError::AccessDenied;
  {
    ScopedHandle probe(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.IsValid()) return LastWin32Error();
  }
  const std::wstring full = FullPathOf(path);
  const std::wstring folder = full.substr(0, full.find_last_of(L'\\') + 1);
  wchar_t temporary[MAX_PATH] = {};
  if (GetTempFileNameW(folder.c_str(), L"qb", 0, temporary) == 0) return LastWin32Error();

  DiskFile target;
  IoError error = FileOpen(ToUtf8(temporary), OpenMode::MustExist, target);
  if (error == IoError::None) error = write(target);
  if (target.IsOpen()) FileClose(target);
  if (error == IoError::None) {
    SetFileAttributesW(temporary, attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                FILE_ATTRIBUTE_ARCHIVE));
    if (!MoveFileExW(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = LastWin32Error();
    }
  }
  if (error != IoError::None) {
    SetFileAttributesW(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary);
  }
  return error;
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

BOOL DeleteToRecycleBin(const std::wstring& path) {
  // SHFileOperationW keeps undo information (and so uses the Recycle Bin) only for fully
  // qualified paths. pFrom is a list ended by two NULs; the buffer is the usual 260 characters,
  // and longer for a longer path, because cutting the path would name a different file.
  std::wstring full = FullPathOf(path);
  std::vector<wchar_t> from(full.size() + 2 > MAX_PATH ? full.size() + 2 : MAX_PATH, L'\0');
  full.copy(from.data(), full.size());

  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = from.data();
  request.pTo = nullptr;
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  SHFileOperationW(&request);
  return request.fAnyOperationsAborted;
}

void DeleteFilePermanently(const std::wstring& path) {
  if (!FileExists(path)) return;
  // Hidden and system files are never deleted permanently; a failed delete is ignored.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return;
  DeleteFileW(path.c_str());
}

void RemoveFile(const std::wstring& path) {
  // Any value but 0 counts as on: a hand-edited flag never turns removals permanent.
  if (Settings.UseRecycleBin != 0) {
    DeleteToRecycleBin(path);
  } else {
    DeleteFilePermanently(path);
  }
}

IoError WriteDiskFile(const std::wstring& path, const ContentWriter& write) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Created new, so that a file that appeared meanwhile is never written over in place.
    DiskFile target;
    const IoError error = FileOpen(ToUtf8(path), OpenMode::CreateNew, target);
    return error == IoError::None ? WriteCreatedDiskFile(path, target, write) : error;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return IoError::AccessDenied;
  return ReplaceWithContent(path, attributes, write);
}

IoError WriteCreatedDiskFile(const std::wstring& path, DiskFile& target,
                             const ContentWriter& write) {
  const IoError error = write(target);
  if (target.IsOpen()) FileClose(target);
  if (error != IoError::None) DeleteFileW(path.c_str());
  return error;
}

IoError WriteContentFile(const std::wstring& path, int32_t id, const CopyProgress& progress) {
  return WriteDiskFile(path,
                       [&](DiskFile& target) { return WriteContentToFile(id, target, progress); });
}

bool SameDiskFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return FileIdentity(a, first) && FileIdentity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}
