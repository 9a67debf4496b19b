// Copies of disk files that the program writes itself (the backup copies of stored files): what a
// copy takes from its source, and the copy's own file, created over any file of its name and
// removed again when its handle closes until it is kept. Nothing here reads or writes content;
// the caller writes it with FileWrite. One implementation per disk layer (win32/, posix/, memory/).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

// What a copy takes from its source, in the platform's own terms: Win32 its read-only, hidden and
// system attributes and its last-write FILETIME; POSIX its permission bits and modification time
// in nanoseconds; the in-memory disk nothing (its files keep the time of their last change).
struct CopiedFromSource {
  uint32_t attributes = 0;
  int64_t lastWrite = 0;
};

// Reads what a copy of the file at source takes from it, without opening it (one query of its
// directory entry).
IoError CopiedFromSourceOf(const std::string& source, CopiedFromSource& taken);

// Creates the copy at path, read-write, over any file of that name (a hidden or system one too,
// never a read-only one), with the source's hidden and system attributes, and marks it to be
// removed when its handle closes, as OpenMode::RemovedOnClose does: a copy that fails, or whose
// process is killed while it is written, leaves nothing. On Win32 the name is looked up once (a
// create of a new name costs a scan of its folder under Wine): the existing file's attributes are
// asked only when the create refuses them. On failure the copy stays closed and nothing is left.
IoError CreateCopyFile(const std::string& path, const CopiedFromSource& source, DiskFile& copy);

// Once the whole content is written: the copy is flushed, loses its removal mark and gets the
// source's last-write time and attributes (on Win32 in one call, with the archive attribute of a
// file just written); it stays open. On failure it is marked to be removed again (as far as the
// disk lets it), so that closing it leaves nothing.
IoError KeepCopyFile(DiskFile& copy, const CopiedFromSource& source);
