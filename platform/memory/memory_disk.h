// The disk behind platform/memory/file.cpp: an in-memory implementation of platform/file.h for
// test programs that run the database core many thousand times a second (the fuzz target), with
// no system calls. This header gives such a program direct access to the files' bytes.
//
// The disk is flat: a path is a name, byte for byte (no folders, letter case matters). It keeps
// the rules of a real disk that the engine relies on: a file is open through at most one handle
// (a second open, and removing, renaming or copying an open file, is a sharing violation), a read
// past the end is zero-filled, a rename never replaces an existing file, the test hooks fail the
// Nth write or flush, and writes past the disk's capacity fail with DiskFull after writing what
// fits.
#pragma once

#include <cstdint>
#include <string>

// Removes every file (none may be open) and sets the capacity: the most bytes all files may hold
// together.
void ResetMemoryDisk(int64_t capacity);

// Sets the capacity so that exactly this many bytes are free now.
void SetMemoryDiskFreeSpace(int64_t bytes);

// Creates the file or replaces its bytes (it must not be open), whatever the capacity; the bytes
// count towards it.
void PutMemoryFile(const std::string& path, std::string bytes);

// The file's bytes, or nullptr when there is no such file. Valid until the disk next changes.
const std::string* MemoryFileBytes(const std::string& path);
