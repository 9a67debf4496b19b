#include "commands/command_line_store.h"

#include <windows.h>
#include <mmsystem.h>

#include "commands/command_host.h"
#include "commands/storing.h"
#include "state/ansi_text.h"
#include "state/settings.h"

namespace {

std::wstring Tail;

// Set when a command-line item could not be stored (or named nothing), for the exit code.
bool CommandLineItemNotStored = false;

// What start-up found that a run without a window could not show (NoteStartUpProblem and
// NoteStartUpFinding), and whether a problem among it sets the exit code.
std::wstring StartUpProblems;
bool StartUpProblemNoted = false;

// The report of a run without a window, on its standard error when it has one (a script that
// redirects it); UTF-8, one line per item.
void WriteQuietReport(const std::wstring& text) {
  if (text.empty()) return;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string bytes = ToUtf8(text);
  DWORD written = 0;
  WriteFile(error, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

void EndMainWindow() {
  const HWND window = Host().Window();
  if (window != nullptr && IsWindow(window)) DestroyWindow(window);
}

int ArgumentCount(const std::wstring& tail) {
  int count = 0;
  while (!CommandLineArgument(tail, count + 1).empty()) ++count;
  return count;
}

}  // namespace

bool NamesQuiet(const std::wstring& tail) {
  for (int n = 1;; ++n) {
    const std::wstring argument = CommandLineArgument(tail, n);
    if (argument.empty()) return false;
    if (LowerCase(argument) == L"quiet") return true;
  }
}

bool CommandLineNamesQuiet() { return NamesQuiet(Tail); }

bool RunsWithoutWindow() { return !Tail.empty() && (NamesQuiet(Tail) || Settings.Silent != 0); }

void NoteStartUpProblem(const std::wstring& text) {
  StartUpProblems += text + L"\r\n";
  StartUpProblemNoted = true;
}

void NoteStartUpFinding(const std::wstring& text) { StartUpProblems += text + L"\r\n"; }

const std::wstring& CommandLineTail() { return Tail; }

void SetCommandLineTail(const std::wstring& tail) {
  Tail = tail;
  StartUpProblems.clear();  // a new run
  StartUpProblemNoted = false;
}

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
  const std::shared_ptr<void> showNothing =
      Host().WithoutProgressWindows(NamesQuiet(Tail) || Settings.Silent != 0);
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
      Host().ShowCounters(n, RunAddCount);
      if (!StoreNamedItem(argument, !isQuiet) && !isQuiet) CommandLineItemNotStored = true;
    }
  });
  if (StoreFailuresPending()) CommandLineItemNotStored = true;

  if (Settings.Silent != 0) {
    sndPlaySoundW(L"MailBeep", SND_ASYNC);
    Sleep(1000);
    EndMainWindow();
  }
  // A run without a window has no one to read a message box; its report and exit code tell.
  if (quiet || Settings.Silent != 0) {
    WriteQuietReport(StartUpProblems + TakeStoreFailures());
  } else {
    ReportStoreFailures();
  }
}

void RefuseCommandLineStore(const std::wstring& why) {
  CommandLineItemNotStored = true;
  if (Settings.Silent == 0) return;
  EndMainWindow();
  WriteQuietReport(StartUpProblems + why + L"\r\n");
}

int CommandLineExitCode() { return CommandLineItemNotStored || StartUpProblemNoted ? 1 : 0; }
