// Start-up: the program's folders, the command-line tail and what it names, and the flag that
// installs a downloaded update after the message loop.
#pragma once

#include <string>

extern int InstallOnExit;

// Creates "files", "images" and "data" in the executable's folder when missing.
void CreateSubfolders();

// The command-line tail (the process command line without the program's name).
const std::wstring& CommandLineTail();
void SetCommandLineTail(const std::wstring& tail);  // set by the program entry and by tests

// Argument n >= 1 of tail: blanks (not tabs) separate, quotes group, "" is skipped; beyond the last
// argument the empty text. n == 0 gives the whole tail.
std::wstring CommandLineArgument(const std::wstring& tail, int n);

// Stores what the command line names; may end the main window ("quiet", Silent).
void LoadCommandLine();

// Exit code of the process: non-zero when a command-line item could not be stored.
int CommandLineExitCode();
