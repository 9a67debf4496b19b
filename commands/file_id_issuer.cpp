/*
 * Issues IDs out of a block whose end is kept in ReservedFileIds, so most calls only raise a
 * counter.
 */
#include "commands/file_id_issuer.h"

#include <algorithm>

#include "commands/command_host.h"
#include "state/settings.h"

namespace {

// The File IDs one reservation covers.
constexpr int32_t kFileIdBlock = 1024;

}  // namespace

int32_t IssueNextFileId(int32_t highestInDatabase) {
  const int32_t last = std::max(Settings.MaxFileID, highestInDatabase);
  if (last == INT32_MAX) return 0;
  Settings.MaxFileID = last + 1;
  if (Settings.MaxFileID > ReservedFileIds) {
    // ID 5001 sets the end to 6024; min keeps the sum from overflowing near INT32_MAX.
    ReservedFileIds =
        Settings.MaxFileID + std::min(kFileIdBlock - 1, INT32_MAX - Settings.MaxFileID);
    SaveSettings(Host().Window());
  }
  return Settings.MaxFileID;
}

void EndFileIdReservation() {
  if (ReservedFileIds == 0) return;
  ReservedFileIds = 0;
  SaveSettings(Host().Window());
}
