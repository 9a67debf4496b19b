// The program entry: recovers the database file after a crash, hands the command-line tail to the
// main window, runs it until it is destroyed, then installs an accepted update. The exit code tells
// scripts whether every file named on the command line was stored; a start that could not open
// the window stores nothing and ends with 1.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/dll_search.h"
#include "app/startup.h"
#include "commands/command_line_store.h"
#include "commands/file_id_issuer.h"
#include "commands/verifying.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "state/settings.h"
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();
  LoadSystemDllsFromTheSystemFolder();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  SetCommandLineTail(TailOf(GetCommandLineW()));
  if (!UseDataFolder() || !OwnPathsFit()) return 1;
  // "quillbay.exe verify" only reads: it reports and ends before any start-up writes.
  if (IsVerifyCommandLine(CommandLineTail())) return RunVerifyCommandLine();
  if (!OpenVaultAccess()) return 1;
  SetFileIdIssuer(IssueNextFileId);
  RecoverDatabaseAtStartup();
  if (const unsigned long error = CreateMainWindow()) {
    ReportNoWindow(error);
    return 1;
  }
  if (InstallOnExit) InstallUpdate(kProgramVersion);
  return CommandLineExitCode();
}
