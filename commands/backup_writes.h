// The file writes of backups, on the platform file layer alone (so they run on every disk layer):
// the database backup, copied whole beside the backup and put in its place in one step, and a
// backup copy's file, which a store writes while it appends the record and keeps once it is on the
// disk. Names, attributes, times and messages are commands/backup.h's.
#pragma once

#include <functional>
#include <string>

#include "platform/file.h"

// Copies database to temporary (a free name beside backup: a stale one is the caller's to remove
// first), with progress, whose stop is a failure (IoError::Other); then runs prepare (when given)
// on the finished copy by its name and puts it in backup's place in one step. A failure leaves
// backup as it was and no temporary.
IoError WriteDatabaseBackup(const std::string& database, const std::string& backup,
                            const std::string& temporary, const CopyProgress& progress,
                            const std::function<IoError(const std::string& copy)>& prepare);

// A backup copy is created over any file of its name (OpenMode::RemovedOnClose), so that a failed
// or killed write leaves no part of it, and receives the content as the store reads it. Before the
// store commits the record, the copy is kept: flushed, so that the copy of a stored record is whole
// after a power cut too, and then no longer removed on close. The copy stays open.
IoError CreateBackupCopyFile(const std::string& path, DiskFile& copy);
IoError KeepBackupCopyFile(DiskFile& copy);
