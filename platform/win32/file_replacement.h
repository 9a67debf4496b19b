// Replacing a file in one step on Win32: the one module through which a finished file takes the
// name of another (a written disk file, a backup copy, the database backup, compaction). It moves
// names only: the caller has written and flushed the new file; nothing here writes content.
#pragma once

#include <string>

#include "platform/file.h"

// `from` takes the name `to` in one step, replacing the file there (a new file in its place), and
// the change is on the disk before this returns (MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH). On failure `to` is as it was.
IoError ReplaceByRename(const std::wstring& from, const std::wstring& to);

// The existing file `to` takes the content of `from` in one step and keeps what makes it that
// file: its creation time, security, other streams and short name (ReplaceFileW). Where
// ReplaceFileW is not one step (Wine's is two renames) or the file system cannot replace a file
// this way (some network shares), `from` is given `to`'s creation time and security and then
// takes its name by ReplaceByRename, which is as whole (other streams and the short name are
// new). On failure `to` is as it was.
IoError ReplaceKeepingIdentity(const std::wstring& from, const std::wstring& to);

// `to`, held open by this process with delete sharing (OpenMode::Replaceable) and by no other
// handle, is replaced by `from` (ReplaceFileW, which moves the held file to `aside`). The holder
// keeps the former file until it closes its handle. Unless keepAside, `aside` is deleted at once
// and vanishes with that handle; with keepAside the former file stays under `aside`, which must
// then be free (an existing file there is not replaced: the call fails, `to` as it was). When the
// held file was moved aside but `from` could not follow, it is moved back; when even that fails,
// the result's operation is MoveBack (path: `aside`, where the former file now is) and `to` is
// missing.
IoError ReplaceHeld(const std::wstring& from, const std::wstring& to, const std::wstring& aside,
                    bool keepAside);

// `from` takes the name `to`, which must be free: a file that took that name meanwhile is left
// alone and the move fails. Durable like ReplaceByRename. (A test's RunAfterReplace step runs
// after each move that succeeded.)
IoError MoveToFreeName(const std::wstring& from, const std::wstring& to);
