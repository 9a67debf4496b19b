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

void CreateBackup();    // "Create Backup" on the selected row
void BackUpDatabase();  // "Back Up Database"
