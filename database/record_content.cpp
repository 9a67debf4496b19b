#include "database/record_content.h"

#include <algorithm>

#include "database/content_hash.h"
#include "database/record_finding.h"
#include "database/record_seal.h"

namespace {

// Opens the database and finds the first record with this ID, past damage too (as the list shows
// them); the database is closed again when none is found.
IoError OpenAtRecord(Database& db, int32_t id, RecordCursor& found) {
  if (!OpenDatabase(db)) return db.openError;
  const IoError error = FindRecordAlsoPastDamage(db, id, found);
  if (error != IoError::None) CloseDatabase(db);
  return error;
}

}  // namespace

IoError GetFileContent(int32_t id, const ContentSink& sink) {
  Database db;
  RecordCursor record;
  if (IoError found = OpenAtRecord(db, id, record); found != IoError::None) return found;
  const IoError read = ReadContent(db, record, sink);
  CloseDatabase(db);
  return read;
}

IoError WriteContentToFile(int32_t id, const std::string& path) {
  Database db;
  RecordCursor record;
  if (IoError error = OpenAtRecord(db, id, record); error != IoError::None) return error;
  DiskFile target;
  IoError error = FileOpen(path, OpenMode::CreateIfMissing, target);
  // An existing file is written from its start and cut to the content's length.
  if (error == IoError::None) error = WriteContentTo(db, record, target);
  if (error == IoError::None) error = FileSetEnd(target);
  if (error == IoError::None) error = FileFlush(target);
  FileClose(target);
  CloseDatabase(db);
  return error;
}

IoError WriteContentToFile(int32_t id, DiskFile& target, const CopyProgress& progress,
                           FileHeader* found) {
  Database db;
  RecordCursor record;
  IoError error = OpenAtRecord(db, id, record);
  if (error == IoError::None) {
    if (found) *found = record.header;
    error = WriteContentTo(db, record, target, progress);
    CloseDatabase(db);
  }
  return error;
}

// A sealed record whose fields no longer match is refused before anything is written; a sealed
// content is hashed as it is written and judged once it is all there.
IoError WriteContentTo(Database& db, const RecordCursor& record, DiskFile& target,
                       const CopyProgress& progress) {
  const SealState fields = HeaderSealState(record.header);
  IoError error = target.readOnly ? IoError::AccessDenied : IoError::None;
  if (fields == SealState::FieldsChanged) error = IoError::StoredCopyChanged;
  const int64_t total = record.End() - record.ContentAt();
  ContentHash hash(fields == SealState::Intact ? total : 0);
  if (error == IoError::None) {
    int64_t done = 0;
    error = ReadContent(db, record, [&](const uint8_t* data, size_t size) -> IoError {
      if (IoError written = FileWrite(target, data, size); written != IoError::None) return written;
      if (fields == SealState::Intact) hash.Update(data, size);
      done += int64_t(size);
      return progress && progress(done, total) ? IoError::Cancelled : IoError::None;
    });
  }
  if (error == IoError::None && fields == SealState::Intact &&
      SealStateOf(record.header, hash.Finish()) != SealState::Intact) {
    error = IoError::StoredCopyChanged;
  }
  return error;
}
