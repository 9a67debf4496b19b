// The program entry: recovers the database file after a crash, hands the command-line tail to the
// main window, runs it until it is destroyed, then installs an accepted update. The exit code tells
// scripts whether every file named on the command line was stored.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/ansi_text.h"
#include "app/program_folders.h"
#include "app/settings.h"
#include "app/startup.h"
#include "database/record_engine.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "update/update_install.h"

namespace {

// The process command line without the program's own name, quoted or not.
std::wstring TailOf(const wchar_t* commandLine) {
  const wchar_t* p = commandLine;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

// The database file is named in the ANSI code page. A program folder whose path does not survive
// that conversion would show an empty list and store nothing, as if the database were gone.
bool PathFitsCodePage(const std::wstring& path) { return FromAnsi(ToAnsi(path)) == path; }

bool NamesQuiet(const std::wstring& tail) {
  for (int n = 1;; ++n) {
    const std::wstring argument = CommandLineArgument(tail, n);
    if (argument.empty()) return false;
    if (LowerCase(argument) == L"quiet") return true;
  }
}

void ReportUnusableDataFolder(const std::wstring& folder) {
  const std::wstring text = L"Quillbay cannot use its data folder\r\n" + folder +
                            L"\r\nbecause the folder's path has characters that the system's code "
                            L"page cannot represent. Move the program to a folder whose path has "
                            L"none of them.";
  MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  SetCommandLineTail(TailOf(GetCommandLineW()));
  const std::wstring dataFolder = DataFolderPath();
  if (!PathFitsCodePage(dataFolder)) {
    if (!NamesQuiet(CommandLineTail())) ReportUnusableDataFolder(dataFolder);
    return 1;
  }
  SetDataFolder(ToAnsi(dataFolder));
  SetFileIdIssuer(IssueNextFileId);
  RecoverDatabaseAtStartup(NamesQuiet(CommandLineTail()));
  CreateMainWindow();
  if (InstallOnExit) InstallUpdate();
  return CommandLineExitCode();
}
