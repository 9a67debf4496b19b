// Writing seals into records stored before sealing, and mending a sealed record's content in
// place from a file that has the sealed hash. These are the only writes that follow a Verify
// Database, and only when the user asked for them; nothing here decides on its own.
//
// Both refuse a database file whose header walk does not end at its length (as a store and a
// compaction do): a walk that lands in a fragment would take content bytes for a header.
#pragma once

#include <cstdint>
#include <string>

#include "database/record_engine.h"
#include "database/record_seal.h"

enum class SealingOutcome {
  Done,                 // sealed records are counted in sealed (a cancel stops it: cancelled)
  DatabaseUnavailable,  // could not be opened for writing (io)
  DatabaseDamaged,      // the walk stops at damagedAt before the file's end, or could not be
                        // read (io); nothing written
  WriteFailed,          // a write or flush failed (io); sealed counts those that are sealed
};
struct SealingResult {
  SealingOutcome outcome = SealingOutcome::Done;
  IoError io = IoError::None;
  int64_t damagedAt = -1;
  int64_t sealed = 0;
  bool cancelled = false;
};

// Seals every record that is not sealed: hashes its content and rewrites its header in place,
// changing nothing but Reserved (the seal, and a zero mask). Sealed records of any state are left
// as they are. A power cut at any moment leaves each record not sealed or sealed and intact,
// never a half seal: the hash and check go in first, with the tag still zero (not sealed), and
// are flushed; then the tags, flushed once more. progress (when given) is told the bytes of the
// file walked; returning true stops the walk, and the records hashed before are still sealed.
SealingResult SealUnsealedRecords(const CopyProgress& progress = nullptr);

enum class MendOutcome {
  Mended,               // the content was rewritten from source, flushed, read back and intact
  AlreadyIntact,        // the record's content matches its seal; nothing written
  NotFound,             // no record with this File ID starts at headerAt
  NotMendable,          // the record is not sealed, or its fields no longer match their check
  SourceDoesNotMatch,   // source's length or SHA-256 is not the sealed one; nothing written
  SourceUnreadable,     // source could not be opened or read (io); nothing written
  DatabaseUnavailable,  // could not be opened for writing (io)
  DatabaseDamaged,      // the walk does not end at the file's length (damagedAt), or could not
                        // be read (io); nothing written
  WriteFailed,          // a write or flush failed (io); the content may be partly rewritten
  StillChanged,         // written and flushed, but what reads back does not match the seal
};
struct MendResult {
  MendOutcome outcome = MendOutcome::Mended;
  IoError io = IoError::None;
  int64_t damagedAt = -1;
};

// Mends the content of the sealed record with File ID id whose header starts at headerAt (as
// Verify Database found it) from the file at source (a platform path, held without sharing
// meanwhile): only when source is exactly FileSize bytes long and its SHA-256 is the sealed hash
// is the content rewritten in place, in chunks; it is then flushed, read back and checked.
MendResult MendRecordContent(int32_t id, int64_t headerAt, const std::string& source);

// The SHA-256 of the whole file at path and its length; returns the cause when it cannot be
// opened or read.
IoError HashDiskFile(const std::string& path, Sha256Digest* digest, int64_t* length);
