// The file write of the database backup, on the platform file layer alone (so it runs on every
// disk layer): the database file copied whole beside the backup and put in its place in one step.
// Names, attributes and messages are commands/backup.h's; the backup copies of stored files are
// platform/copy_file.h's files.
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
