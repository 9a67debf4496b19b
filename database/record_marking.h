// Marking records deleted or active: ActiveFlag rewritten in place in the first record with each
// File ID, one header write per record and one flush per command. Nothing else is changed.
#pragma once

#include <cstdint>
#include <vector>

#include "database/file_header.h"
#include "platform/file.h"

// Set ActiveFlag 0 / 1 in the first record with this File ID, in place; the other 496 bytes
// written are the bytes just read. An ID that matches nothing changes nothing (NotFound).
// Returns None when the flag was written, otherwise why not; marked (when given) then receives
// the header as written.
IoError MarkRecordDeleted(int32_t id, FileHeader* marked = nullptr);
IoError MarkRecordActive(int32_t id, FileHeader* marked = nullptr);

// The same for many records in one walk of the file: for each ID, the first record with it gets
// ActiveFlag activeFlag. Returns the first failure; IDs that match nothing are passed over.
IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag);
