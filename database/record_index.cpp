#include "database/record_index.h"

#include "database/record_finding.h"

RecordIndex::RecordIndex() {
  if (!OpenDatabase(db_)) return;
  RecordCursor last;
  walkError_ = ScanRecords(db_, [&](const RecordCursor& record) {
    // emplace keeps an ID's first record: a later duplicate is never reached by File ID.
    firstRecord_.emplace(record.header.FileID(), record.headerAt);
    last = record;
    return Visit::Continue;
  });
  // The list shows the records found past damage too (LoadList); they are reached the same way.
  if (walkError_ == IoError::None && WalkStoppedShort(db_, last)) {
    FindingVisits visits;
    visits.record = [&](const FoundRecord& found) {
      if (found.pastDamage)
        firstRecord_.emplace(found.record.header.FileID(), found.record.headerAt);
      return Visit::Continue;
    };
    FindingSummary summary;
    walkError_ = FindRecords(db_, visits, &summary);
  }
}

RecordIndex::~RecordIndex() { Close(); }

void RecordIndex::Close() {
  CloseDatabase(db_);
  firstRecord_.clear();
  walkError_ = IoError::None;
}

IoError RecordIndex::Find(int32_t id, RecordCursor& found) {
  const auto first = firstRecord_.find(id);
  if (first == firstRecord_.end()) {
    const IoError error = Error();
    return error == IoError::None ? IoError::NotFound : error;
  }
  // The walk from the record's own start reads its header and stops there, as FindRecord does;
  // a header that cannot be read again leaves found as it was.
  db_.position = first->second;
  bool read = false;
  if (IoError error = ScanRecords(db_,
                                  [&](const RecordCursor& record) {
                                    found = record;
                                    read = true;
                                    return Visit::Stop;
                                  });
      error != IoError::None) {
    return error;
  }
  return read ? IoError::None : IoError::Other;
}
