// The command-line store: the tail of the process command line, storing what it names, and the
// report and exit code of a run that shows no window ("quiet", or Silent with a command line).
#pragma once

#include <string>

// Whether this run stores its command line without ever showing the window ("quiet", or Silent
// with a command line). Valid once the settings are loaded.
bool RunsWithoutWindow();

// A problem that start-up found and a run without a window cannot show: it goes on the run's
// report and makes the exit code 1.
void NoteStartUpProblem(const std::wstring& text);

// What start-up found that keeps no named file from being stored (records whose ActiveFlag is
// damaged): it goes on the same report, and the exit code still says whether everything named
// was stored.
void NoteStartUpFinding(const std::wstring& text);

// Whether the command-line tail names "quiet" (in any letter case) as one of its arguments.
bool CommandLineNamesQuiet();

// The command-line tail (the process command line without the program's name).
const std::wstring& CommandLineTail();
void SetCommandLineTail(const std::wstring& tail);  // set by the program entry and by tests

// Argument n >= 1 of tail: blanks (not tabs) separate, quotes group, "" is skipped; beyond the last
// argument the empty text. n == 0 gives the whole tail.
std::wstring CommandLineArgument(const std::wstring& tail, int n);

// Stores what the command line names; may end the main window ("quiet", Silent). Files that could
// not be stored are shown in one message box at the end, except in a "quiet" or Silent run, which
// shows nothing: its report - the start-up problems and the files not stored, written to the
// process's standard error when it has one - and its exit code tell instead.
void LoadCommandLine();

// In place of LoadCommandLine when nothing can be stored (a read-only vault): nothing named is
// stored and the exit code is 1. A Silent run, which shows no window, puts why on its report and
// ends the window; otherwise the window says why once it is shown.
void RefuseCommandLineStore(const std::wstring& why);

// Exit code of the process: 1 when a command-line item (other than "quiet") names nothing or
// could not be stored, when a file of a named folder could not be stored, or when a run without a
// window met a start-up problem; 0 otherwise.
int CommandLineExitCode();
