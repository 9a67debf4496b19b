#include "app/startup.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/ansi_text.h"
#include "app/program_folders.h"
#include "app/settings.h"
#include "commands/backup.h"
#include "commands/disk_files.h"
#include "commands/storing.h"
#include "database/compaction.h"
#include "database/record_engine.h"
#include "ui/command_ids.h"
#include "ui/long_operation.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

int InstallOnExit = 0;

namespace {

std::wstring Tail;

// Set when a command-line item could not be stored (or named nothing), for the exit code.
bool CommandLineItemNotStored = false;

// What the user is told about a compaction that start-up found interrupted; empty when nothing
// needs saying.
std::wstring CompactionRecoveryText(const CompactionRecovery& recovery) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring copy = FromUtf8(CompactionCopyName());
  const std::wstring temp = FromUtf8(CompactionTempName());
  switch (recovery.outcome) {
    case CompactionRecoveryOutcome::NothingToDo:
      break;
    case CompactionRecoveryOutcome::TemporaryPutInPlace:
      return L"The last compaction of the database was interrupted before the compacted file "
             L"took the database file's place. It has now been put in place as\r\n" +
             database + L"\r\n\r\nThe copy made before compacting is " + copy;
    case CompactionRecoveryOutcome::TemporaryIncomplete:
      return L"The database file " + database +
             L" is missing or empty, and the file left by an interrupted compaction, " + temp +
             L", is incomplete, so it was not put in place.\r\n\r\nIt and the copy made before "
             L"compacting, " +
             copy + L", were left as they are: they may hold your records.";
    case CompactionRecoveryOutcome::ReplaceFailed:
      return L"The last compaction of the database was interrupted. The compacted file " + temp +
             L" could not be put in place as " + database + L" (" +
             FromAnsi(IoErrorText(recovery.io)) +
             L").\r\n\r\nTo get your records back, close the program and rename it to " + database +
             L".";
  }
  return std::wstring();
}

void EndMainWindow() {
  if (MainWindow != nullptr && IsWindow(MainWindow)) DestroyWindow(MainWindow);
}

bool NamesQuiet(const std::wstring& tail) {
  for (int n = 1;; ++n) {
    const std::wstring argument = CommandLineArgument(tail, n);
    if (argument.empty()) return false;
    if (LowerCase(argument) == L"quiet") return true;
  }
}

int ArgumentCount(const std::wstring& tail) {
  int count = 0;
  while (!CommandLineArgument(tail, count + 1).empty()) ++count;
  return count;
}

void ReportUnusableDataFolder(const std::wstring& folder) {
  const std::wstring text = L"Quillbay cannot use its data folder\r\n" + folder +
                            L"\r\nbecause the folder's path is not valid Unicode text. Move the "
                            L"program to a folder with an ordinary name.";
  MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

}  // namespace

void CreateSubfolders() {
  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    std::wstring folder = ExecutableFolder() + name;
    if (!FolderExists(folder)) CreateDirectoryW(folder.c_str(), nullptr);
  }
}

bool UseDataFolder() {
  const std::wstring folder = DataFolderPath();
  const std::string path = ToUtf8(folder);
  if (path.empty()) {
    if (!NamesQuiet(Tail)) ReportUnusableDataFolder(folder);
    return false;
  }
  SetDataFolder(path);
  return true;
}

void RecoverDatabaseAtStartup() {
  const std::wstring text = CompactionRecoveryText(RecoverInterruptedCompaction());
  RecoverDatabase();
  RemoveStaleTemporaryCopies();
  if (!text.empty() && !NamesQuiet(Tail)) ShowMessageBox(text, L"Compact Database", kRefusalFlags);
}

const std::wstring& CommandLineTail() { return Tail; }

void SetCommandLineTail(const std::wstring& tail) { Tail = tail; }

std::wstring CommandLineArgument(const std::wstring& tail, int n) {
  if (n == 0) return tail;
  int counted = 0;
  size_t i = 0;
  while (i < tail.size()) {
    if (tail[i] == L' ') {
      ++i;
      continue;
    }
    std::wstring argument;
    if (tail[i] == L'"') {
      size_t close = tail.find(L'"', i + 1);
      size_t end = close == std::wstring::npos ? tail.size() : close;
      argument = tail.substr(i + 1, end - i - 1);
      i = close == std::wstring::npos ? tail.size() : close + 1;
      if (argument.empty()) continue;  // an empty quoted pair is no argument
    } else {
      size_t end = tail.find(L' ', i);
      if (end == std::wstring::npos) end = tail.size();
      argument = tail.substr(i, end - i);
      i = end;
    }
    if (++counted == n) return argument;
  }
  return std::wstring();
}

void LoadCommandLine() {
  bool quiet = false;
  CommandLineItemNotStored = false;
  const NoProgressWindows showNothing(NamesQuiet(Tail) || Settings.Silent != 0);
  RunStoreCommand([&] {
    ExpectStoreItems(ArgumentCount(Tail));
    for (int n = 1;; ++n) {
      std::wstring argument = CommandLineArgument(Tail, n);
      if (argument.empty()) break;
      bool isQuiet = LowerCase(FromAnsi(ToAnsi(argument))) == L"quiet";
      if (isQuiet) {
        quiet = true;
        EndMainWindow();
      }
      ++RunAddCount;
      DialogSetCaption(n, RunAddCount);
      if (!StoreNamedItem(argument) && !isQuiet) CommandLineItemNotStored = true;
    }
  });
  if (StoreFailuresPending()) CommandLineItemNotStored = true;

  if (Settings.Silent != 0) {
    sndPlaySoundW(L"MailBeep", SND_ASYNC);
    Sleep(1000);
    EndMainWindow();
  }
  // A run without a window has no one to read a message box; its exit code tells instead.
  if (quiet || Settings.Silent != 0) {
    TakeStoreFailures();
  } else {
    ReportStoreFailures();
  }
}

int CommandLineExitCode() { return CommandLineItemNotStored ? 1 : 0; }
