// Test support for runs of the built program as a process of its own: where the build put it
// (QB_PROGRAM), starting a copy of it with a command line, and waiting for it to end. Safe to use
// from any thread of a test; it reports through its results, never through test assertions.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The file that the environment variable name points to, as a Windows path; empty when it is not
// set. The build sets such variables to Unix paths, which Wine sees on drive Z:.
std::wstring PathFromEnvironment(const wchar_t* name);

// The built quillbay.exe (QB_PROGRAM) as a Windows path; empty when QB_PROGRAM is not set.
std::wstring BuiltProgram();

// Starts exe with the command-line tail (the program's own name is put first, quoted) in the
// current folder folder. Returns the error of CreateProcessW, or 0 when the process runs.
DWORD StartProgram(const std::wstring& exe, const std::wstring& tail, const std::wstring& folder,
                   PROCESS_INFORMATION& process);

// The exit code WaitForProgram gives a process it had to end itself.
constexpr DWORD kProgramKilled = 0xDEAD;

// Waits for the started process to end and closes its handles; returns its exit code. Messages
// sent to this thread's windows meanwhile are handled (posted ones stay queued), so a process that
// sends to them never waits for this one. A process still running after timeoutMs is ended
// (kProgramKilled).
DWORD WaitForProgram(PROCESS_INFORMATION& process, DWORD timeoutMs);

// A visible top-level window of the process, or null.
HWND VisibleWindowOf(DWORD processId);

// The first top-level window, in the system's order, for which matches holds; null for none.
HWND FirstTopLevelWindow(const std::function<bool(HWND)>& matches);

// Starts this test program again, running only the (disabled) test named by filter, waits until
// that child creates signalFile - the moment it stands still at - and kills it there, the way a
// crash would. Returns whether the child reached the moment (false: it ended first, or took more
// than a minute).
bool RunChildTestKilledAtSignal(const std::wstring& filter, const std::wstring& signalFile);
