#include "database/record_index.h"

RecordIndex::RecordIndex() {
  if (!OpenDatabase(db_)) return;
  walkError_ = ScanRecords(db_, [&](const RecordCursor& record) {
    // emplace keeps an ID's first record: a later duplicate is never reached by File ID.
    firstRecord_.emplace(record.header.FileID(), record.headerAt);
    return Visit::Continue;
  });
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
