// Test support for real Unix symbolic links under Wine: Wine's conversion of a Windows path to the
// Unix path it stands for, and a link made by the system's own ln, started with CreateProcessW
// (Wine starts a Unix program that way). Wine itself reports such a link to a file as a plain
// file, which is what the program has to see through.
#pragma once

#include <string>
#include <vector>

// The Unix path that a Windows path stands for; "" when Wine cannot convert it (or this is not
// Wine).
std::string UnixPathOf(const std::wstring& path);

// Makes link a Unix symbolic link to target (either may be missing; target is taken as it is
// written, as ln -s takes it); whether ln succeeded.
bool MakeUnixLink(const std::wstring& target, const std::wstring& link);

// Makes files and folders immutable (chattr +i: not even root can write, rename or remove them,
// nor create or remove entries in such a folder) or ordinary again; whether chattr succeeded (it
// needs root and a file system that has the flag). done names a file in a folder that stays
// writable, which tells that the command ended.
bool SetUnixImmutable(const std::vector<std::wstring>& paths, bool immutable,
                      const std::wstring& done);
