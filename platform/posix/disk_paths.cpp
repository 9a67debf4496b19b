// The path rules of platform/disk_paths.h for POSIX paths: a full path starts with "/", names are
// compared byte for byte, and no name form reaches another computer (a mounted share is a folder
// like any other). Text is UTF-8 bytes widened one to one, as the native build's conversions do.
#include "platform/disk_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/ansi_text.h"

namespace {

std::string Narrow(const std::wstring& path) { return ToUtf8(path); }

std::wstring WorkingFolder() {
  std::string folder(256, '\0');
  while (!getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) return std::wstring();
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return FromUtf8(folder);
}

bool LstatIsLink(const std::wstring& path) {
  struct stat info {};
  return lstat(Narrow(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// The native build's letter cases are its text conversion's (platform/posix/ansi_text.cpp).
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

bool IsPlainPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return false;
  for (size_t start = 1, end; start <= path.size(); start = end + 1) {
    end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring component = path.substr(start, end - start);
    if (component.empty() || component == L"." || component == L"..") return false;
  }
  return FullPathOf(path) == path;
}

bool IsNetworkPath(const std::wstring&) { return false; }

// As GetFullPathNameW does on Windows: the working folder before a relative path, and "." and ".."
// resolved by the text alone (no link is followed); a trailing separator stays.
std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return path;
  const std::wstring absolute = path[0] == L'/' ? path : WorkingFolder() + L"/" + path;
  std::vector<std::wstring> components;
  for (size_t start = 0, end; start <= absolute.size(); start = end + 1) {
    end = absolute.find(L'/', start);
    if (end == std::wstring::npos) end = absolute.size();
    const std::wstring component = absolute.substr(start, end - start);
    if (component.empty() || component == L".") continue;
    if (component == L"..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  std::wstring full;
  for (const std::wstring& component : components) full += L"/" + component;
  if (full.empty() || absolute.back() == L'/') full += L"/";
  return full;
}

std::wstring LongPathForm(const std::wstring& fullPath) { return fullPath; }

std::optional<DiskFileIdentity> IdentityOf(const std::wstring& path) {
  struct stat info {};
  if (path.empty() || stat(Narrow(FullPathOf(path)).c_str(), &info) != 0) return std::nullopt;
  return DiskFileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

bool IsLinkAt(const std::wstring& fullPath) { return LstatIsLink(fullPath); }

bool LinkOnTheWay(const std::wstring& fullPath) {
  for (size_t end = fullPath.find(L'/', 1); end != std::wstring::npos;
       end = fullPath.find(L'/', end + 1)) {
    if (LstatIsLink(fullPath.substr(0, end))) return true;
  }
  return false;
}
