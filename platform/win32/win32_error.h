// Win32 error codes as the platform seam's IoError, for the Windows code that calls Win32 file
// functions itself: the same mapping the file layer uses, kept in one place.
#pragma once

#include <windows.h>

#include "platform/file.h"

IoError IoErrorOfWin32(DWORD code);
