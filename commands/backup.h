// Backup copies: plain copies of stored files in the data folder, named after File ID, storage
// time and file name; the database backup; and the removal of one record's copy.
#pragma once

#include <cstdint>
#include <string>

#include "database/file_header.h"

// The storage-time name of header's backup copy, e.g.
// <data folder>quillbay_000042_2024.03.05_14.07.09_my.notes.txt.bak
std::wstring BackupFileName(const FileHeader& header);

// The name built from a list row's cells, with the storage-time rule; then, only when
// DeleteOriginal is 1, RemoveFile(name).
void DeleteBackupFile(const std::wstring& path, int32_t id, const std::wstring& storageDate);

// "Create Backup" on the selected row: the stored content written to the name built with the
// storage-date replacements alone (my-notes.txt keeps its dash). No selected row: a beep. A copy
// that cannot be written is said in one message box.
void CreateBackup();

// "Back Up Database": the database file copied to its name + ".bak", overwriting the last one.
// A copy that cannot be made is removed again and said in one message box.
void BackUpDatabase();
