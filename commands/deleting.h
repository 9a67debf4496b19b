// Marking stored files deleted and undeleted, and the two clean-ups of the data folder. Each
// command function runs the whole command: refusal, confirmation, wait cursor, operation, reload.
// Records are only ever marked here; taking them out of the database file is compaction's job.
//
// A mark that cannot be written (the database file is held by another program or read-only) is
// noted with its reason, and the command shows it in one message box under its caption once it
// has finished. The checked-row commands and the two clean-ups show the progress window once they
// pass half a second, and stop at the next safe point when Cancel is pressed; the command then
// says in its message box how far it got. Marking stops between slices of records: the records
// marked before the cancel stay marked (each header rewrite is one write), the others are as they
// were, and no backup copy of an unmarked record is touched.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_host.h"

// Toolbar "Delete", Ctrl+X (refused while the deleted files are shown): marks the records of all
// checked rows deleted (in slices of File IDs in ascending order, each one walk of the database
// file), then removes the marked records' backup copies: only when DeleteOriginal is 1, as
// DeleteBackupFile would one by one, but with UseRecycleBin 1 in one Recycle Bin request for them
// all. The rows go with the reload that follows; no checked row: a beep.
void DeleteCheckedFilesCommand(CommandEnv& env);

// Toolbar "UnDelete" (only while the deleted files are shown): marks the records of all checked
// rows active, as Delete marks.
void UndeleteCheckedFilesCommand(CommandEnv& env);

// List menu "Delete": marks the selected row's record deleted, removes its row and deletes that
// record's backup copy permanently, whatever DeleteOriginal and UseRecycleBin say; a record that
// could not be marked keeps its row and its copy. A beep without a selection.
void DeleteSelectedFileCommand(CommandEnv& env);

// Deleted-list menu "UnDelete": marks the selected row's record active; a beep without a
// selection.
void UndeleteSelectedFileCommand(CommandEnv& env);

// "Delete All Files", toolbar "Delete All": MaxFileID back to 0 and saved, the list emptied,
// every file of the data folder (not folders, hidden or system files) removed through
// CommandFiles::Remove, the caption counters cleared. When the database file itself stays (held
// open elsewhere, hidden or system, or not yet reached when Cancel was pressed), MaxFileID gets its
// former value back and is saved again, and the user is told, so File IDs are never issued twice. A
// cancel leaves the files not yet reached and says how many were deleted.
void DeleteAllFilesCommand(CommandEnv& env);

// The backup copy of a record a command has just marked deleted (Restore with DeleteOnRestore):
// its name built from the row's path, File ID and storage date (CommandFiles::BackupCopyName);
// then, only when DeleteOriginal is 1 and the name lies in the data folder, removed through
// CommandFiles::Remove (the Recycle Bin as UseRecycleBin says). A path the ANSI code page cannot
// hold names no copy.
void DeleteBackupFile(CommandEnv& env, const std::wstring& path, int32_t id,
                      const std::wstring& storageDate);

// "Delete Backup Files": removes every "*.bak" file of the data folder through CommandFiles::Remove
// (the database backup too) and clears the caption counters. A cancel leaves the files not yet
// reached and says so.
void DeleteBackupFilesCommand(CommandEnv& env);
