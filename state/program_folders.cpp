#include "state/program_folders.h"

#include <windows.h>

#include "database/own_file_names.h"
#include "platform/path_parts.h"
#include "state/file_existence.h"

namespace {
std::wstring testingPath;
}  // namespace

std::wstring RunningModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ExecutablePath() { return testingPath.empty() ? RunningModulePath() : testingPath; }

std::wstring ExecutableFolder() {
  const std::wstring path = ExecutablePath();
  return FolderOfPath(path);
}

std::wstring ExecutableBaseName() {
  const std::wstring path = ExecutablePath();
  std::wstring name = NameOfPath(path);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring PreviousProgramPath() {
  return ExecutableFolder() + ExecutableBaseName() +
         own_names::Wide(own_names::kPreviousProgramSuffix);
}

std::wstring DataFolderPath() { return ExecutableFolder() + L"data\\"; }

bool FolderWritable(const std::wstring& folder, unsigned long& error) {
  // Named for this process, so that two copies starting at once do not meet; removed on close,
  // even when the process dies before it closes the handle.
  const std::wstring probe = folder + own_names::Wide(own_names::kWriteProbePrefix) +
                             std::to_wstring(GetCurrentProcessId()) +
                             own_names::Wide(own_names::kWriteProbeSuffix);
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  CloseHandle(file);
  return true;
}

void SetExecutablePathForTesting(const std::wstring& path) { testingPath = path; }

void CreateSubfolders() {
  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    std::wstring folder = ExecutableFolder() + name;
    if (!FolderExists(folder)) CreateDirectoryW(folder.c_str(), nullptr);
  }
}
