#include "database/record_content.h"

#include <algorithm>

#include "database/record_scan.h"

namespace {

// Opens the database and finds the first record with this ID; CurrentHeader is cleared first, so
// it reads all zero when the database is empty or cannot be opened.
IoError OpenAtRecord(Database& db, int32_t id) {
  CurrentHeader.Clear();
  if (!OpenDatabase(db)) return db.openError;
  const IoError found = FindRecord(db, id);
  if (found != IoError::None) CloseDatabase(db);
  return found;
}

}  // namespace

IoError GetFileContent(int32_t id, const ContentSink& sink) {
  Database db;
  if (IoError found = OpenAtRecord(db, id); found != IoError::None) return found;
  const IoError read = ReadContent(db, sink);
  CloseDatabase(db);
  return read;
}

IoError WriteContentToFile(int32_t id, const std::string& path) {
  Database db;
  if (IoError error = OpenAtRecord(db, id); error != IoError::None) return error;
  DiskFile target;
  IoError error = FileOpen(path, OpenMode::CreateIfMissing, target);
  // An existing file is written from its start and cut to the content's length.
  if (error == IoError::None) error = WriteContentTo(db, target);
  if (error == IoError::None) error = FileSetEnd(target);
  if (error == IoError::None) error = FileFlush(target);
  FileClose(target);
  CloseDatabase(db);
  return error;
}

IoError WriteContentToFile(int32_t id, DiskFile& target, const CopyProgress& progress) {
  Database db;
  IoError error = OpenAtRecord(db, id);
  if (error == IoError::None) {
    error = WriteContentTo(db, target, progress);
    CloseDatabase(db);
  }
  return error;
}

IoError WriteContentTo(Database& db, DiskFile& target, const CopyProgress& progress) {
  IoError error = target.readOnly ? IoError::AccessDenied : IoError::None;
  if (error == IoError::None) {
    const int64_t total = std::max<int64_t>(db.nextRecord - db.position, 0);
    int64_t done = 0;
    error = ReadContent(db, [&](const uint8_t* data, size_t size) {
      if (IoError written = FileWrite(target, data, size); written != IoError::None) return written;
      done += int64_t(size);
      return progress && progress(done, total) ? IoError::Other : IoError::None;
    });
  }
  return error;
}
