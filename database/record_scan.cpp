#include "database/record_scan.h"

#include <vector>

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

}  // namespace

// Invariant 4: one 500-byte write at the start of the cursor's header; the content and every
// other record stay as they were.
IoError WriteHeaderInPlace(Database& db, const RecordCursor& record) {
  if (!db.file.IsOpen()) return db.openError == IoError::None ? IoError::NotFound : db.openError;
  if (record.headerAt < 0) return IoError::NotFound;
  if (db.file.readOnly) return IoError::AccessDenied;
  IoError error = FileSeek(db.file, record.headerAt);
  if (error == IoError::None)
    error = FileWrite(db.file, record.header.bytes.data(), size_t(kHeaderSize));
  db.position = record.ContentAt();
  // A header that was cut short by the end of the file is now whole.
  db.length = std::max(db.length, db.position);
  return error;
}

// Invariant 5: every step of the walk moves the position forward by at least the 500 header bytes,
// and a FileSize that is negative or points past the end ends the walk. Positions are 64-bit, so
// no 32-bit FileSize can wrap them.
IoError ScanRecords(Database& db, const std::function<Visit(const RecordCursor&)>& visit) {
  if (!db.file.IsOpen()) return IoError::None;
  RecordCursor record;
  while (db.position < db.length) {
    const int64_t start = db.position;
    if (IoError error = ReadAt(db, start, record.header.bytes.data(), size_t(kHeaderSize));
        error != IoError::None) {
      return error;
    }
    record.headerAt = start;
    db.position = record.ContentAt();
    if (visit(record) == Visit::Stop || record.header.FileSize() < 0) return IoError::None;
    db.position = record.End();
  }
  return IoError::None;
}

IoError ReadContent(Database& db, const RecordCursor& record, const ContentSink& sink) {
  const int64_t start = record.ContentAt();
  const int64_t end = record.End();
  if (record.headerAt < 0 || end <= start) return IoError::None;
  const int64_t inFile = std::clamp<int64_t>(db.length - start, 0, end - start);
  const IoError read = ReadInChunks(db.file, start, inFile, [&](const uint8_t* data, size_t size) {
    return sink ? sink(data, size) : IoError::None;
  });
  if (read != IoError::None) return read;
  // The part past the end of the file reads as zeros, handed out from one shared block, so a
  // record that claims far more than the file holds needs no buffer for them.
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  for (int64_t at = start + inFile; at < end;) {
    const size_t size = size_t(std::min<int64_t>(end - at, int64_t(kContentChunkSize)));
    at += int64_t(size);
    if (sink) {
      if (IoError error = sink(zeros.data(), size); error != IoError::None) return error;
    }
  }
  return IoError::None;
}

IoError FindRecord(Database& db, int32_t id, RecordCursor& found) {
  bool matched = false;
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    matched = record.header.FileID() == id;
    if (matched) found = record;
    return matched ? Visit::Stop : Visit::Continue;
  });
  if (read != IoError::None) return read;
  return matched ? IoError::None : IoError::NotFound;
}

IoError RewriteHeader(Database& db, const RecordCursor& record) {
  const IoError error = WriteHeaderInPlace(db, record);
  return error == IoError::None ? FileFlush(db.file) : error;
}
