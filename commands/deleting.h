// Marking stored files deleted and undeleted, and the two clean-ups of the data folder. Each
// command function runs the whole command: refusal, confirmation, wait cursor, operation, reload.
// Records are only ever marked here; taking them out of the database file is compaction's job.
#pragma once

void DeleteCheckedFilesCommand();    // toolbar "Delete", Ctrl+X
void UndeleteCheckedFilesCommand();  // toolbar "UnDelete"
void DeleteSelectedFileCommand();    // list menu "Delete"
void UndeleteSelectedFileCommand();  // deleted-list menu "UnDelete"
void DeleteAllFilesCommand();        // "Delete All Files", toolbar "Delete All"
void DeleteBackupFilesCommand();     // "Delete Backup Files"

// The four marking operations. A mark that cannot be written (the database file is held by
// another program or read-only) is noted with its reason, and the command function shows it in
// one message box under its caption once the command has finished.

// Marks the records of all checked rows deleted in one walk of the database file, then, from the
// last row to the first, removes each one's backup copy through DeleteBackupFile (only once the
// records were marked) and its row. Returns true when at least one row was checked.
bool DeleteChecked();

// Marks the records of all checked rows active in one walk. Returns true when a row was checked.
bool UndeleteChecked();

// Marks the selected row's record deleted, removes its row and deletes that record's backup copy
// permanently, whatever DeleteOriginal and UseRecycleBin say; a record that could not be marked
// keeps its row and its copy. MessageBeep(0) without a selection.
void DeleteSelected();

// Marks the selected row's record active; MessageBeep(0) without a selection.
void UndeleteSelected();

// "Delete All Files": MaxFileID back to 0 and saved, the list emptied, every file of the data
// folder (not folders, hidden or system files) removed through RemoveFile, the caption counters
// cleared. When the database file itself stays (held open elsewhere, hidden or system), MaxFileID
// gets its former value back and is saved again, and the user is told, so File IDs are never issued
// twice.
void ClearAll();

// Removes every "*.bak" file of the data folder through RemoveFile (the database backup too) and
// clears the caption counters.
void DeleteBackupFiles();
