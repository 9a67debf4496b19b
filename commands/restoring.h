// Restoring stored files to disk, to their original paths or through the Save As dialog. Each
// command function runs the whole command: refusal, confirmation, wait cursor, operation, reload
// and one failure report.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_host.h"
#include "commands/command_outcome.h"

void RestoreCheckedFilesCommand(CommandEnv& env);  // toolbar "Restore"
void RestoreSelectedFileCommand(CommandEnv& env);  // list menu "Restore"

// Visits the rows from the first to the last and restores each checked one (without a dialog when
// its stored path is a plain full path, IsPlainPath, and its folder exists and no file is in the
// way, or AutoOverWrite is 1; otherwise through the Save As dialog, where the name "stop" ends the
// whole run). Every file is written whole (WriteDiskFile) with its FileDate as its last-write
// time, and never over one of the program's own files. The database file is not held while a
// dialog is open; it is walked anew after each. With DeleteOnRestore 1 each record restored or
// whose dialog was cancelled is marked deleted and its backup copy removed by DeleteBackupFile; a
// dialog that failed (an error, not the user's Cancel) writes and marks nothing. A write that
// fails (one of the program's own files among them) leaves its record as it was; it is collected
// in outcome, like a mark that fails, for the one report the command function shows at its end,
// which says why. Returns true when at least one row was checked.
bool RestoreChecked(CommandEnv& env, CommandOutcome& outcome);

// Restores the selected row (a beep without one): straight to its original path when that
// is a plain full path whose folder exists and where no file is, otherwise through the Save As
// dialog; written as RestoreChecked writes. With DeleteOnRestore 1 only the first branch marks
// the record deleted, and only when the write succeeded.
void RestoreSelected(CommandEnv& env, CommandOutcome& outcome);

// ---- text rules ---------------------------------------------------------------------------------

// The text up to and including the last "\" or ":"; empty when path has neither.
std::wstring FolderPart(const std::wstring& path);

// Whether a name chosen in the Save As dialog asks to stop: its file part (after the last "\" or
// ":", or the platform's own separator: "/" on POSIX), lower-cased, is "stop".
bool IsStopName(const std::wstring& chosen);
