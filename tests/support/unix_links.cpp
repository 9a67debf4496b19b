#include "tests/support/unix_links.h"

#include <windows.h>

#include "state/ansi_text.h"
#include "tests/support/file_events.h"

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

}  // namespace

bool MakeUnixLink(const std::wstring& target, const std::wstring& link) {
  const std::string unixTarget = UnixPathOf(target);
  const std::string unixLink = UnixPathOf(link);
  // Wine gives a Unix process no handle to wait on or exit code to read: ln's success is told by
  // a file the shell creates after it.
  const std::wstring done = link + L".linked";
  const std::string unixDone = UnixPathOf(done);
  if (unixTarget.empty() || unixLink.empty() || unixDone.empty()) return false;
  std::wstring commandLine = L"/bin/sh -c \"ln -s " + ShellWord(unixTarget) + L" " +
                             ShellWord(unixLink) + L" && : > " + ShellWord(unixDone) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return WaitForFile(done, 30000) && DeleteFileW(done.c_str()) != FALSE;
}
