// The record engine's File ID issuer: the next File ID, kept in the settings file's MaxFileID and
// reserved there in blocks before any record that carries it is appended.
#pragma once

#include <cstdint>

#include "commands/command_host.h"
#include "database/header_creation.h"

// MaxFileID := one above both MaxFileID and highestInDatabase; returns it. Returns 0 and changes
// nothing when that would pass 2,147,483,647. This is the record engine's File ID issuer.
// The settings file always holds a MaxFileID at least as high as every ID issued, before the
// ID's record is appended: an ID beyond the last reservation is issued inside the settings save's
// turn, from the larger of this copy's MaxFileID and the one another running copy wrote to the
// file, and that save (with the main window's geometry rule) writes a MaxFileID that reserves a
// block of IDs after it, so a store command of many files saves once per block, not once per
// file. A crash at any moment, or another copy storing at the same time, therefore never lets an
// ID be issued twice; it may leave IDs unused. When that save fails, no ID is issued:
// kFileIdNotReserved is returned.
int32_t IssueNextFileId(CommandEnv& env, int32_t highestInDatabase);

// At the end of a store command, once its records are flushed (or cut back): saves MaxFileID as
// the last ID issued, giving back the unused rest of the reservation. Nothing when none is held.
void EndFileIdReservation(CommandEnv& env);

// IssueNextFileId for env, as SetFileIdIssuer takes it.
FileIdIssuer FileIdIssuerFor(CommandEnv& env);
