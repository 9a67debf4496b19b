// Verify Database: every record of the database file read and judged by its seal (intact, not
// sealed, content or fields changed), with where the header walk ends. It only reads; sealing
// records in place and mending content are seal_mending's.
#pragma once

#include <cstdint>
#include <vector>

#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "database/record_seal.h"

// The seal of record (on db, which the caller holds) judged against its content as it reads now.
// The content is read (streamed, in chunks) only when the header's own check holds; progress
// (when given) is told the content bytes read and may stop the read (Cancelled, with *state not
// set).
// Returns the cause of a read that failed.
IoError CheckRecordSeal(Database& db, const RecordCursor& record, SealState* state,
                        const CopyProgress& progress = nullptr);

enum class VerifyOutcome {
  Verified,            // every record the walk reaches was judged
  DatabaseUnreadable,  // the database file could not be opened or read (see io, stopsAt)
  Cancelled,           // progress asked to stop; the counts are those of the records before
};

struct VerifyReport {
  VerifyOutcome outcome = VerifyOutcome::Verified;
  IoError io = IoError::None;
  int64_t records = 0;
  int64_t intact = 0;
  int64_t notSealed = 0;
  int64_t laterLayout = 0;               // sealed by a later version: not judged
  std::vector<SealMismatch> mismatches;  // content or fields changed, in file order
  WalkEnd walkEnd = WalkEnd::AtEnd;      // how the header walk ended
  int64_t stopsAt = 0;                   // where it stopped (see WalkSummary)

  // Every sealed record intact and every record reached: what `quillbay.exe verify` exits 0 on.
  bool AllSealedIntact() const {
    return outcome == VerifyOutcome::Verified && mismatches.empty() &&
           (walkEnd == WalkEnd::AtEnd || walkEnd == WalkEnd::UnfinishedStore);
  }
};

// Walks the whole database file and judges every record. The file is held (no sharing) for the
// whole walk. progress (when given) is told the bytes of the file walked, after every record and
// every chunk of content; returning true stops the walk (Cancelled).
VerifyReport VerifyDatabase(const CopyProgress& progress = nullptr);
