#include "app/dll_search.h"

#include <windows.h>

void RestrictDllSearchToSystemFolder() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A load that asks for the older search order (LOAD_WITH_ALTERED_SEARCH_PATH) still skips the
  // current directory.
  SetDllDirectoryW(L"");
}
