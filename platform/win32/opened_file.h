// What the Win32 file layer's opens share (win32/file.cpp and win32/copy_file.cpp): the mark that
// removes a file when its last handle closes, and the step from a CreateFileW result to a DiskFile.
#pragma once

#include <windows.h>

#include <string>

#include "platform/file.h"

// Sets or clears the file's removal when its last handle closes; whether the system did.
bool MarkRemovedOnClose(HANDLE file, bool removed);

// The DiskFile of a CreateFileW result for path (UTF-8). INVALID_HANDLE_VALUE is the open's
// failure with the system's code (a sharing violation counted for the test hooks). With
// markRemoved, the file just created is marked to be removed on close; when the mark fails it is
// closed and removed again, so that no empty file is left.
IoError TakeOpenedFile(HANDLE handle, const std::string& path, bool markRemoved, bool readOnly,
                       DiskFile& file);
