// Listing the files of one folder, by name suffix, in full before anything acts on them. Used by
// every command that sweeps its own files out of a folder; it changes nothing itself.
// One implementation is linked in (win32/: FindFirstFileExW; posix/: readdir, where a hidden file
// is one whose name starts with ".", and no file is a system file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t kListingSkipsHidden = 0x2;  // FILE_ATTRIBUTE_HIDDEN
constexpr uint32_t kListingSkipsSystem = 0x4;  // FILE_ATTRIBUTE_SYSTEM

// The files of folder whose long names end with suffix (in any letter case; empty: every file),
// each as folder joined with its name, listed in full before the caller acts on any, so that
// removing or adding files never disturbs the listing. Folders, and entries with any of the
// skipped attributes (kListingSkipsHidden, kListingSkipsSystem: the Win32 attribute bits), are
// passed over; short names are never matched. Nothing when the folder cannot be listed; an empty
// list for one without such files (an empty drive root included).
std::optional<std::vector<std::wstring>> ListFolderFiles(const std::wstring& folder,
                                                         const std::wstring& suffix,
                                                         uint32_t skipped);
