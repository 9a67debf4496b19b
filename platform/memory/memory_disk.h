// The disk behind platform/memory/file.cpp: an in-memory implementation of platform/file.h for
// test programs that run the database core many thousand times a second (the fuzz target) or at
// every moment a power cut could strike (the power-cut tests), with no system calls. This header
// gives such a program direct access to the files' bytes and the power-cut control.
//
// The disk is flat: a path is a name, byte for byte (letter case matters); a folder exists only as
// the part of a file's name before a separator (DiskEntryKindOf). It keeps
// the rules of a real disk that the engine relies on: a file is open through at most one handle,
// a shared read's too (a second open, and removing, renaming or copying an open file, is a sharing
// violation), a read past the end is zero-filled, a create-new open fails on an existing name, a
// move to a free name never replaces an existing file, the test hooks fail the Nth write or flush,
// and writes past the disk's capacity fail with DiskFull after writing what fits. A file's
// attributes are kept as they were set and enforce nothing.  Its calls may come from several
// threads at once (the store's backup copies are written on threads of their own): each takes the
// disk's lock, and changes are counted in the order they take it.
#pragma once

#include <cstdint>
#include <string>

// Removes every file (none may be open) and sets the capacity: the most bytes all files may hold
// together. No power cut is armed afterwards and the change count starts at 0.
void ResetMemoryDisk(int64_t capacity);

// Sets the capacity so that exactly this many bytes are free now.
void SetMemoryDiskFreeSpace(int64_t bytes);

// Creates the file or replaces its bytes (it must not be open), whatever the capacity; the bytes
// count towards it. The file is as if written and flushed: a power cut keeps it, and every name
// change before it.
void PutMemoryFile(const std::string& path, std::string bytes);

// The file's bytes, or nullptr when there is no such file. Valid until the disk next changes.
const std::string* MemoryFileBytes(const std::string& path);

// Power cuts. Beside each file's bytes the disk keeps what a power cut would leave of them: its
// durable bytes (as of its last FileFlush) and every write and cut (FileSetEnd) since. Names are
// kept the same way, as on a journalling file system: the names as of the last flush of any file
// or the last ReplaceDiskFile (which is write-through), and every creation, removal and
// replacement since, in order (ReplaceHeldDiskFile is not write-through, like ReplaceFileW).
//
// Changes are counted: every write (each chunk of a copy too), cut, flush, creation of a file,
// removal and replacement. After PowerCutAt(n, seed), the next n changes are made; then the power
// goes off: every later change fails with IoError::Other and changes nothing, while reads go on
// over the bytes as they are, as in a process that has not yet noticed. n < 0: no cut.
void PowerCutAt(int64_t changes, uint32_t seed);
// The changes made since the last PowerCutAt or ResetMemoryDisk, whether or not the power is on.
int64_t MemoryDiskChanges();
bool MemoryDiskPowerIsOff();

// Turns the power off (when a cut has not already) and leaves the disk as a new start finds it,
// with no file open and no cut armed. The seed of the last PowerCutAt chooses, for the names and
// for each file on its own, none, all or some of what was not yet durable:
//  - the names are those last made durable plus the first k name changes since, so a later
//    replacement never survives without an earlier one: a file created since may vanish, one
//    removed may come back, and a file created and never flushed may be there, empty or with
//    some of its writes;
//  - a file's length is its durable length or the length after the first k of its changes since;
//  - over its durable bytes, each 512-byte sector that a write since the last flush touched lands
//    or not, sector by sector and write by write, holding the bytes that write left in it, so a
//    later write's sector may land while an earlier one's does not; a sector that no write landed
//    on past the durable bytes reads as zeros.
void RestartAfterPowerCut();

// The sector size of the power-cut model.
constexpr int64_t kMemoryDiskSector = 512;
