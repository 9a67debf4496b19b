/*
 * Turns a fresh CreateFileW result into a DiskFile, optionally marked for removal on close. The
 * file object is filled in only after every step has succeeded, and from then on it carries the
 * handle.
 */
#include "platform/win32/opened_file.h"

#include "platform/ansi_text.h"
#include "platform/hook_points.h"
#include "platform/win32/win32_error.h"

bool MarkRemovedOnClose(HANDLE file, bool removed) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = removed ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

IoError TakeOpenedFile(HANDLE handle, const std::string& path, bool markRemoved, bool readOnly,
                       DiskFile& file) {
  if (handle == INVALID_HANDLE_VALUE) {
    // The code is saved before the hook runs, as later calls may overwrite it.
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) HookOpenRefused();
    return IoErrorOfWin32(code, IoError::Operation::Open, path);
  }
  if (markRemoved && !MarkRemovedOnClose(handle, true)) {
    // The error is built before the cleanup calls can change the last error.
    const IoError error = IoErrorOfWin32(GetLastError(), IoError::Operation::Mark, path);
    CloseHandle(handle);
    DeleteFileW(FromUtf8(path).c_str());  // created just now, and not to be left empty
    return error;
  }
  file.handle = reinterpret_cast<intptr_t>(handle);
  file.readOnly = readOnly;
  file.path = path;
  return IoError::None;
}
