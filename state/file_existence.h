// Whether a path names an existing file or folder, asked of the file system without opening
// anything. No state.
#pragma once

#include <string>

// True when path has no "?" or "*", does not end with ":", and names an entry that is neither a
// folder nor a volume label. Hidden and system files exist.
bool FileExists(const std::wstring& path);

// True when path has no "?" or "*" and names a folder ("c:\docs" and "c:\docs\" alike).
bool FolderExists(const std::wstring& path);
