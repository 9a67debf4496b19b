// Listing the files of one folder, by name suffix, in full before anything acts on them. Used by
// every command that sweeps its own files out of a folder; it changes nothing itself.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The files of folder whose long names end with suffix (in any letter case; empty: every file),
// each as folder joined with its name, listed in full before the caller acts on any, so that
// removing or adding files never disturbs the listing. Folders, and entries with any of the
// skipped attributes, are passed over; short names are never matched. Nothing when the folder
// cannot be listed; an empty list for one without such files (an empty drive root included).
std::optional<std::vector<std::wstring>> ListFolderFiles(const std::wstring& folder,
                                                         const std::wstring& suffix, DWORD skipped);
