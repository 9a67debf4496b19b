// Backup copies: plain copies of stored files in the data folder, named after File ID, storage
// time and file name; the database backup; and the removal of one record's copy. Nothing here
// writes or removes a file outside the data folder.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_host.h"
#include "commands/own_files.h"
#include "database/file_header.h"

// The storage-time name of header's backup copy, e.g.
// <data folder>quillbay_000042_2024.03.05_14.07.09_my.notes.txt.bak
// Every name built here stays in the data folder: in the file name and the storage date taken
// from a record, "\", "/" and control characters become "_" and ":" becomes ".", and a name that
// would still resolve to another folder is "" (every writer and remover of copies then does
// nothing).
std::wstring BackupFileName(const FileHeader& header);

// At start-up: removes the temporary files (TemporaryCopyName) that a killed database backup (or
// a killed store of an earlier version) left in the data folder. Only while this process holds the
// database file (or there is none), so that no other running copy is in the middle of writing one;
// otherwise nothing is removed now.
void RemoveStaleTemporaryCopies();

// Removes a temporary copy (read-only or not). Nothing for an empty name.
void RemoveTemporaryCopy(const std::wstring& name);

// DeleteBackupFile, the removal of a restored record's copy, is in commands/deleting.h.

// "Create Backup" on the selected row: the stored content written to the name built with the
// storage-date replacements alone (my-notes.txt keeps its dash). No selected row: a beep. A copy
// that cannot be written is said in one message box.
void CreateBackup(CommandEnv& env);

// "Back Up Database": the database file copied to its name + ".bak", replacing the last one in
// one step once the copy is whole and flushed (it is written beside under TemporaryCopyName, with
// progress and Cancel). A copy that cannot be made (the database held by another running copy, a
// full disk, a read-only backup) leaves the previous backup as it was and is said, with why, in one
// message box.
void BackUpDatabase(CommandEnv& env);
