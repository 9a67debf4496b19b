// Where the process looks for the DLLs it loads: the system folder only, never the program's
// folder or the current directory.
#pragma once

// Restricts every later DLL load of the process (the delay-loaded system DLLs of the program,
// and whatever they load in turn) to the system folder. Called first thing at the program's
// entry: every DLL but kernel32 and the C runtime is delay-loaded (cmake/windows.cmake), so none of
// them has been loaded before. A program folder is often a Downloads folder, where a planted
// version.dll or winmm.dll would otherwise run inside the program.
void RestrictDllSearchToSystemFolder();

// Loads, from the system folder, the DLLs that the system's own DLLs load later with a search of
// their own, which under Wine passes over the restriction above (uxtheme loads msimg32; the shell
// and the common dialogs load rpcrt4, combase and ole32): every later load of these names then
// takes the module already loaded, so that a copy planted beside the program never runs, whatever
// load order the user set. Called right after RestrictDllSearchToSystemFolder.
void LoadSystemDllsFromTheSystemFolder();
