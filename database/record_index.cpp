#include "database/record_index.h"

RecordIndex::RecordIndex() {
  if (!OpenDatabase(db_)) return;
  ScanRecords(db_, [&] {
    // emplace keeps an ID's first record: a later duplicate is never reached by File ID.
    firstRecord_.emplace(CurrentHeader.FileID(), db_.currentRecord);
    return Visit::Continue;
  });
}

RecordIndex::~RecordIndex() { Close(); }

void RecordIndex::Close() {
  CloseDatabase(db_);
  firstRecord_.clear();
}

bool RecordIndex::Find(int32_t id) {
  const auto found = firstRecord_.find(id);
  if (found == firstRecord_.end()) return false;
  // The walk from the record's own start reads its header and stops there, as FindRecord does.
  db_.position = found->second;
  ScanRecords(db_, [] { return Visit::Stop; });
  return true;
}
