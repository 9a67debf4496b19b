/*
 * Classifies how the database file ends and, at start-up, cuts off a store that never finished.
 * The walk keeps the start of the last header read as a candidate stopping point, then decides
 * from the read result, the last FileSize and the file length what lies there. Removal acts on
 * that summary alone, so it must get the summary of the same open file, before anything else is
 * written to it.
 */
#include "database/file_walk.h"

#include <algorithm>

#include "database/record_scan.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

// Whether the bytes from start to the end of the file are the pending mark written at start,
// whole (with whatever the command wrote after it) or torn after at least its known bytes.
IoError IsPendingMark(Database& db, int64_t start, bool* pending) {
  *pending = false;
  // Bytes past the end of the file come back from ReadAt as zeros, so the comparison below covers
  // only those really present.
  const int64_t present = std::min<int64_t>(db.length - start, kHeaderSize);
  // The text with its terminator takes 19 bytes and the offset 8, so a tail of 26 bytes is refused
  // and one of 27 is compared.
  if (present < int64_t(kPendingMarkKnownBytes)) return IoError::None;
  FileHeader found;
  if (IoError error = ReadAt(db, start, found.bytes.data(), size_t(kHeaderSize));
      error != IoError::None) {
    return error;
  }
  const FileHeader mark = PendingMarkAt(start);
  *pending = std::equal(found.bytes.begin(), found.bytes.begin() + present, mark.bytes.begin());
  return IoError::None;
}

}  // namespace

FileHeader PendingMarkAt(int64_t offset) {
  FileHeader mark;
  mark.SetOriginalPath(kPendingMarkText);
  for (size_t i = 0; i < 8; ++i) {
    // Offset 300 (0x012C) puts 0x2C at byte 19 and 0x01 at byte 20, so a mark copied to another
    // offset does not match.
    mark.bytes[sizeof kPendingMarkText + i] = uint8_t(uint64_t(offset) >> (8 * i));
  }
  mark.SetFileSize(kPendingFileSize);
  mark.SetActiveFlag(0);
  return mark;
}

WalkSummary WalkWholeFile(Database& db) {
  WalkSummary summary;
  db.position = 0;
  int64_t lastEnd = 0;  // where the last record read ends
  bool negative = false;
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    const FileHeader& header = record.header;
    summary.highestFileId = std::max(summary.highestFileId, header.FileID());
    // Overwritten for each record, so after the walk it describes the last one.
    negative = header.FileSize() < 0;
    summary.stopsAt = record.headerAt;
    lastEnd = record.End();
    // The count rises for every damaged flag, but only the first finds it at 0 and is recorded.
    if (IsDamagedActiveFlag(header.ActiveFlag()) && summary.damagedFlags++ == 0) {
      summary.firstDamagedFlagId = header.FileID();
      summary.firstDamagedFlagAt = record.headerAt;
    }
    return Visit::Continue;
  });
  // Tested first, because a partial walk proves nothing about the file's end.
  if (read != IoError::None) {
    summary.end = WalkEnd::ReadFailed;
    summary.io = read;
    summary.stopsAt = db.position;
  } else if (negative) {
    summary.end = WalkEnd::Damaged;
  } else if (lastEnd <= db.length && db.position >= db.length) {
    summary.end = WalkEnd::AtEnd;
    summary.stopsAt = db.length;
  } else {
    // The last header read is cut short, or its content is: only the pending mark may go.
    bool pending = false;
    if (IoError error = IsPendingMark(db, summary.stopsAt, &pending); error != IoError::None) {
      summary.end = WalkEnd::ReadFailed;
      summary.io = error;
    } else {
      summary.end = pending ? WalkEnd::UnfinishedStore : WalkEnd::Damaged;
    }
  }
  return summary;
}

IoError RemoveUnfinishedStore(Database& db, const WalkSummary& summary) {
  if (summary.end != WalkEnd::UnfinishedStore) return IoError::None;
  if (db.file.readOnly) return IoError::AccessDenied;
  return CutBackTo(db, summary.stopsAt);
}

WalkSummary RecoverDatabase() {
  Database db;
  if (!OpenDatabaseFile(db, DatabaseFileName(), OpenMode::MustExist)) {
    WalkSummary none;
    if (db.openError != IoError::NotFound) none.io = db.openError;
    return none;
  }
  WalkSummary summary = WalkWholeFile(db);
  // Only a failed cut replaces io, so the cause of a failed walk survives.
  if (IoError cut = RemoveUnfinishedStore(db, summary); cut != IoError::None) summary.io = cut;
  CloseDatabase(db);
  return summary;
}
