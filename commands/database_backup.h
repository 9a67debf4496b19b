// Writing the database backup: the database file copied whole beside the backup and put in its
// place in one step, so that the previous backup stays as it was until the new one is complete
// and on the disk. Names and messages are the Back Up Database command's (commands/backup.h);
// this module only uses the platform file layer, so it runs on every disk layer.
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
