/*
 * Lists the files of one folder whose long names end in a suffix. The system search does the rough
 * matching, and a loop drops folders, unwanted attributes and false matches. A missing folder or
 * other failure gives nullopt, while a search that matches nothing gives an empty list.
 */
#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/disk_paths.h"
#include "platform/win32/scoped_handles.h"

std::optional<std::vector<std::wstring>> ListFolderFiles(const std::wstring& folder,
                                                         const std::wstring& suffix,
                                                         uint32_t skipped) {
  // Equal values let skipped be tested directly against the entry's attribute bits.
  static_assert(kListingSkipsHidden == FILE_ATTRIBUTE_HIDDEN &&
                kListingSkipsSystem == FILE_ATTRIBUTE_SYSTEM);
  const bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  const std::wstring prefix = separated ? folder : folder + L"\\";
  // Only the search uses the full long-path form; results keep the folder as the caller spelled
  // it.
  const std::wstring pattern = prefix + (suffix.empty() ? L"*.*" : L"*" + suffix);
  WIN32_FIND_DATAW entry{};
  ScopedFindHandle find(FindFirstFileExW(LongPathForm(FullPathOf(pattern)).c_str(), FindExInfoBasic,
                                         &entry, FindExSearchNameMatch, nullptr, 0));
  std::vector<std::wstring> names;
  if (!find.IsValid()) {
    // An empty drive root has no entries at all, not even "." and "..".
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return std::nullopt;
  }
  do {
    // Here continue still runs FindNextFileW, so the loop advances.
    if (entry.dwFileAttributes & (skipped | FILE_ATTRIBUTE_DIRECTORY)) continue;
    // The length test comes first because the subtraction would wrap on a shorter name. With
    // ".bak", "notes.bakery" is compared by "kery" and dropped, while "A.BAK" passes since case is
    // ignored.
    const std::wstring name = entry.cFileName;
    // The search also matches short names: "notes.bakery" is "NOTES~1.BAK" to "*.bak".
    if (!suffix.empty() &&
        (name.size() < suffix.size() ||
         CompareStringOrdinal(name.c_str() + name.size() - suffix.size(), int(suffix.size()),
                              suffix.c_str(), int(suffix.size()), TRUE) != CSTR_EQUAL)) {
      continue;
    }
    names.push_back(prefix + name);
  } while (FindNextFileW(find.Get(), &entry));
  return names;
}
