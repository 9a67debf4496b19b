// The File ID index of one command that reaches many records (restoring every checked row): one
// walk of the database file notes where the first record of each File ID starts, the record that
// every operation by File ID acts on, and the file stays open - held - until the index is closed,
// so the offsets stay true. It reads the file and never writes it.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "database/record_engine.h"
#include "database/record_scan.h"

class RecordIndex {
 public:
  // Opens the database file (as OpenDatabase does) and walks it once; when the walk stops short of
  // the file's end, the records found past the damage (record_finding.h) are indexed too, after
  // those of the walk. When it cannot be opened,
  // the index is empty and Find matches nothing; Error says why. When a read fails during the
  // walk, the records before it are indexed and Find gives that failure for any other ID (the
  // record may lie beyond it).
  RecordIndex();
  ~RecordIndex();
  RecordIndex(const RecordIndex&) = delete;
  RecordIndex& operator=(const RecordIndex&) = delete;

  // Closes the database file (also done by the destructor); the index then matches nothing.
  void Close();

  // FindRecord without a walk: found := the first record with this File ID, read again from
  // the file, ready for ReadContent or WriteContentTo on Open(). Returns None when a record
  // matched; otherwise NotFound, or why the index cannot say (the database could not be opened,
  // or a read failed: the walk's or this header's).
  IoError Find(int32_t id, RecordCursor& found);

  Database& Open() { return db_; }
  // Why the index is not whole: the open's failure or the walk's failed read; None when whole.
  IoError Error() const { return db_.openError != IoError::None ? db_.openError : walkError_; }

 private:
  Database db_;
  IoError walkError_ = IoError::None;
  std::unordered_map<int32_t, int64_t> firstRecord_;
};
