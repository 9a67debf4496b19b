/*
 * Marks records by one header walk over a set of IDs still to be found; each match leaves the set,
 * so a later duplicate keeps its flag. A single ID goes through as a list of one, and the count of
 * headers written separates success from NotFound.
 */
#include "database/record_marking.h"

#include <set>

#include "database/record_scan.h"

namespace {

// Sets ActiveFlag in the first record of each ID, in one walk with one flush at its end.
// *marked counts the headers written.
IoError MarkFirstRecords(const std::vector<int32_t>& ids, int32_t activeFlag, size_t* marked) {
  *marked = 0;
  std::set<int32_t> pending(ids.begin(), ids.end());
  if (pending.empty()) return IoError::None;
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  IoError failure = IoError::None;
  const IoError read = ScanRecords(db, [&] {
    const auto match = pending.find(CurrentHeader.FileID());
    if (match == pending.end()) return Visit::Continue;
    pending.erase(match);
    CurrentHeader.SetActiveFlag(activeFlag);
    failure = WriteHeaderInPlace(db);
    if (failure != IoError::None) return Visit::Stop;
    ++*marked;
    return pending.empty() ? Visit::Stop : Visit::Continue;
  });
  // Stop makes ScanRecords return None, so a failed header write reaches the caller only through
  // failure.
  if (failure == IoError::None) failure = read;
  // Headers written before a failure stay changed, so they are flushed even then; the earlier
  // failure is still the one returned.
  if (*marked > 0) {
    if (const IoError flushed = FileFlush(db.file); failure == IoError::None) failure = flushed;
  }
  CloseDatabase(db);
  return failure;
}

IoError MarkOneRecord(int32_t id, int32_t activeFlag) {
  size_t marked = 0;
  const IoError error = MarkFirstRecords({id}, activeFlag, &marked);
  if (error != IoError::None) return error;
  return marked == 1 ? IoError::None : IoError::NotFound;
}

}  // namespace

IoError MarkRecordDeleted(int32_t id) { return MarkOneRecord(id, 0); }
IoError MarkRecordActive(int32_t id) { return MarkOneRecord(id, 1); }

IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag) {
  size_t marked = 0;
  return MarkFirstRecords(ids, activeFlag, &marked);
}
