// The rules of disk file paths that the file commands and the own-file check share: plain paths,
// full and long path forms, and file identity. Reads the file system, writes nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// True when path is a plain full path, one that a restore may write without asking: it starts
// with a drive ("c:\") or a network share ("\\server\share\"), and no component is empty, "." or
// "..", ends in a dot or a blank, names a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension), holds a stream (":") or a character no file name may hold; and
// GetFullPathNameW resolves it to itself. "\\?\" and "\\.\" forms are not plain.
bool IsPlainPath(const std::wstring& path);

// GetFullPathNameW of path; path itself when it cannot be resolved.
std::wstring FullPathOf(const std::wstring& path);

// A full path in the form that passes the MAX_PATH limit ("\\?\c:\..." or "\\?\UNC\server\...");
// a path already in that form, and one that is not full, are returned as they are.
std::wstring LongPathForm(const std::wstring& fullPath);

// What makes a file the file it is, whatever name it is reached by: its volume's serial number and
// its index on that volume.
struct DiskFileIdentity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  bool operator==(const DiskFileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};

// The identity of the existing file or folder at path (any spelling, any length); nothing when it
// cannot be reached. Works while another handle holds the file without sharing.
std::optional<DiskFileIdentity> IdentityOf(const std::wstring& path);

// True when a and b name the same existing file (the same volume and file index), however they are
// spelt: letter case, short names, relative parts, links. False when either cannot be reached.
bool SameDiskFile(const std::wstring& a, const std::wstring& b);
