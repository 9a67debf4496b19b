#include "commands/backup_writes.h"

#include "platform/whole_file_write.h"

IoError WriteDatabaseBackup(const std::string& database, const std::string& backup,
                            const std::string& temporary, const CopyProgress& progress,
                            const std::function<IoError(const std::string& copy)>& prepare) {
  WholeFileSteps steps;
  // A copy by name, so that the backup has the database file's attributes and times as a file
  // copy gives them; the temporary created first makes sure that the name is this write's.
  steps.writeByName = [&](const std::string& copy) {
    return CopyDiskFile(database, copy, progress);
  };
  steps.beforeReplace = prepare;
  return WriteWholeThenReplace(backup, temporary, steps);
}
