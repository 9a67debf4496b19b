// Win32 error codes as the platform seam's IoError, for the file layer and for the Windows code
// that calls Win32 file functions itself: the same mapping everywhere, kept in one place.
#pragma once

#include <windows.h>

#include <string>

#include "platform/file.h"

// The kind of code alone (the code kept too, when it is not ERROR_SUCCESS).
IoError IoErrorOfWin32(DWORD code);
// The failure of operation on path (UTF-8) with the system's code.
IoError IoErrorOfWin32(DWORD code, IoError::Operation operation, const std::string& path);
IoError IoErrorOfWin32(DWORD code, IoError::Operation operation, const std::wstring& path);
