#include "platform/disk_paths.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/path_parts.h"
#include "platform/win32/scoped_handles.h"

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool SameAsciiIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const size_t length = wcslen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

// A device name opens the device whatever extension follows ("nul.txt", "con .log").
bool IsDeviceName(const std::wstring& component) {
  std::wstring base = component.substr(0, component.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (SameAsciiIgnoringCase(base, device)) return true;
  }
  if (base.size() != 4) return false;
  const std::wstring stem = base.substr(0, 3);
  const wchar_t digit = base[3];
  // COM1 to COM9 and LPT1 to LPT9, the superscript digits one to three included.
  const bool deviceDigit = (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' ||
                           digit == L'\u00b2' || digit == L'\u00b3';
  return deviceDigit &&
         (SameAsciiIgnoringCase(stem, L"COM") || SameAsciiIgnoringCase(stem, L"LPT"));
}

// One component of a plain path: a name that Windows stores as it is written.
bool IsPlainComponent(const std::wstring& component) {
  if (component.empty() || component == L"." || component == L"..") return false;
  if (component.back() == L'.' || component.back() == L' ') return false;
  for (wchar_t c : component) {
    if (c < 32 || wcschr(L"<>:\"/|?*", c)) return false;
  }
  return !IsDeviceName(component);
}

}  // namespace

bool IsPlainPath(const std::wstring& path) {
  size_t start = 0;
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    start = 3;
  } else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
    // "\\server\share\": two plain components first ("\\?\" and "\\.\" fail here too).
    start = 2;
    for (int part = 0; part < 2; ++part) {
      const size_t end = path.find(L'\\', start);
      if (end == std::wstring::npos || !IsPlainComponent(path.substr(start, end - start))) {
        return false;
      }
      start = end + 1;
    }
  } else {
    return false;
  }
  for (size_t end; start <= path.size(); start = end + 1) {
    end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (!IsPlainComponent(path.substr(start, end - start))) return false;
  }
  return FullPathOf(path) == path;
}

std::wstring FullPathOf(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return path;
  full.resize(written);
  return full;
}

std::wstring LongPathForm(const std::wstring& fullPath) {
  if (fullPath.rfind(L"\\\\?\\", 0) == 0 || fullPath.rfind(L"\\\\.\\", 0) == 0) return fullPath;
  if (fullPath.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + fullPath.substr(2);
  if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\') {
    return L"\\\\?\\" + fullPath;
  }
  return fullPath;
}

std::optional<DiskFileIdentity> IdentityOf(const std::wstring& path) {
  // Only the attributes are asked for and every kind of sharing is allowed, so this works while
  // another handle holds the file without sharing. Backup semantics let a folder be opened too.
  ScopedHandle file(CreateFileW(LongPathForm(FullPathOf(path)).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
  return DiskFileIdentity{info.dwVolumeSerialNumber,
                          (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
         CSTR_EQUAL;
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The length of the part of a full path that names its drive or share ("c:\", "\\server\share\",
// and their "\\?\" forms): the folders on the way begin after it.
size_t RootLength(const std::wstring& full) {
  size_t start = 0;
  bool share = false;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = 8;
    share = true;
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    start = 4;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    start = 2;
    share = true;
  }
  if (!share) return std::min(full.size(), start + 3);
  for (int part = 0; part < 2 && start != std::wstring::npos; ++part) {
    start = full.find(L'\\', start);
    if (start != std::wstring::npos) ++start;
  }
  return start == std::wstring::npos ? full.size() : start;
}

// True when the folder listing shows the entry at fullPath as a reparse point that leads
// elsewhere. Wine gives such an entry no tag; a tag that is no name surrogate (a cloud
// placeholder, a deduplicated file) is the file itself.
bool ListedAsLink(const std::wstring& fullPath) {
  WIN32_FIND_DATAW entry{};
  ScopedFindHandle find(FindFirstFileExW(LongPathForm(fullPath).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0));
  if (!find.IsValid() || !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0);
}

// Where the file or folder that path opens really is, as the file system names it; nothing when
// it cannot be opened.
std::optional<std::wstring> FinalPathOf(const std::wstring& path) {
  ScopedHandle file(CreateFileW(LongPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return std::nullopt;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), final.data(), DWORD(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < final.size()) {
      final.resize(length);
      return final;
    }
    final.resize(length + 1);
  }
}

// The last component of fullPath in its long form (a short name spelt out).
std::wstring LongLastName(const std::wstring& fullPath) {
  const std::wstring form = LongPathForm(fullPath);
  std::wstring spelt(form.size() + MAX_PATH, L'\0');
  const DWORD length = GetLongPathNameW(form.c_str(), spelt.data(), DWORD(spelt.size()));
  spelt = length == 0 || length >= spelt.size() ? form : spelt.substr(0, length);
  return NameOfPath(spelt);
}

}  // namespace

bool IsNetworkPath(const std::wstring& path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  // "\\?\" and "\\.\" lead to local names and devices, or to "UNC\server\share".
  if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
    return path.size() >= 8 && SameNameIgnoringCase(path.substr(4, 3), L"UNC") &&
           IsSeparator(path[7]);
  }
  return true;
}

bool IsLinkAt(const std::wstring& fullPath) {
  if (ListedAsLink(fullPath)) return true;
  const std::optional<std::wstring> reached = FinalPathOf(fullPath);
  if (!reached) return false;
  // The folder is resolved the same way, so that a link on the way, a substituted drive or a
  // short name there does not count: only where the last component itself leads.
  std::optional<std::wstring> folder = FinalPathOf(FolderOfPath(fullPath));
  if (!folder) return false;
  if (!folder->empty() && folder->back() == L'\\') folder->pop_back();
  return !SameNameIgnoringCase(*reached, *folder + L"\\" + LongLastName(fullPath));
}

bool LinkOnTheWay(const std::wstring& fullPath) {
  for (size_t end = fullPath.find(L'\\', RootLength(fullPath)); end != std::wstring::npos;
       end = fullPath.find(L'\\', end + 1)) {
    if (ListedAsLink(fullPath.substr(0, end))) return true;
  }
  return false;
}
