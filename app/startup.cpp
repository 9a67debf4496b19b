#include "app/startup.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/ansi_text.h"
#include "app/program_folders.h"
#include "app/settings.h"
#include "commands/disk_files.h"
#include "commands/storing.h"
#include "database/compaction.h"
#include "database/record_engine.h"
#include "platform/win32/win32_error.h"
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

// A folder the program cannot work in, said once before anything else runs: in a message box, or,
// in a "quiet" run (no one to read a box), on the standard error handle when the process has one.
void ReportUnusableFolder(const std::wstring& text) {
  if (!NamesQuiet(Tail)) {
    MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    return;
  }
  HANDLE report = GetStdHandle(STD_ERROR_HANDLE);
  if (report == nullptr || report == INVALID_HANDLE_VALUE) return;
  // A folder name that is not valid Unicode has no UTF-8 form; the ANSI one marks what it lacks.
  std::string bytes = ToUtf8(text + L"\r\n");
  if (bytes.empty()) bytes = ToAnsi(text + L"\r\n");
  DWORD written = 0;
  WriteFile(report, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring UnwritableFolderText(const std::wstring& folder, const std::wstring& reason) {
  return L"Quillbay cannot write to its folder\r\n" + folder + L"\r\n(" + reason +
         L")\r\n\r\nQuillbay keeps its settings and your database beside the program, so it "
         L"needs a folder you can write to. Move the Quillbay folder to a folder you own (for "
         L"example in your Documents) and start quillbay.exe from there.";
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
    ReportUnusableFolder(L"Quillbay cannot use its data folder\r\n" + folder +
                         L"\r\nbecause the folder's path is not valid Unicode text. Move the "
                         L"program to a folder with an ordinary name.");
    return false;
  }
  SetDataFolder(path);
  return true;
}

bool ProgramFoldersWritable() {
  const std::wstring data = DataFolderPath();
  CreateDirectoryW(data.c_str(), nullptr);
  for (const std::wstring& folder : {ExecutableFolder(), data}) {
    unsigned long error = 0;
    if (FolderWritable(folder, error)) continue;
    const DWORD attributes = GetFileAttributesW(folder.substr(0, folder.size() - 1).c_str());
    const bool fileInPlace =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    ReportUnusableFolder(UnwritableFolderText(
        folder, fileInPlace
                    ? L"a file has the folder's name"
                    : L"it cannot be written: " + FromAnsi(IoErrorText(IoErrorOfWin32(error)))));
    return false;
  }
  return true;
}

void RecoverDatabaseAtStartup() {
  const std::wstring text = CompactionRecoveryText(RecoverInterruptedCompaction());
  RecoverDatabase();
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
