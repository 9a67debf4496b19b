/*
 * Moves a finished file onto another name with MoveFileExW or ReplaceFileW and turns a failure
 * into an IoError. ReplaceKeepingIdentity falls back on ReplaceByRename; ReplaceHeld has no such
 * fallback, since a rename cannot replace an open file.
 */
#include "platform/win32/file_replacement.h"

#include <windows.h>

#include "platform/win32/win32_error.h"

namespace {

IoError LastError() { return IoErrorOfWin32(GetLastError()); }

}  // namespace

IoError ReplaceByRename(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? IoError::None
             : LastError();
}

IoError ReplaceKeepingIdentity(const std::wstring& from, const std::wstring& to) {
  if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                   nullptr)) {
    return IoError::None;
  }
  const DWORD code = GetLastError();
  // Only these codes lead to the rename. Any other failure, such as a sharing violation, is
  // returned at once, so the target's identity is not given up for it.
  if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION &&
      code != ERROR_INVALID_PARAMETER) {
    return IoErrorOfWin32(code);
  }
  return ReplaceByRename(from, to);
}

// MoveFileExW cannot replace a file that is open, whatever its sharing; ReplaceFileW can, when the
// holder shares delete.
IoError ReplaceHeld(const std::wstring& from, const std::wstring& to, const std::wstring& aside) {
  if (!ReplaceFileW(to.c_str(), from.c_str(), aside.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                    nullptr, nullptr)) {
    const DWORD code = GetLastError();
    // The code was saved first because this move can overwrite the last error. Without the replace
    // flag, it leaves alone a file that has taken the name meanwhile.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(aside.c_str(), to.c_str(), 0);
    return IoErrorOfWin32(code);
  }
  DeleteFileW(aside.c_str());
  return IoError::None;
}

IoError MoveToFreeName(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? IoError::None
                                                                       : LastError();
}
