/*
 * Builds the Windows path of a file's copy in the Unix trash from Wine's environment, and deletes
 * that copy together with its info entry.
 */
#include "tests/support/wine_trash.h"

#include <windows.h>

std::wstring WineTrashPathOf(const std::wstring& name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return std::wstring();
  // Wine hands the Unix environment on, but gives the home folder to Windows programs as
  // WINEHOMEDIR (\??\Z:\home\user) instead of HOME.
  wchar_t value[MAX_PATH] = {};
  std::wstring dataHome;
  if (GetEnvironmentVariableW(L"XDG_DATA_HOME", value, MAX_PATH)) {
    dataHome = L"Z:" + std::wstring(value);
  } else if (GetEnvironmentVariableW(L"WINEHOMEDIR", value, MAX_PATH)) {
    dataHome = value;
    if (dataHome.rfind(L"\\??\\", 0) == 0) dataHome.erase(0, 4);
    dataHome += L"\\.local\\share";
  } else {
    return std::wstring();
  }
  std::wstring path = dataHome + L"\\Trash\\files\\" + name;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

void RemoveFromWineTrash(const std::wstring& name) {
  std::wstring trashed = WineTrashPathOf(name);
  if (trashed.empty()) return;
  // DeleteFileW refuses a read-only file, so the attributes are cleared first.
  SetFileAttributesW(trashed.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(trashed.c_str());
  std::wstring info = trashed;
  // Searching from the end leaves a folder named "files" higher up in the path as it is.
  info.replace(info.rfind(L"\\files\\"), 7, L"\\info\\");
  DeleteFileW((info + L".trashinfo").c_str());
}
