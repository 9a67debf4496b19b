/*
 * Single-ID and many-ID calls share one walk that opens the database, rewrites matching headers as
 * it meets them and closes the file. The set of IDs still wanted steers it: each match leaves the
 * set, and an empty set ends the walk early.
 */
#include "database/record_marking.h"

#include <functional>
#include <set>

#include "database/record_scan.h"

namespace {

// Sets ActiveFlag in the first record of each ID, in one walk with one flush at its end.
// onMarked (when given) gets each header written.
IoError MarkFirstRecords(const std::vector<int32_t>& ids, int32_t activeFlag,
                         const std::function<void(const FileHeader&)>& onMarked) {
  size_t written = 0;
  // Repeated IDs collapse here: {7, 7, 9} waits for two matches, not three.
  std::set<int32_t> pending(ids.begin(), ids.end());
  if (pending.empty()) return IoError::None;
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  IoError failure = IoError::None;
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    const auto match = pending.find(record.header.FileID());
    if (match == pending.end()) return Visit::Continue;
    // Removed before the write, so a later record with the same ID is passed over.
    pending.erase(match);
    RecordCursor marked = record;
    marked.header.SetActiveFlag(activeFlag);
    failure = WriteHeaderInPlace(db, marked);
    if (failure != IoError::None) return Visit::Stop;
    ++written;
    if (onMarked) onMarked(marked.header);
    return pending.empty() ? Visit::Stop : Visit::Continue;
  });
  // A failed write stops the walk through Visit::Stop, so its error is kept ahead of the scan's
  // result.
  if (failure == IoError::None) failure = read;
  if (written > 0) {
    // Headers written before a failure are flushed too; the earlier error still wins.
    if (const IoError flushed = FileFlush(db.file); failure == IoError::None) failure = flushed;
  }
  CloseDatabase(db);
  return failure;
}

IoError MarkOneRecord(int32_t id, int32_t activeFlag, FileHeader* marked) {
  // An unmatched ID also gives None from the walk; only the callback tells it apart.
  bool written = false;
  const IoError error = MarkFirstRecords({id}, activeFlag, [&](const FileHeader& header) {
    written = true;
    if (marked) *marked = header;
  });
  if (error != IoError::None) return error;
  return written ? IoError::None : IoError::NotFound;
}

}  // namespace

IoError MarkRecordDeleted(int32_t id, FileHeader* marked) { return MarkOneRecord(id, 0, marked); }
IoError MarkRecordActive(int32_t id, FileHeader* marked) { return MarkOneRecord(id, 1, marked); }

IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag) {
  return MarkFirstRecords(ids, activeFlag, nullptr);
}
