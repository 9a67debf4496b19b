#include "commands/shell_openings.h"

#include <windows.h>

#include <array>

#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/restoring.h"
#include "state/program_folders.h"

namespace {

std::wstring WindowsFolder() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetWindowsDirectoryW(folder.data(), UINT(folder.size()));
  if (length == 0 || length >= folder.size()) return std::wstring();
  std::wstring text(folder.data(), length);
  if (text.back() != L'\\') text += L'\\';
  return text;
}

}  // namespace

void OpenSelectedFolder(CommandEnv& env) {
  CommandHost& host = env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  const std::wstring path = host.CellText(row, kColumnOriginalPath);
  const std::wstring folder = FolderPart(path);
  // The shell would resolve a path that is not plain against the current folder or open a device:
  // only the folder of a plain full path is opened.
  if (!IsPlainPath(path)) {
    host.ShowMessageBox(
        L"The stored path is not a plain full path; its folder is not opened:\r\n" + path,
        L"Open File Path", kRefusalFlags);
  } else if (FolderExists(folder)) {
    env.dialogs.OpenWithShell(folder, L"", ShellShow::Restore);
  } else {
    host.ShowMessageBox(L"Path not found!\r\n" + folder, L"Open File Path", kRefusalFlags);
  }
}

void OpenRecycleBin(CommandEnv& env) {
  // The Windows folder's own explorer.exe: a bare "Explorer" would be looked for in the current
  // folder first, where any program of that name would be started instead.
  const std::wstring explorer = WindowsFolder() + L"explorer.exe";
  env.dialogs.OpenWithShell(explorer, L"/root,::{645FF040-5081-101B-9F08-00AA002F954E}",
                            ShellShow::Normal);
}

void OpenDataFolder(CommandEnv& env) {
  env.dialogs.OpenWithShell(DataFolderPath(), L"", ShellShow::Restore);
}
