// Start-up, before the main window: the data folder handed to the record engine, the program's
// folders checked, and the database file recovered after a crash.
#pragma once

#include <string>

// Hands the data folder to the record engine as a platform path (UTF-8) and returns true. Every
// name that is valid UTF-16 converts exactly; a folder name with an unpaired surrogate (which NTFS
// allows) does not, and the engine would then look for its database relative to the current
// folder. For such a folder nothing is handed on: a message box says why (in a "quiet" run, the
// standard error handle) and the result is false, on which the program ends with exit code 1.
bool UseDataFolder();

// Whether every file the program names in its folder and its data folder (the settings file and
// its ".saving", the database's companions and journals, the update's ".exe.old") has a path of
// fewer than MAX_PATH characters, which the profile functions need. When one has not, says so
// once (as UseDataFolder does) and returns false, on which the program ends with exit code 1
// before it reads or writes any file: a cut path would name a file in another folder.
bool OwnPathsFit();

// Makes the data folder when it is missing and checks, by writing a probe file, that the program's
// folder and the data folder can be written, and that the database file (when there is one) can be
// opened for writing, before anything else is. When one cannot (a CD, a write-protected stick, a
// share with read rights, a file in the data folder's place, a read-only database file), the vault
// is opened read-only (state/vault_access.h), which the window says once it is shown. A "quiet"
// run, which exists only to store, says instead on its standard error handle which folder cannot
// be written and what to do, and the result is false, on which the program ends with exit code 1.
bool OpenVaultAccess();

// Says that the main window could not be created (error: the Win32 error), so nothing ran: on the
// standard error handle, and in a message box too when the run is not "quiet" and one can be shown.
// The program then ends with exit code 1.
void ReportNoWindow(unsigned long error);

// Start-up recovery, before the first LoadList can create an empty database file: a finished
// compaction or repair whose last step did not happen is put in place (RecoverInterruptedCompaction,
// RecoverInterruptedRepair), then
// a store command that a crash interrupted is cut off (RecoverDatabase). What was found - and a
// damaged or unreadable database file, or records whose ActiveFlag is damaged, all left exactly
// as they are - is said once: the compaction's in a message box at once, the database file's over
// the shown window (damage with the offer to repair it now), or, when the command line names
// "quiet" (no window), on the quiet run's report (damaged flags alone leave its exit code as it
// is).
void RecoverDatabaseAtStartup();
