/*
 * Maps Win32 codes to the smaller set of IoError kinds. The overloads all end in the one taking a
 * UTF-8 path, which keeps the system's code beside the kind.
 */
#include "platform/win32/win32_error.h"

#include "platform/ansi_text.h"

namespace {

IoError::Kind KindOfWin32(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return IoError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return IoError::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return IoError::SharingViolation;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return IoError::AccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return IoError::AlreadyExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError::DiskFull;
    // An unlisted code can still be told apart by the number kept in the IoError.
    default:
      return IoError::Other;
  }
}

}  // namespace

IoError IoErrorOfWin32(DWORD code) {
  // The explicit std::string selects the UTF-8 overload; empty braces would fit both.
  return IoErrorOfWin32(code, IoError::Operation::Unknown, std::string());
}

IoError IoErrorOfWin32(DWORD code, IoError::Operation operation, const std::string& path) {
  const IoError::Kind kind = KindOfWin32(code);
  // Success drops the operation and path, so it equals a plain None.
  if (kind == IoError::None) return IoError::None;
  return IoError(kind, operation, path, code);
}

IoError IoErrorOfWin32(DWORD code, IoError::Operation operation, const std::wstring& path) {
  return IoErrorOfWin32(code, operation, ToUtf8(path));
}
