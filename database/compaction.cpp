#include "database/compaction.h"

#include "database/record_engine.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

CompactionResult Failed(CompactionOutcome outcome, IoError io) { return {outcome, io}; }

// Copies every record whose ActiveFlag is not 0 from the open database to temp, from temp's
// current position. The walk must reach the end of the file: a header that cannot be read ends
// ScanRecords early, and stopping there would drop the records after it, so an early end counts
// as a failure to read the database.
CompactionResult CopyKeptRecords(Database& db, DiskFile& temp) {
  CompactionResult result;
  int64_t written = 0;
  bool walkEnded = db.length == 0;
  ScanRecords(db, [&] {
    const int32_t fileSize = CurrentHeader.FileSize();
    // A negative FileSize ends the walk (nothing after it can be found); its header is kept
    // like any other, with no content.
    walkEnded = fileSize < 0 || db.nextRecord >= db.length;
    if (CurrentHeader.ActiveFlag() == 0) return Visit::Continue;
    const int64_t recordSize = kHeaderSize + (fileSize < 0 ? 0 : fileSize);
    if (written + recordSize > kMaxDatabaseSize) {
      result = Failed(CompactionOutcome::TooLarge, IoError::None);
      return Visit::Stop;
    }
    IoError writeError = FileWrite(temp, CurrentHeader.bytes.data(), size_t(kHeaderSize));
    IoError readError = IoError::None;
    if (writeError == IoError::None) {
      readError = ReadContent(db, [&](const uint8_t* data, size_t size) {
        writeError = FileWrite(temp, data, size);
        return writeError;
      });
    }
    if (writeError != IoError::None) {
      result = Failed(CompactionOutcome::TemporaryFailed, writeError);
      return Visit::Stop;
    }
    if (readError != IoError::None) {
      result = Failed(CompactionOutcome::DatabaseUnreadable, readError);
      return Visit::Stop;
    }
    written += recordSize;
    return Visit::Continue;
  });
  if (result.outcome == CompactionOutcome::Compacted && !walkEnded) {
    result = Failed(CompactionOutcome::DatabaseUnreadable, IoError::Other);
  }
  return result;
}

// Steps 4 to 6: the kept records into the temporary file, which ends right after them and is on
// the disk before anything else happens. On failure the incomplete temporary file is removed.
CompactionResult WriteTemporaryFile(const std::string& tempName) {
  Database db;
  if (!OpenDatabase(db)) return Failed(CompactionOutcome::DatabaseUnreadable, db.openError);

  DiskFile temp;
  IoError error = FileOpen(tempName, OpenMode::CreateIfMissing, temp);
  if (error == IoError::None && temp.readOnly) error = IoError::AccessDenied;
  if (error != IoError::None) {
    if (temp.IsOpen()) FileClose(temp);
    CloseDatabase(db);
    return Failed(CompactionOutcome::TemporaryFailed, error);
  }

  CompactionResult result;
  if (error = FileSeek(temp, 0); error != IoError::None) {
    result = Failed(CompactionOutcome::TemporaryFailed, error);
  } else {
    result = CopyKeptRecords(db, temp);
  }
  CloseDatabase(db);
  if (result.outcome == CompactionOutcome::Compacted) {
    error = FileSetEnd(temp);
    if (error == IoError::None) error = FileFlush(temp);
    if (error != IoError::None) result = Failed(CompactionOutcome::TemporaryFailed, error);
  }
  FileClose(temp);
  // The temporary file is this run's scratch copy of records that are all still in the database
  // file; a partial one only takes disk space (which may be what ran out).
  if (result.outcome != CompactionOutcome::Compacted) RemoveDiskFile(tempName);
  return result;
}

}  // namespace

std::string CompactionCopyName() { return DatabaseFileName() + ".cpt"; }
std::string CompactionTempName() { return DatabaseFileName() + ".tmp"; }

CompactionResult RunCompaction(const RemoveFileProcedure& removeFile) {
  const std::string databaseName = DatabaseFileName();
  const std::string copyName = CompactionCopyName();
  const std::string tempName = CompactionTempName();

  if (IsExistingFile(copyName)) removeFile(copyName);
  // The copy is the user's only way back to the deleted records, so without it nothing is purged.
  // A missing database file has nothing to copy; the run then leaves an empty one.
  if (IsExistingFile(databaseName)) {
    if (IoError error = CopyDiskFile(databaseName, copyName); error != IoError::None) {
      return Failed(CompactionOutcome::CopyFailed, error);
    }
  }

  if (CompactionResult written = WriteTemporaryFile(tempName);
      written.outcome != CompactionOutcome::Compacted) {
    return written;
  }

  removeFile(databaseName);
  if (IsExistingFile(databaseName)) {
    return Failed(CompactionOutcome::DatabaseNotRemoved, IoError::None);
  }
  if (IoError error = RenameDiskFile(tempName, databaseName); error != IoError::None) {
    return Failed(CompactionOutcome::RenameFailed, error);
  }
  return {};
}
