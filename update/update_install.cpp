#include "update/update_install.h"

#include <windows.h>

#include "app/program_folders.h"
#include "commands/disk_files.h"

namespace {

// A rename within the folder, never a copy: MoveFileW may copy a file it cannot rename and still
// report success (Wine does so for a file held open elsewhere), which would leave the download in
// two places and a half-finished swap.
bool Rename(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

// Moves the new file into place. Returns false (and leaves the folder as it was) when it cannot.
bool SwapExecutables(const std::wstring& executable, const std::wstring& newFile,
                     const std::wstring& oldCopy) {
  if (!FileExists(newFile)) return false;
  if (FileExists(oldCopy)) DeleteFileW(oldCopy.c_str());
  if (!Rename(executable, oldCopy)) return false;
  if (Rename(newFile, executable)) return true;
  Rename(oldCopy, executable);
  return false;
}

// The path is quoted: unquoted, a folder with blanks would make CreateProcessW try the shorter
// names first ("C:\Program.exe" for "C:\Program Files\..."), and start whatever file has one.
ScopedHandle StartProgram(const std::wstring& path) {
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    return {};
  }
  CloseHandle(process.hThread);
  return ScopedHandle(process.hProcess);
}

}  // namespace

ScopedHandle InstallUpdateIn(const std::wstring& folder, const std::wstring& name) {
  const std::wstring executable = folder + name + L".exe";
  SwapExecutables(executable, folder + name + L".new", folder + name + L".exe.old");
  return StartProgram(executable);
}

void InstallUpdate() { InstallUpdateIn(ExecutableFolder(), ExecutableBaseName()); }
