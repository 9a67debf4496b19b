/*
 * Judges records by their seals and tallies the verdicts in one report. VerifyDatabase opens the
 * file, scans its records with CheckRecordSeal and, if the scan completes, walks the file again to
 * learn how it ends. The scan's callback passes its result out through cancelled and failure,
 * which are examined after the scan.
 */
#include "database/verification.h"

#include <algorithm>

#include "database/content_hash.h"

IoError CheckRecordSeal(Database& db, const RecordCursor& record, SealState* state,
                        const CopyProgress& progress) {
  const SealState fields = HeaderSealState(record.header);
  if (fields != SealState::Intact) {
    *state = fields;
    return IoError::None;
  }
  // A negative FileSize counts as empty content.
  const int64_t size = std::max<int32_t>(record.header.FileSize(), 0);
  ContentHash hash(size);
  int64_t done = 0;
  const IoError read = ReadContent(db, record, [&](const uint8_t* data, size_t chunk) {
    hash.Update(data, chunk);
    done += int64_t(chunk);
    return progress && progress(done, size) ? IoError::Cancelled : IoError::None;
  });
  // Leaves *state untouched, so a caller must look at the error before the state.
  if (read != IoError::None) return read;
  *state = SealStateOf(record.header, hash.Finish());
  return IoError::None;
}

VerifyReport VerifyDatabase(const CopyProgress& progress) {
  VerifyReport report;
  Database db;
  if (!OpenDatabase(db)) {
    report.outcome = VerifyOutcome::DatabaseUnreadable;
    report.io = db.openError;
    return report;
  }
  bool cancelled = false;
  IoError failure = IoError::None;
  const IoError walked = ScanRecords(db, [&](const RecordCursor& record) {
    // The pending mark of an unfinished store is no record (the walk ends at it).
    if (record.header.FileSize() == kPendingFileSize) return Visit::Stop;
    if (progress && progress(record.headerAt, db.length)) {
      cancelled = true;
      return Visit::Stop;
    }
    SealState state = SealState::NotSealed;
    failure = CheckRecordSeal(db, record, &state, [&](int64_t done, int64_t) {
      // Turns the count within the content into a file offset: content starting at 10,500 with
      // 4,096 bytes read is reported as 14,596.
      cancelled = progress && progress(record.ContentAt() + done, db.length);
      return cancelled;
    });
    if (cancelled || failure != IoError::None) {
      report.stopsAt = record.headerAt;
      return Visit::Stop;
    }
    // Reached once a verdict exists, so a record whose check was stopped or failed is not counted.
    ++report.records;
    switch (state) {
      case SealState::Intact:
        ++report.intact;
        break;
      case SealState::NotSealed:
        ++report.notSealed;
        break;
      case SealState::UnknownLayout:
        ++report.laterLayout;
        break;
      case SealState::ContentChanged:
      case SealState::FieldsChanged:
        report.mismatches.push_back({record.header, record.headerAt, state});
        break;
    }
    return Visit::Continue;
  });
  // Tested first because a stop inside the content also leaves Cancelled in failure, which would
  // otherwise be reported as an unreadable database.
  if (cancelled) {
    report.outcome = VerifyOutcome::Cancelled;
  } else if (failure != IoError::None || walked != IoError::None) {
    report.outcome = VerifyOutcome::DatabaseUnreadable;
    report.io = failure != IoError::None ? failure : walked;
    if (walked != IoError::None) report.stopsAt = db.position;
  } else {
    // Damage found here leaves the outcome at Verified; walkEnd carries it, and AllSealedIntact
    // tests both.
    const WalkSummary walk = WalkWholeFile(db);
    report.walkEnd = walk.end;
    report.stopsAt = walk.stopsAt;
    if (walk.end == WalkEnd::ReadFailed) {
      report.outcome = VerifyOutcome::DatabaseUnreadable;
      report.io = walk.io;
    }
  }
  CloseDatabase(db);
  return report;
}
