// Compaction: rewrites the database file without its deleted records, after keeping a copy of the
// file as it was (database file name + ".cpt") and building the new file under a temporary name
// (+ ".tmp"). Portable: it shows no messages, and how a file is removed (Recycle Bin or a
// permanent delete) is left to the caller.
//
// Invariants:
//  1. The database file itself is never written: the kept records go to the temporary file.
//  2. The database file is removed only after the temporary file holds every kept record, has
//     been cut at its end and flushed to the disk; any failure before that leaves it unchanged.
//  3. Kept records are copied unchanged (all 500 header bytes, then FileSize content bytes) and in
//     file order; content moves in chunks of at most kContentChunkSize bytes.
#pragma once

#include <functional>
#include <string>

#include "platform/file.h"

// The companions of the database file: DatabaseFileName() + ".cpt" and + ".tmp".
std::string CompactionCopyName();
std::string CompactionTempName();

enum class CompactionOutcome {
  Compacted,           // the database file holds the kept records; no temporary file is left
  CopyFailed,          // the ".cpt" copy of the existing database file could not be made
  DatabaseUnreadable,  // the database file could not be opened or read to its end
  TemporaryFailed,     // the temporary file could not be opened, written, cut or flushed
  TooLarge,            // the kept records would make a file larger than kMaxDatabaseSize
  DatabaseNotRemoved,  // the database file is still there, unchanged; the temporary file beside it
  RenameFailed,  // the database file is gone; the records are in the temporary file and ".cpt"
};

struct CompactionResult {
  CompactionOutcome outcome = CompactionOutcome::Compacted;
  IoError io = IoError::None;  // the cause, where a platform call failed

  // True for the outcomes that leave the database file exactly as it was before the run.
  bool DatabaseUnchanged() const {
    return outcome != CompactionOutcome::Compacted && outcome != CompactionOutcome::RenameFailed;
  }
};

// Removes a disk file the way the user's options ask; failures are not reported (the run checks
// afterwards whether the file is gone).
using RemoveFileProcedure = std::function<void(const std::string& path)>;

// The whole run after the user agreed: an old ".cpt" is removed with removeFile and the database
// file copied to ".cpt" (skipped when there is no database file, which then ends up empty); every
// record whose ActiveFlag is not 0 is copied to the temporary file from its first byte, which is
// then cut at its end (so a longer leftover loses its tail) and flushed; the database file is
// removed with removeFile and the temporary file renamed to it. The run stops at the first
// failure and says which. The outcomes before DatabaseNotRemoved leave the database file as it was
// and remove the temporary file once this run has begun writing it (it is incomplete); a leftover
// temporary file that this run never opened stays. Uses CurrentHeader; MaxFileID is not touched.
CompactionResult RunCompaction(const RemoveFileProcedure& removeFile);
