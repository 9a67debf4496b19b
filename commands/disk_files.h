// Small operations on ordinary disk files shared by the file commands: two existence tests, the
// Recycle Bin request, the removal that honours UseRecycleBin and the content write. No state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file.h"

// True when path has no "?" or "*", does not end with ":", and names an entry that is neither a
// folder nor a volume label. Hidden and system files exist.
bool FileExists(const std::wstring& path);

// True when path has no "?" or "*" and names a folder ("c:\docs" and "c:\docs\" alike).
bool FolderExists(const std::wstring& path);

// SHFileOperationW FO_DELETE with FOF_ALLOWUNDO | FOF_NOCONFIRMATION on the fully qualified path
// (relative names are made absolute, so the Recycle Bin keeps them); returns
// fAnyOperationsAborted. No existence check is made.
BOOL DeleteToRecycleBin(const std::wstring& path);

// UseRecycleBin 1: DeleteToRecycleBin without an existence check. Otherwise a permanent delete of
// an existing file that is neither hidden nor system. Failures are ignored.
void RemoveFile(const std::wstring& path);

// Permanently deletes an existing file that is neither hidden nor system.
void DeleteFilePermanently(const std::wstring& path);

// Writes the content of record id to path: the file ends up equal to the content byte for byte.
// A new file is written in place; an existing one is replaced in one step by a temporary file
// written beside it, so that any failure leaves it exactly as it was (and removes the temporary
// file). Returns the first failure; a read-only target, or one held open elsewhere, is refused.
IoError WriteContentFile(const std::wstring& path, int32_t id);
