#include "database/compaction.h"

#include <map>
#include <vector>

#include "database/record_engine.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

CompactionResult Failed(CompactionOutcome outcome, IoError io) { return {outcome, io, -1, {}}; }

// Whether progress (when given) asks to stop.
bool StopAsked(const CompactionProgress& progress, CompactionStep step, int64_t done,
               int64_t total) {
  return progress && progress(step, done, total);
}

// Copies every record whose ActiveFlag is not 0 from the open database to temp, from temp's
// current position. The walk was checked before, but the file was closed for the ".cpt" copy in
// between, so it must again reach the end of the file.
CompactionResult CopyKeptRecords(Database& db, DiskFile& temp, const CompactionProgress& progress) {
  CompactionResult result;
  int64_t written = 0;
  ScanRecords(db, [&] {
    if (StopAsked(progress, CompactionStep::Writing, db.currentRecord, db.length)) {
      result = Failed(CompactionOutcome::Cancelled, IoError::None);
      return Visit::Stop;
    }
    const int32_t fileSize = CurrentHeader.FileSize();
    if (fileSize < 0) return Visit::Stop;
    if (CurrentHeader.ActiveFlag() == 0) return Visit::Continue;
    const int64_t recordSize = kHeaderSize + fileSize;
    if (written + recordSize > kMaxDatabaseSize) {
      result = Failed(CompactionOutcome::TooLarge, IoError::None);
      return Visit::Stop;
    }
    IoError writeError = FileWrite(temp, CurrentHeader.bytes.data(), size_t(kHeaderSize));
    IoError readError = IoError::None;
    bool cancelled = false;
    if (writeError == IoError::None) {
      int64_t done = db.currentRecord + kHeaderSize;
      readError = ReadContent(db, [&](const uint8_t* data, size_t size) {
        writeError = FileWrite(temp, data, size);
        done += int64_t(size);
        if (writeError == IoError::None &&
            StopAsked(progress, CompactionStep::Writing, done, db.length)) {
          cancelled = true;
          return IoError::Other;
        }
        return writeError;
      });
    }
    if (cancelled) {
      result = Failed(CompactionOutcome::Cancelled, IoError::None);
      return Visit::Stop;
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
  const bool reachedEnd = db.position == db.length && db.nextRecord <= db.length;
  if (result.outcome == CompactionOutcome::Compacted && !reachedEnd) {
    result = Failed(CompactionOutcome::DatabaseDamaged, IoError::None);
    result.damagedAt = db.currentRecord;
  }
  return result;
}

// The kept records into the temporary file, which ends right after them and is on the disk
// before anything else happens. On failure the incomplete temporary file is removed.
CompactionResult WriteTemporaryFile(const std::string& tempName,
                                    const CompactionProgress& progress) {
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
    result = CopyKeptRecords(db, temp, progress);
  }
  CloseDatabase(db);
  if (result.outcome == CompactionOutcome::Compacted) {
    error = FileSetEnd(temp);
    if (error == IoError::None) error = FileFlush(temp);
    if (error != IoError::None) result = Failed(CompactionOutcome::TemporaryFailed, error);
  }
  FileClose(temp);
  // Every record of a temporary file this run wrote is still in the database file; a partial
  // one only takes disk space (which may be what ran out).
  if (result.outcome != CompactionOutcome::Compacted) RemoveDiskFile(tempName);
  return result;
}

struct StoredContent {
  int64_t contentAt;
  int32_t fileSize;
};

// Whether size bytes at aAt in a equal those at bAt in b. stop (asked after every chunk with the
// position reached in a) may end the comparison early, with false.
bool SameBytes(DiskFile& a, int64_t aAt, DiskFile& b, int64_t bAt, int64_t size,
               const std::function<bool(int64_t reached)>& stop) {
  std::vector<uint8_t> left(size_t(std::min<int64_t>(size, int64_t(kContentChunkSize))));
  std::vector<uint8_t> right(left.size());
  for (int64_t done = 0; done < size;) {
    const size_t want = size_t(std::min<int64_t>(size - done, int64_t(left.size())));
    size_t gotLeft = 0, gotRight = 0;
    if (FileSeek(a, aAt + done) != IoError::None ||
        FileRead(a, left.data(), want, &gotLeft) != IoError::None ||
        FileSeek(b, bAt + done) != IoError::None ||
        FileRead(b, right.data(), want, &gotRight) != IoError::None || gotLeft != want ||
        gotRight != want || left != right) {
      return false;
    }
    done += int64_t(want);
    if (stop(aAt + done)) return false;
  }
  return true;
}

// The companion rule (see compaction.h) for the file at path against the open, whole database.
// Returns the cause when the companion cannot be opened; *holds says whether the rule forbids
// replacing it.
IoError HoldsRecordsMissingFrom(const std::string& path, Database& db,
                                const CompactionProgress& progress, bool* holds, bool* cancelled) {
  *holds = false;
  std::multimap<int32_t, StoredContent> stored;
  db.position = 0;
  ScanRecords(db, [&] {
    stored.insert({CurrentHeader.FileID(), {db.position, CurrentHeader.FileSize()}});
    return Visit::Continue;
  });

  Database companion;
  if (!OpenDatabaseFile(companion, path, OpenMode::MustExist)) return companion.openError;
  ScanRecords(companion, [&] {
    if (StopAsked(progress, CompactionStep::Checking, companion.currentRecord, companion.length)) {
      *cancelled = true;
      return Visit::Stop;
    }
    if (CurrentHeader.ActiveFlag() == 0) return Visit::Continue;
    // A header cut short holds no content, and no record can follow it.
    if (companion.position > companion.length) return Visit::Stop;
    const int32_t fileSize = CurrentHeader.FileSize();
    const int64_t present =
        std::min<int64_t>(std::max(fileSize, 0), companion.length - companion.position);
    const auto [first, last] = stored.equal_range(CurrentHeader.FileID());
    auto stop = [&](int64_t reached) {
      *cancelled =
          *cancelled || StopAsked(progress, CompactionStep::Checking, reached, companion.length);
      return *cancelled;
    };
    bool found = false;
    for (auto match = first; match != last && !found; ++match) {
      found = match->second.fileSize == fileSize &&
              SameBytes(companion.file, companion.position, db.file, match->second.contentAt,
                        present, stop);
    }
    if (*cancelled) return Visit::Stop;
    *holds = !found;
    return found ? Visit::Continue : Visit::Stop;
  });
  CloseDatabase(companion);
  return IoError::None;
}

// The walk and the companion rule, on the database as it is now.
CompactionResult CheckBeforeCompacting(const CompactionProgress& progress) {
  Database db;
  if (!OpenDatabase(db)) return Failed(CompactionOutcome::DatabaseUnreadable, db.openError);
  const WalkSummary walk = WalkWholeFile(db);
  CompactionResult result;
  if (walk.end != WalkEnd::AtEnd) {
    result = Failed(CompactionOutcome::DatabaseDamaged, IoError::None);
    result.damagedAt = walk.stopsAt;
  }
  for (const std::string& companion : {CompactionTempName(), CompactionCopyName()}) {
    if (result.outcome != CompactionOutcome::Compacted) break;
    if (!IsExistingFile(companion)) continue;
    bool holds = false;
    bool cancelled = false;
    if (IoError error = HoldsRecordsMissingFrom(companion, db, progress, &holds, &cancelled);
        error != IoError::None) {
      result = Failed(companion == CompactionTempName() ? CompactionOutcome::TemporaryFailed
                                                        : CompactionOutcome::CopyFailed,
                      error);
    } else if (cancelled) {
      result = Failed(CompactionOutcome::Cancelled, IoError::None);
    } else if (holds) {
      result = Failed(CompactionOutcome::CompanionHoldsRecords, IoError::None);
    }
    result.companion = companion;
  }
  CloseDatabase(db);
  return result;
}

}  // namespace

std::string CompactionCopyName() { return DatabaseFileName() + ".cpt"; }
std::string CompactionTempName() { return DatabaseFileName() + ".tmp"; }

CompactionResult RunCompaction(const RemoveFileProcedure& removeFile,
                               const CompactionProgress& progress) {
  const std::string databaseName = DatabaseFileName();
  const std::string copyName = CompactionCopyName();
  const std::string tempName = CompactionTempName();

  // A missing database file has nothing to copy; the run then leaves an empty one.
  const bool databaseExisted = IsExistingFile(databaseName);
  if (CompactionResult checked = CheckBeforeCompacting(progress);
      checked.outcome != CompactionOutcome::Compacted) {
    return checked;
  }

  // Told once before the former copy goes too: the platform's copy may not tell its progress.
  if (StopAsked(progress, CompactionStep::Copying, 0, 0)) {
    return Failed(CompactionOutcome::Cancelled, IoError::None);
  }
  if (IsExistingFile(copyName)) removeFile(copyName);
  // The copy is the user's only way back to the deleted records, so without it nothing is purged.
  if (databaseExisted) {
    bool cancelled = false;
    const IoError error = CopyDiskFile(databaseName, copyName, [&](int64_t done, int64_t total) {
      cancelled = StopAsked(progress, CompactionStep::Copying, done, total);
      return cancelled;
    });
    if (cancelled) return Failed(CompactionOutcome::Cancelled, IoError::None);
    if (error != IoError::None) return Failed(CompactionOutcome::CopyFailed, error);
  }

  if (CompactionResult written = WriteTemporaryFile(tempName, progress);
      written.outcome != CompactionOutcome::Compacted) {
    return written;
  }

  if (IoError error = ReplaceDiskFile(tempName, databaseName); error != IoError::None) {
    RemoveDiskFile(tempName);
    return Failed(CompactionOutcome::ReplaceFailed, error);
  }
  return {};
}

CompactionRecovery RecoverInterruptedCompaction() {
  const std::string tempName = CompactionTempName();
  if (!IsExistingFile(tempName)) return {};
  FileEntry database;
  if (FileEntryOf(DatabaseFileName(), database) == IoError::None && database.size > 0) return {};

  Database temp;
  if (!OpenDatabaseFile(temp, tempName, OpenMode::MustExist)) {
    return {CompactionRecoveryOutcome::TemporaryIncomplete, temp.openError};
  }
  const WalkSummary walk = WalkWholeFile(temp);
  const int64_t length = temp.length;
  CloseDatabase(temp);
  if (length == 0) return {};
  if (walk.end != WalkEnd::AtEnd) return {CompactionRecoveryOutcome::TemporaryIncomplete};
  if (IoError error = ReplaceDiskFile(tempName, DatabaseFileName()); error != IoError::None) {
    return {CompactionRecoveryOutcome::ReplaceFailed, error};
  }
  return {CompactionRecoveryOutcome::TemporaryPutInPlace};
}
