// The File IDs that this copy's running store command may have issued beyond its MaxFileID (the
// reservation of commands/file_id_issuer.h), which every settings save writes as the least
// MaxFileID (state/settings.h) until the command has ended. Portable: a number and nothing else.
#pragma once

#include <cstdint>

// 0 while no store command holds a reservation.
extern int32_t ReservedFileIds;
