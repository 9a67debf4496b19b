// Drives an unpacked release's quillbay.exe the way a user does, for tests/release/release_test.sh:
// starts it, checks every row and restores them (Check All, Restore), waits for the restored
// file, presses F1 and waits for the file that the test's URL handler writes, then closes the
// window. The exit code is 0 when each step happened and the program ended with exit code 0.
//
//   release_driver <quillbay.exe> <restored file to wait for> <file the URL handler writes>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/command_ids.h"

namespace {

constexpr ULONGLONG kGiveUp = 120000;

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  if (owner == search->processId && IsWindowVisible(window) &&
      std::wstring(title).rfind(L"Quillbay", 0) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A file that exists and has content (a file being written may exist empty for a moment).
bool FileWritten(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
         (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

// Waits for ready() while the program runs; false (with the step's name said) on a time-out or
// when the program ended first.
template <typename Ready>
bool WaitFor(HANDLE process, const char* step, Ready ready) {
  const ULONGLONG start = GetTickCount64();
  while (!ready()) {
    if (WaitForSingleObject(process, 20) != WAIT_TIMEOUT) {
      std::fprintf(stderr, "release_driver: the program ended before %s\n", step);
      return false;
    }
    if (GetTickCount64() - start > kGiveUp) {
      std::fprintf(stderr, "release_driver: no %s within %llu ms\n", step, kGiveUp);
      return false;
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: release_driver <quillbay.exe> <restored file> <url file>\n");
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "release_driver: the program could not be started (%lu)\n",
                 GetLastError());
    return 1;
  }
  WindowSearch search{process.dwProcessId, nullptr};
  bool done = WaitFor(process.hProcess, "main window", [&] {
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  if (done) {
    PostMessageW(search.found, WM_COMMAND, ID_MENU_CHECK_ALL, 0);
    PostMessageW(search.found, WM_COMMAND, ID_TB_RESTORE, 0);
    done = WaitFor(process.hProcess, "restored file", [&] { return FileWritten(argv[2]); });
  }
  if (done) {
    // A key press as the message loop sees it: the accelerator table turns it into the command.
    HWND focus = GetWindow(search.found, GW_CHILD);
    PostMessageW(focus ? focus : search.found, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(focus ? focus : search.found, WM_KEYUP, VK_F1, 0xC0000001);
    done = WaitFor(process.hProcess, "help page opened", [&] { return FileWritten(argv[3]); });
  }
  if (IsWindow(search.found)) PostMessageW(search.found, WM_CLOSE, 0, 0);
  DWORD exitCode = 1;
  if (WaitForSingleObject(process.hProcess, kGiveUp) == WAIT_TIMEOUT) {
    std::fprintf(stderr, "release_driver: the program did not end\n");
    TerminateProcess(process.hProcess, 99);
    done = false;
  }
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (done && exitCode != 0) std::fprintf(stderr, "release_driver: exit code %lu\n", exitCode);
  return done && exitCode == 0 ? 0 : 1;
}
