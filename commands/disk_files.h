// Small operations on ordinary disk files shared by the file commands: two existence tests, the
// Recycle Bin request, the removal that honours UseRecycleBin and the content write. No state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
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

// Writes a disk file's whole content through write, which is given the file open for writing at
// offset 0 and must leave it equal to the content byte for byte, flushed (it may close it). A
// missing file is created new and written in place; an existing one is replaced in one step by a
// temporary file written beside it. A failure leaves no part of the content behind: a file
// created here is removed again, an existing one stays exactly as it was (and the temporary file
// is removed). Returns the first failure; a folder, a read-only target, or one held open
// elsewhere, is refused before anything is written.
using ContentWriter = std::function<IoError(DiskFile& target)>;
IoError WriteDiskFile(const std::wstring& path, const ContentWriter& write);

// The in-place write of WriteDiskFile, for target: the file at path that the caller has just
// created (OpenMode::CreateNew) and holds open. A failing write removes the file again.
IoError WriteCreatedDiskFile(const std::wstring& path, DiskFile& target,
                             const ContentWriter& write);

// WriteDiskFile with the content of record id (found by a walk of the database file); progress
// as for WriteContentTo, whose stop is a failure like any other.
IoError WriteContentFile(const std::wstring& path, int32_t id,
                         const CopyProgress& progress = nullptr);

// True when a and b name the same existing file (the same volume and file index), however they are
// spelt: letter case, short names, relative parts, links. False when either cannot be reached.
bool SameDiskFile(const std::wstring& a, const std::wstring& b);
