// Start-up: the program's folders, the command-line tail and what it names, and the flag that
// installs a downloaded update after the message loop.
#pragma once

#include <string>

extern int InstallOnExit;

// Creates "files", "images" and "data" in the executable's folder when missing.
void CreateSubfolders();

// Hands the data folder to the record engine as a platform path (UTF-8) and returns true. Every
// name that is valid UTF-16 converts exactly; a folder name with an unpaired surrogate (which NTFS
// allows) does not, and the engine would then look for its database relative to the current
// folder. For such a folder nothing is handed on: a message box says why (in a "quiet" run, the
// standard error handle) and the result is false, on which the program ends with exit code 1.
bool UseDataFolder();

// Makes the data folder when it is missing and checks, by writing a probe file, that the program's
// folder and the data folder can be written, before anything else is. When one cannot (a
// read-only or protected folder, a file in the data folder's place), says so once, with the
// folder and what to do (move the Quillbay folder to one the user owns), and returns false, on
// which the program ends with exit code 1 instead of failing command by command. In a "quiet"
// run the same words go to the standard error handle instead of a message box.
bool ProgramFoldersWritable();

// Start-up recovery, before the first LoadList can create an empty database file: a finished
// compaction whose last step did not happen is put in place (RecoverInterruptedCompaction), then
// a store command that a crash interrupted is cut off (RecoverDatabase). What was found - and a
// damaged or unreadable database file, which is left exactly as it is - is said once, in a
// message box, or, when the command line names "quiet" (no window), on the quiet run's report.
void RecoverDatabaseAtStartup();

// Whether this run stores its command line without ever showing the window ("quiet", or Silent
// with a command line). Valid once the settings are loaded.
bool RunsWithoutWindow();

// A problem that start-up found and a run without a window cannot show: it goes on the run's
// report and makes the exit code 1.
void NoteStartUpProblem(const std::wstring& text);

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

// Exit code of the process: 1 when a command-line item (other than "quiet") names nothing or
// could not be stored, when a file of a named folder could not be stored, or when a run without a
// window met a start-up problem; 0 otherwise.
int CommandLineExitCode();
