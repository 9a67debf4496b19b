// The rules for disk file paths that the file commands share: plain paths, full and long path
// forms, and file identity (the same file however its name is spelt). They only look at names
// and at what the file system says of them: nothing here opens a file for reading or writing.
// One implementation is linked in: win32/ follows Windows' rules and calls; posix/ gives the same
// answers for POSIX paths ("/" folders, no drives, shares, devices or short names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// True when path is a plain full path, one that a restore may write without asking: it starts
// with a drive ("c:\") or a network share ("\\server\share\"), and no component is empty, "." or
// "..", ends in a dot or a blank, names a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension), holds a stream (":") or a character no file name may hold; and
// GetFullPathNameW resolves it to itself. "\\?\" and "\\.\" forms are not plain.
bool IsPlainPath(const std::wstring& path);

// True when path names a file on another computer ("\\server\share\...", also in the
// "\\?\UNC\" form): reaching it at all opens a connection to that computer.
bool IsNetworkPath(const std::wstring& path);

// True when a and b are the same name as the file system compares names: ordinal, letter case
// ignored (Win32: CompareStringOrdinal; POSIX: lower-cased by the native text conversion).
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b);

// GetFullPathNameW of path; path itself when it cannot be resolved.
std::wstring FullPathOf(const std::wstring& path);

// A full path in the form that passes the MAX_PATH limit ("\\?\c:\..." or "\\?\UNC\server\...");
// a path already in that form, and one that is not full, are returned as they are.
std::wstring LongPathForm(const std::wstring& fullPath);

// What makes a file the file it is, whatever name it is reached by: its volume's serial number and
// its index on that volume.
// (Win32: the volume serial number and the file index; POSIX: the device and the inode.)
struct DiskFileIdentity {
  uint64_t volume = 0, index = 0;
  bool operator==(const DiskFileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
};

// The identity of the existing file or folder at path (any spelling, any length); nothing when it
// cannot be reached. Works while another handle holds the file without sharing.
std::optional<DiskFileIdentity> IdentityOf(const std::wstring& path);

// True when a and b name the same existing file (the same volume and file index), however they are
// spelt: letter case, short names, relative parts, links. False when either cannot be reached.
inline bool SameDiskFile(const std::wstring& a, const std::wstring& b) {
  const std::optional<DiskFileIdentity> first = IdentityOf(a);
  const std::optional<DiskFileIdentity> second = IdentityOf(b);
  return first && second && *first == *second;
}

// True when the existing entry at fullPath is a link (a symbolic link, a junction or another
// reparse point that leads elsewhere): a write through that name would change the file it leads
// to, not the name. Found by what the file system reports: the entry's reparse tag, or the final
// path of the file it opens differing from the name's own place (Wine reports a Unix symbolic
// link to a file as a plain file, and opens the file it leads to). False for a missing name, a
// hard link and a cloud placeholder (a reparse point that is the file itself).
bool IsLinkAt(const std::wstring& fullPath);

// True when a folder on the way to fullPath (below its drive or share) is a link, so that the path
// leads to another place than its name says. Wine reports a Unix symbolic link to a folder as a
// reparse point.
bool LinkOnTheWay(const std::wstring& fullPath);
