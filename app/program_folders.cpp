/*
 * Derives the program's folder, data folder and base name from one full path, the running module's
 * or one set for testing, worked out anew on each call.
 */
#include "app/program_folders.h"

#include <windows.h>

namespace {
std::wstring testingPath;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A return equal to the buffer's size means the path was cut, so the buffer doubles and the
    // call repeats.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}
}  // namespace

std::wstring ExecutablePath() { return testingPath.empty() ? ModulePath() : testingPath; }

std::wstring ExecutableFolder() {
  const std::wstring path = ExecutablePath();
  // Without a backslash, npos + 1 wraps to 0, giving an empty folder.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring ExecutableBaseName() {
  const std::wstring path = ExecutablePath();
  std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring DataFolderPath() { return ExecutableFolder() + L"data\\"; }

void SetExecutablePathForTesting(const std::wstring& path) { testingPath = path; }
