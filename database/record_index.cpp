#include "database/record_index.h"

#include "database/record_scan.h"

RecordIndex::RecordIndex() {
  if (!OpenDatabase(db_)) return;
  walkError_ = ScanRecords(db_, [&] {
    // emplace keeps an ID's first record: a later duplicate is never reached by File ID.
    firstRecord_.emplace(CurrentHeader.FileID(), db_.currentRecord);
    return Visit::Continue;
  });
}

RecordIndex::~RecordIndex() { Close(); }

void RecordIndex::Close() {
  CloseDatabase(db_);
  firstRecord_.clear();
  walkError_ = IoError::None;
}

IoError RecordIndex::Find(int32_t id) {
  const auto found = firstRecord_.find(id);
  if (found == firstRecord_.end()) {
    const IoError error = Error();
    return error == IoError::None ? IoError::NotFound : error;
  }
  // The walk from the record's own start reads its header and stops there, as FindRecord does;
  // a header that cannot be read again leaves CurrentHeader holding some other record.
  db_.position = found->second;
  bool read = false;
  if (IoError error = ScanRecords(db_, [&] {
        read = true;
        return Visit::Stop;
      });
      error != IoError::None) {
    return error;
  }
  return read ? IoError::None : IoError::Other;
}
