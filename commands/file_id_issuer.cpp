#include "commands/file_id_issuer.h"

#include <algorithm>

#include "state/file_id_reservation.h"

namespace {

// The File IDs one reservation covers.
constexpr int32_t kFileIdBlock = 1024;

}  // namespace

int32_t IssueNextFileId(CommandEnv& env, int32_t highestInDatabase) {
  SettingsRecord& settings = env.settings;
  const auto issue = [highestInDatabase, &settings] {
    const int32_t last = std::max(settings.MaxFileID, highestInDatabase);
    if (last == INT32_MAX) return 0;
    settings.MaxFileID = last + 1;
    return settings.MaxFileID;
  };
  if (std::max(settings.MaxFileID, highestInDatabase) < ReservedFileIds) return issue();
  // A new reservation: this copy's MaxFileID may be older than the file's, which another running
  // copy may have raised since, so the ID is issued only once the save has merged the file's.
  const int32_t reservedBefore = ReservedFileIds;
  int32_t issued = 0;
  const bool saved = env.host.SaveSettings(MaxFileIdRule::NeverLower, [&] {
    issued = issue();
    if (issued != 0) {
      ReservedFileIds = issued + std::min(kFileIdBlock - 1, INT32_MAX - issued);
    }
  });
  if (saved) return issued;
  // The file does not hold the reservation, so no ID of it may be used (the one in MaxFileID is
  // simply left unused).
  ReservedFileIds = reservedBefore;
  return kFileIdNotReserved;
}

void EndFileIdReservation(CommandEnv& env) {
  if (ReservedFileIds == 0) return;
  ReservedFileIds = 0;
  env.host.SaveSettings();
}

FileIdIssuer FileIdIssuerFor(CommandEnv& env) {
  return [&env](int32_t highestInDatabase) { return IssueNextFileId(env, highestInDatabase); };
}
