// Win32 implementation of platform/copy_file.h: a create, a mark, and at the end one handle call
// for times and attributes between the flush and the unmark.
#include "platform/copy_file.h"

#include <windows.h>

#include "platform/ansi_text.h"
#include "platform/win32/opened_file.h"
#include "platform/win32/win32_error.h"

namespace {

using Op = IoError::Operation;

HANDLE Handle(const DiskFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a copy keeps; the rest (compression, encryption, ...) belong to the volume.
constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | kHiddenOrSystem;

HANDLE CreateOver(const std::wstring& name, DWORD attributes) {
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                     attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

IoError CopiedFromSourceOf(const std::string& source, CopiedFromSource& taken) {
  WIN32_FILE_ATTRIBUTE_DATA entry{};
  if (!GetFileAttributesExW(FromUtf8(source).c_str(), GetFileExInfoStandard, &entry)) {
    return IoErrorOfWin32(GetLastError(), Op::Query, source);
  }
  taken.attributes = entry.dwFileAttributes & kCopied;
  taken.lastWrite = int64_t((uint64_t(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                            entry.ftLastWriteTime.dwLowDateTime);
  return IoError::None;
}

IoError CreateCopyFile(const std::string& path, const CopiedFromSource& source, DiskFile& copy) {
  FileClose(copy);
  const std::wstring name = FromUtf8(path);
  // The read-only attribute comes with KeepCopyFile: a read-only file cannot be marked.
  DWORD attributes = source.attributes & kHiddenOrSystem;
  HANDLE handle = CreateOver(name, attributes);
  // CREATE_ALWAYS refuses a hidden or system file unless the new one is created so too; the
  // source's own attributes are given to the copy when it is kept.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    const DWORD former = GetFileAttributesW(name.c_str());
    if (former != INVALID_FILE_ATTRIBUTES && !(former & FILE_ATTRIBUTE_READONLY) &&
        (former & kHiddenOrSystem & ~attributes)) {
      attributes |= former & kHiddenOrSystem;
      handle = CreateOver(name, attributes);
    } else {
      SetLastError(ERROR_ACCESS_DENIED);
    }
  }
  return TakeOpenedFile(handle, path, true, false, copy);
}

IoError KeepCopyFile(DiskFile& copy, const CopiedFromSource& source) {
  if (const IoError flushed = FileFlush(copy); flushed != IoError::None) return flushed;
  if (!MarkRemovedOnClose(Handle(copy), false)) {
    return IoErrorOfWin32(GetLastError(), Op::Mark, copy.path);
  }
  // Unmarked first: a read-only file cannot be marked, and the mark goes on again only when this
  // call failed. Times of 0 stay as they are; the attributes replace the create's.
  FILE_BASIC_INFO basic{};
  basic.LastWriteTime.QuadPart = source.lastWrite;
  basic.FileAttributes = (source.attributes & kCopied) | FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(Handle(copy), FileBasicInfo, &basic, sizeof basic)) {
    const IoError error = IoErrorOfWin32(GetLastError(), Op::Write, copy.path);
    (void)MarkRemovedOnClose(Handle(copy), true);
    return error;
  }
  return IoError::None;
}
