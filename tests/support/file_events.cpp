/*
 * Runs a separate helper process that watches folders and acts at a chosen file event, either by
 * killing the program under test or by creating a signal file. The two processes synchronise
 * through files: StartHelper returns once the helper's ready file exists, and the killed run is
 * judged from the first word of the report file. The program is started suspended and resumed
 * after that, so its first file operations cannot slip past the watch.
 */
#include "tests/support/file_events.h"

#include <atomic>

#include "state/ansi_text.h"
#include "tests/support/program_process.h"
#include "tests/support/unix_links.h"

namespace {

std::wstring Quoted(const std::string& text) { return L"\"" + FromUtf8(text) + L"\""; }

// Reads at most the first 1024 bytes and strips the line ends after them; a file that cannot be
// opened gives an empty text.
std::string ReadText(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  char buffer[1024];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  std::string text(buffer, got);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A fresh pair of file names for one helper's ready and report files, in the temporary folder.
std::wstring HelperFile(const wchar_t* what) {
  // The counter separates helpers within this process and the process id separates test programs;
  // it is atomic because tests may start helpers from several threads.
  static std::atomic<int> counter{0};
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring name = std::wstring(folder) + L"at_file_event_" +
                            std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++counter) + L"." + what;
  // Process ids are reused, so a ready file left by an earlier run could otherwise make
  // WaitForFile return before the helper watches.
  DeleteFileW(name.c_str());
  return name;
}

struct Helper {
  std::wstring ready = HelperFile(L"ready");
  std::wstring report = HelperFile(L"report");
  PROCESS_INFORMATION process{};
};

// Starts the helper with the action's arguments; true once it watches (its ready file exists).
bool StartHelper(const FileEvent& event, const std::wstring& action, Helper& helper) {
  const std::wstring exe = PathFromEnvironment(L"QB_AT_FILE_EVENT");
  if (exe.empty()) return false;
  std::wstring tail;
  for (const std::wstring& folder : event.folders)
    tail += L" --watch " + Quoted(UnixPathOf(folder));
  tail += L" --event " + FromUtf8(event.kind) + L" --name \"" + event.pattern + L"\" --count " +
          std::to_wstring(event.count) + L" " + action + L" --ready " +
          Quoted(UnixPathOf(helper.ready)) + L" --report " + Quoted(UnixPathOf(helper.report));
  std::wstring commandLine = L"\"" + exe + L"\"" + tail;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &helper.process)) {
    return false;
  }
  // On a time-out the helper is already running and its handles are in helper.process, so callers
  // clean up whatever the result is.
  return WaitForFile(helper.ready);
}

void CloseHelper(Helper& helper) {
  if (helper.process.hProcess) {
    CloseHandle(helper.process.hThread);
    CloseHandle(helper.process.hProcess);
  }
  DeleteFileW(helper.ready.c_str());
  DeleteFileW(helper.report.c_str());
}

}  // namespace

bool FileEventHelperPresent() { return !PathFromEnvironment(L"QB_AT_FILE_EVENT").empty(); }

bool WaitForFile(const std::wstring& path, DWORD timeoutMs) {
  const ULONGLONG giveUp = GetTickCount64() + timeoutMs;
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() > giveUp) return false;
    Sleep(5);  // polled: the file is the event
  }
  return true;
}

StoppedRun RunProgramKilledAt(const std::wstring& exe, const std::wstring& tail,
                              const std::wstring& folder, const FileEvent& event,
                              const std::function<void(const PROCESS_INFORMATION&)>& whileRunning) {
  StoppedRun run;
  std::wstring commandLine = L"\"" + exe + L"\"" + (tail.empty() ? L"" : L" " + tail);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, folder.c_str(), &startup, &program)) {
    run.report = "the program could not be started";
    return run;
  }
  // Every process whose command line holds the program's folder name is this run's program.
  const std::wstring marker = folder.substr(folder.find_last_of(L'\\') + 1);
  Helper helper;
  const bool watching = StartHelper(event, L"--kill \"" + marker + L"\"", helper);
  // Resumed even when the helper did not start, because a suspended program would keep
  // WaitForProgram waiting until its limit.
  ResumeThread(program.hThread);
  if (whileRunning) whileRunning(program);
  run.exitCode = WaitForProgram(program, 600000);
  if (watching) {
    WaitForSingleObject(helper.process.hProcess, 60000);
    run.report = ReadText(helper.report);
  } else {
    run.report = "the helper could not be started";
  }
  // rfind with position 0 tests the prefix: "killed create x.bak" gives true, "ended: ..." gives
  // false.
  run.killedAtEvent = run.report.rfind("killed", 0) == 0;
  CloseHelper(helper);
  return run;
}

bool SignalAtFileEvent(const FileEvent& event, const std::wstring& signalFile) {
  // A signal file from an earlier use would satisfy WaitForFile before the event happens.
  DeleteFileW(signalFile.c_str());
  Helper helper;
  const bool watching = StartHelper(event, L"--signal " + Quoted(UnixPathOf(signalFile)), helper);
  if (helper.process.hProcess) {
    // Closing the handles does not end the helper; it goes on watching after this function
    // returns.
    CloseHandle(helper.process.hThread);
    CloseHandle(helper.process.hProcess);
  }
  DeleteFileW(helper.ready.c_str());
  return watching;
}
