// Where the process looks for the DLLs it loads: the system folder only, never the program's
// folder or the current directory. It must not load any DLL itself.
#pragma once

// Restricts every later DLL load of the process (the delay-loaded system DLLs of the program,
// and whatever they load in turn) to the system folder. Called first thing at the program's
// entry: every DLL but kernel32 and the C runtime is delay-loaded (cmake/windows.cmake), so none of
// them has been loaded before. A program folder is often a Downloads folder, where a planted
// version.dll or winmm.dll would otherwise run inside the program.
void RestrictDllSearchToSystemFolder();
