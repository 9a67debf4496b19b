#include "database/record_scan.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

}  // namespace

// Invariant 4: one 500-byte write at the start of the header read last; the content and every
// other record stay as they were.
IoError WriteHeaderInPlace(Database& db) {
  if (!db.file.IsOpen()) return db.openError == IoError::None ? IoError::NotFound : db.openError;
  if (db.currentRecord < 0) return IoError::NotFound;
  if (db.file.readOnly) return IoError::AccessDenied;
  IoError error = FileSeek(db.file, db.currentRecord);
  if (error == IoError::None)
    error = FileWrite(db.file, CurrentHeader.bytes.data(), size_t(kHeaderSize));
  db.position = db.currentRecord + kHeaderSize;
  // A header that was cut short by the end of the file is now whole.
  db.length = std::max(db.length, db.position);
  return error;
}

// Invariant 5: every step of the walk moves the position forward by at least the 500 header bytes,
// and a FileSize that is negative or points past the end ends the walk. Positions are 64-bit, so
// no 32-bit FileSize can wrap them.
IoError ScanRecords(Database& db, const std::function<Visit()>& visit) {
  if (!db.file.IsOpen()) return IoError::None;
  while (db.position < db.length) {
    const int64_t start = db.position;
    if (IoError error = ReadAt(db, start, CurrentHeader.bytes.data(), size_t(kHeaderSize));
        error != IoError::None) {
      return error;
    }
    const int32_t fileSize = CurrentHeader.FileSize();
    db.currentRecord = start;
    db.position = start + kHeaderSize;
    db.nextRecord = db.position + std::max<int32_t>(fileSize, 0);
    if (visit() == Visit::Stop || fileSize < 0) return IoError::None;
    db.position = db.nextRecord;
  }
  return IoError::None;
}

IoError ReadContent(Database& db, const ContentSink& sink) {
  const int64_t end = db.nextRecord;
  if (end <= db.position) return IoError::None;
  const int64_t inFile = std::clamp<int64_t>(db.length - db.position, 0, end - db.position);
  const IoError read =
      ReadInChunks(db.file, db.position, inFile, [&](const uint8_t* data, size_t size) {
        db.position += int64_t(size);
        return sink ? sink(data, size) : IoError::None;
      });
  if (read != IoError::None) return read;
  // The part past the end of the file reads as zeros, handed out from one shared block, so a
  // record that claims far more than the file holds needs no buffer for them.
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  while (db.position < end) {
    const size_t size = size_t(std::min<int64_t>(end - db.position, int64_t(kContentChunkSize)));
    db.position += int64_t(size);
    if (sink) {
      if (IoError error = sink(zeros.data(), size); error != IoError::None) return error;
    }
  }
  return IoError::None;
}

IoError FindRecord(Database& db, int32_t id) {
  bool matched = false;
  const IoError read = ScanRecords(db, [&] {
    matched = CurrentHeader.FileID() == id;
    return matched ? Visit::Stop : Visit::Continue;
  });
  if (read != IoError::None) return read;
  return matched ? IoError::None : IoError::NotFound;
}

IoError RewriteHeader(Database& db) {
  const IoError error = WriteHeaderInPlace(db);
  return error == IoError::None ? FileFlush(db.file) : error;
}
