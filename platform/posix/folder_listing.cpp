/*
 * Lists the paths of a folder's entries other than subfolders, filtered by name ending and leading
 * dot, in sorted order.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "platform/ansi_text.h"

namespace {

bool EndsWithIgnoringCase(const std::wstring& name, const std::wstring& suffix) {
  // Keeps the iterator subtraction below from reaching before the name's start.
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](wchar_t a, wchar_t b) { return towlower(a) == towlower(b); });
}

}  // namespace

std::optional<std::vector<std::wstring>> ListFolderFiles(const std::wstring& folder,
                                                         const std::wstring& suffix,
                                                         uint32_t skipped) {
  // "/a" and "/a/" both give the prefix "/a/".
  const bool separated = !folder.empty() && folder.back() == L'/';
  const std::wstring prefix = separated ? folder : folder + L"/";
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(ToUtf8(prefix).c_str()), closedir);
  // A folder that cannot be opened gives nothing, an empty one an empty list.
  if (!listing) return std::nullopt;
  std::vector<std::wstring> names;
  while (const dirent* entry = readdir(listing.get())) {
    const std::wstring name = FromUtf8(entry->d_name);
    if (name.empty() || name == L"." || name == L"..") continue;
    if ((skipped & kListingSkipsHidden) && name[0] == L'.') continue;
    if (!suffix.empty() && !EndsWithIgnoringCase(name, suffix)) continue;
    struct stat info {};
    // stat follows links: a link to a folder is skipped, and so is a dangling link, for which stat
    // fails.
    if (stat(ToUtf8(prefix + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    names.push_back(prefix + name);
  }
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}
