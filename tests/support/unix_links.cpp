#include "tests/support/unix_links.h"

#include <windows.h>

#include "state/ansi_text.h"
#include "tests/support/file_events.h"
#include "tests/support/gui_harness.h"

std::string UnixPathOf(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return std::string();
  char* unix = convert(path.c_str());
  if (!unix) return std::string();
  std::string result = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

namespace {

// A Unix path as one word of a shell command: in single quotes, each quote of its own spelt out.
std::wstring ShellWord(const std::string& unixPath) {
  std::wstring word = L"'";
  for (wchar_t c : FromUtf8(unixPath))
    word += c == L'\'' ? std::wstring(L"'\\''") : std::wstring(1, c);
  return word + L"'";
}

// Runs command (Unix paths as ShellWord words) with /bin/sh; whether it succeeded. Wine gives a
// Unix process no handle to wait on or exit code to read: the shell writes the command's exit
// status into the file done (beside it first, then renamed, so that it is whole once it is seen).
bool RunUnixShell(const std::wstring& command, const std::wstring& done) {
  const std::string unixDone = UnixPathOf(done);
  if (unixDone.empty()) return false;
  const std::wstring status = ShellWord(unixDone + ".writing");
  std::wstring commandLine = L"/bin/sh -c \"{ " + command + L"; } >/dev/null 2>&1; echo $? > " +
                             status + L" && mv " + status + L" " + ShellWord(unixDone) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!WaitForFile(done, 30000)) return false;
  const std::string exitStatus = ReadFileBytes(done);
  DeleteFileW(done.c_str());
  return exitStatus == "0\n";
}

}  // namespace

bool MakeUnixLink(const std::wstring& target, const std::wstring& link) {
  const std::string unixTarget = UnixPathOf(target);
  const std::string unixLink = UnixPathOf(link);
  if (unixTarget.empty() || unixLink.empty()) return false;
  return RunUnixShell(L"ln -s " + ShellWord(unixTarget) + L" " + ShellWord(unixLink),
                      link + L".linked");
}

bool SetUnixImmutable(const std::vector<std::wstring>& paths, bool immutable,
                      const std::wstring& done) {
  std::wstring command = immutable ? L"chattr +i" : L"chattr -i";
  for (const std::wstring& path : paths) {
    const std::string unixPath = UnixPathOf(path);
    if (unixPath.empty()) return false;
    command += L" " + ShellWord(unixPath);
  }
  return RunUnixShell(command, done);
}
