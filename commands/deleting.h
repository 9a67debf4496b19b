// Marking stored files deleted and undeleted, and the two clean-ups of the data folder. Each
// command function runs the whole command: refusal, confirmation, wait cursor, operation, reload.
#pragma once

void DeleteCheckedFilesCommand();    // toolbar "Delete", Ctrl+X
void UndeleteCheckedFilesCommand();  // toolbar "UnDelete"
void DeleteSelectedFileCommand();    // list menu "Delete"
void UndeleteSelectedFileCommand();  // deleted-list menu "UnDelete"
void DeleteAllFilesCommand();        // "Delete All Files", toolbar "Delete All"
void DeleteBackupFilesCommand();     // "Delete Backup Files"

bool DeleteChecked();
bool UndeleteChecked();
void DeleteSelected();
void UndeleteSelected();
void ClearAll();
void DeleteBackupFiles();
