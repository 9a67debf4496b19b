// A new record header for a disk file: its fields read from the file's entry and the clock, and
// its File ID from the issuer. It only makes the header; appending it is store_command's job.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/file_header.h"

// Issues the next File ID for CreateHeader: the File ID one above both MaxFileID and
// highestInDatabase becomes MaxFileID, is saved with the settings and returned; 0 when that would
// pass 2,147,483,647 (nothing is changed then). Set once at start-up; tests set their own. Until
// one is set, IDs come from a counter in memory.
using FileIdIssuer = std::function<int32_t(int32_t highestInDatabase)>;
// What an issuer returns when it could not reserve an ID (the settings file, which keeps the
// reservation, could not be written): no record may carry it.
constexpr int32_t kFileIdNotReserved = -1;
void SetFileIdIssuer(FileIdIssuer issuer);

// The disk file a header names. OriginalPath is ANSI text, so it is converted to a platform path
// here, the one place where the engine opens a file named by a record.
std::string StoredFilePath(const FileHeader& header);

// Fills every field of header for the file at path, starting from a zeroed header (so no bytes of
// whatever header held before remain after the terminators), and issues its File ID through the
// FileIdIssuer above highestFileId (a store command passes its own), which is used up even if the
// append then fails; FileID is 0 when no File ID is left and kFileIdNotReserved when none could be
// reserved. Returns the cause when the file's entry
// could not be read (FileSize and FileDate are then 0 and empty).
// path is ANSI text, as OriginalPath holds it. The entry is read from source, a platform path of
// the same file (the caller's spelling of it, which may differ from path in letter case: a
// lookup by the name as the disk spells it is the cheap one); empty: the file path names.
IoError CreateHeader(const std::string& path, FileHeader& header, int32_t highestFileId = 0,
                     const std::string& source = std::string());
