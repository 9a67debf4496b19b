#include "tests/support/program_process.h"

#include <algorithm>

std::wstring PathFromEnvironment(const wchar_t* name) {
  wchar_t value[1024] = {};
  if (!GetEnvironmentVariableW(name, value, 1024)) return std::wstring();
  std::wstring path = value;
  // For example, "/out/app.exe" becomes "Z:\out\app.exe"; a path that starts with a drive letter
  // only gets its slashes turned.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring BuiltProgram() { return PathFromEnvironment(L"QB_PROGRAM"); }

DWORD StartProgram(const std::wstring& exe, const std::wstring& tail, const std::wstring& folder,
                   PROCESS_INFORMATION& process) {
  // CreateProcessW may write to the command line, so it needs this modifiable string.
  std::wstring commandLine = L"\"" + exe + L"\"" + (tail.empty() ? L"" : L" " + tail);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.c_str(), &startup, &process)) {
    return 0;
  }
  return GetLastError();
}

DWORD WaitForProgram(PROCESS_INFORMATION& process, DWORD timeoutMs) {
  const ULONGLONG giveUp = GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    // The deadline is fixed, so handled messages don't prolong the wait. Past it, the unsigned
    // subtraction would wrap to a huge wait, hence the 0.
    const DWORD left = now < giveUp ? DWORD(giveUp - now) : 0;
    const DWORD woken =
        MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    // Peeking is what delivers the waiting sent messages; the filter and PM_NOREMOVE leave posted
    // ones alone.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  DWORD exitCode = kProgramKilled;
  // Asking again lets a process that ended just at the timeout still report its own exit code.
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, kProgramKilled);
    // TerminateProcess only starts the ending, so this waits up to ten seconds for it to finish.
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

HWND VisibleWindowOf(DWORD processId) {
  return FirstTopLevelWindow([processId](HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == processId && IsWindowVisible(window);
  });
}

HWND FirstTopLevelWindow(const std::function<bool(HWND)>& matches) {
  struct Search {
    const std::function<bool(HWND)>& matches;
    HWND found;
  } search{matches, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        if (!search->matches(window)) return TRUE;
        search->found = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool RunChildTestKilledAtSignal(const std::wstring& filter, const std::wstring& signalFile) {
  DeleteFileW(signalFile.c_str());
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    return false;
  }
  // The signal file is the event; the time-out only guards against a child that never gets there.
  const auto signalled = [&] {
    return GetFileAttributesW(signalFile.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  const ULONGLONG giveUp = GetTickCount64() + 60000;
  while (!signalled() && GetTickCount64() < giveUp &&
         WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT) {
  }
  const bool reached = signalled();
  TerminateProcess(child.hProcess, 9);
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return reached;
}
