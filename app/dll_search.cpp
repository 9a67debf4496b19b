#include "app/dll_search.h"

#include <windows.h>

#include <initializer_list>

void RestrictDllSearchToSystemFolder() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A load that asks for the older search order (LOAD_WITH_ALTERED_SEARCH_PATH) still skips the
  // current directory.
  SetDllDirectoryW(L"");
}

void LoadSystemDllsFromTheSystemFolder() {
  for (const wchar_t* name : {L"msimg32.dll", L"rpcrt4.dll", L"combase.dll", L"ole32.dll"}) {
    LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}
