// Test support for stopping the real program at a file event: the native helper at_file_event
// (tests/support/linux, QB_AT_FILE_EVENT) watches folders with inotify and kills the program with
// SIGKILL right after the Nth event of a kind on a matching name, the way a crash or the task
// manager stops it, or creates a signal file there. Under Wine only; safe from any thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The helper was built and can be started (QB_AT_FILE_EVENT names it).
bool FileEventHelperPresent();

// What to wait for: an inotify event kind ("create", "open", "close_write", "moved_from",
// "moved_to", "delete") on the count-th entry of the folders whose name matches pattern (a shell
// pattern, letter case ignored).
struct FileEvent {
  std::vector<std::wstring> folders;  // Windows paths
  std::string kind;
  std::wstring pattern;
  int count = 1;
};

// How a run stopped at an event ended.
struct StoppedRun {
  bool killedAtEvent = false;  // the helper killed the program at the event
  std::string report;          // the helper's line ("killed create x.bak", "ended: ...")
  DWORD exitCode = 0;          // the program's, when it ended by itself
};

// Starts exe with the command-line tail in folder, suspended until the helper watches, and kills
// it at event; returns once the program has ended. The program's command line must hold a text
// unique to this run (its folder's name does). whileRunning, when given, is called once the
// program runs, with its process, to drive it (its window, say); the program may be killed or end
// while it runs.
StoppedRun RunProgramKilledAt(
    const std::wstring& exe, const std::wstring& tail, const std::wstring& folder,
    const FileEvent& event,
    const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = nullptr);

// A helper that creates signalFile at event, started and watching when this returns; false when it
// could not be started. WaitForFile(signalFile) then waits for the event.
bool SignalAtFileEvent(const FileEvent& event, const std::wstring& signalFile);

// Waits until path exists, up to timeoutMs (a guard against an event that never comes); whether it
// does.
bool WaitForFile(const std::wstring& path, DWORD timeoutMs = 120000);
