/*
 * Sorts Win32 codes into the few kinds callers tell apart: a missing folder, a malformed name and
 * an unreachable network path all become NotFound, and a code not listed becomes Other.
 */
#include "platform/win32/win32_error.h"

IoError IoErrorOfWin32(DWORD code) {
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
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError::DiskFull;
    default:
      return IoError::Other;
  }
}
