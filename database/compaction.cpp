#include "database/compaction.h"

#include <algorithm>
#include <map>
#include <vector>

#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "database/seal_check_pool.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

CompactionResult Failed(CompactionOutcome outcome, IoError io) { return {outcome, io, -1, {}, {}}; }

// Whether progress (when given) asks to stop.
bool StopAsked(const CompactionProgress& progress, CompactionStep step, int64_t done,
               int64_t total) {
  return progress && progress(step, done, total);
}

// Copies every record whose ActiveFlag is not 0 from the open database, from its first record, to
// temp, from temp's current position. The walk was checked before under the same hold; a read
// that now finds otherwise stops the run all the same.
CompactionResult CopyKeptRecords(Database& db, DiskFile& temp, const CompactionProgress& progress) {
  CompactionResult result;
  db.position = 0;
  std::vector<SealMismatch> mismatches;  // the ones the header alone shows
  SealCheckPool seals;
  RecordCursor last;  // the last record the walk read
  const IoError walked = ScanRecords(db, [&](const RecordCursor& record) {
    last = record;
    if (StopAsked(progress, CompactionStep::Writing, record.headerAt, db.length)) {
      result = Failed(CompactionOutcome::Cancelled, IoError::None);
      return Visit::Stop;
    }
    const int32_t fileSize = record.header.FileSize();
    if (fileSize < 0) return Visit::Stop;
    if (record.header.ActiveFlag() == 0) return Visit::Continue;
    IoError writeError = FileWrite(temp, record.header.bytes.data(), size_t(kHeaderSize));
    IoError readError = IoError::None;
    bool cancelled = false;
    const SealState fields = HeaderSealState(record.header);
    if (fields == SealState::Intact) seals.Begin(record.header, record.headerAt);
    if (writeError == IoError::None) {
      int64_t done = record.ContentAt();
      readError = ReadContent(db, record, [&](const uint8_t* data, size_t size) -> IoError {
        if (fields == SealState::Intact) seals.Update(data, size);
        writeError = FileWrite(temp, data, size);
        done += int64_t(size);
        if (writeError == IoError::None &&
            StopAsked(progress, CompactionStep::Writing, done, db.length)) {
          cancelled = true;
          return IoError::Cancelled;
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
    if (fields == SealState::Intact) {
      seals.End();
    } else if (fields == SealState::FieldsChanged) {
      mismatches.push_back({record.header, record.headerAt, fields});
    }
    return Visit::Continue;
  });
  const bool reachedEnd =
      db.position == db.length && (last.headerAt < 0 || last.End() <= db.length);
  if (result.outcome == CompactionOutcome::Compacted && walked != IoError::None) {
    result = Failed(CompactionOutcome::DatabaseUnreadable, walked);
  } else if (result.outcome == CompactionOutcome::Compacted && !reachedEnd) {
    result = Failed(CompactionOutcome::DatabaseDamaged, IoError::None);
    result.damagedAt = last.headerAt;
  }
  if (result.outcome == CompactionOutcome::Compacted) {
    result.mismatches = seals.Finish();
    result.mismatches.insert(result.mismatches.end(), mismatches.begin(), mismatches.end());
    std::sort(result.mismatches.begin(), result.mismatches.end(),
              [](const SealMismatch& a, const SealMismatch& b) { return a.headerAt < b.headerAt; });
  }
  return result;
}

// The kept records of db, which the caller holds, into the temporary file, which ends right after
// them and is on the disk before anything else happens. On failure the incomplete temporary file
// is removed.
CompactionResult WriteTemporaryFile(Database& db, const std::string& tempName,
                                    const CompactionProgress& progress) {
  DiskFile temp;
  IoError error = FileOpen(tempName, OpenMode::CreateIfMissing, temp);
  if (error == IoError::None && temp.readOnly) error = IoError::AccessDenied;
  if (error != IoError::None) {
    if (temp.IsOpen()) FileClose(temp);
    return Failed(CompactionOutcome::TemporaryFailed, error);
  }

  CompactionResult result;
  if (error = FileSeek(temp, 0); error != IoError::None) {
    result = Failed(CompactionOutcome::TemporaryFailed, error);
  } else {
    result = CopyKeptRecords(db, temp, progress);
  }
  if (result.outcome == CompactionOutcome::Compacted) {
    error = FileSetEnd(temp);
    if (error == IoError::None) error = FileFlush(temp);
    if (error != IoError::None) result = Failed(CompactionOutcome::TemporaryFailed, error);
  }
  FileClose(temp);
  // Every record of a temporary file this run wrote is still in the database file; a partial
  // one only takes disk space (which may be what ran out), so its removal is best effort.
  if (result.outcome != CompactionOutcome::Compacted) (void)RemoveDiskFile(tempName);
  return result;
}

struct StoredContent {
  int64_t contentAt;
  int32_t fileSize;
};

// Reads exactly size bytes at position; fewer is a failure (the callers ask only for bytes that
// the file's length holds).
IoError ReadExactly(DiskFile& file, int64_t position, uint8_t* buffer, size_t size) {
  IoError error = FileSeek(file, position);
  size_t got = 0;
  if (error == IoError::None) error = FileRead(file, buffer, size, &got);
  if (error == IoError::None && got != size) error = IoError::Other;
  return error;
}

// Whether size bytes at aAt in a equal those at bAt in b (*same); both ranges lie inside their
// files. stop (asked after every chunk with the position reached in a) may end the comparison
// early, with *same false. Returns the cause of a read that failed.
IoError SameBytes(DiskFile& a, int64_t aAt, DiskFile& b, int64_t bAt, int64_t size,
                  const std::function<bool(int64_t reached)>& stop, bool* same) {
  *same = false;
  std::vector<uint8_t> other(size_t(std::clamp<int64_t>(size, 0, int64_t(kContentChunkSize))));
  int64_t done = 0;
  bool ended = false;  // the bytes differ, or stop asked
  const IoError read = ReadInChunks(a, aAt, size, [&](const uint8_t* data, size_t chunk) {
    if (IoError error = ReadExactly(b, bAt + done, other.data(), chunk); error != IoError::None) {
      return error;
    }
    done += int64_t(chunk);
    ended = !std::equal(data, data + chunk, other.data()) || stop(aAt + done);
    return IoError(ended ? IoError::Cancelled : IoError::None);
  });
  if (ended) return IoError::None;
  *same = read == IoError::None;
  return read;
}

// The companion rule (see compaction.h) for the file at path against the open, whole database.
// Only records that the walk of the companion reaches count: a header with a negative FileSize is
// no record (the walk ends there), and neither is a header cut short. Returns the cause when the
// companion cannot be opened or a read of either file fails; *holds says whether the rule forbids
// replacing it.
IoError HoldsRecordsMissingFrom(const std::string& path, Database& db,
                                const CompactionProgress& progress, bool* holds, bool* cancelled) {
  *holds = false;
  std::multimap<int32_t, StoredContent> stored;
  db.position = 0;
  if (IoError error = ScanRecords(
          db,
          [&](const RecordCursor& record) {
            stored.insert({record.header.FileID(), {record.ContentAt(), record.header.FileSize()}});
            return Visit::Continue;
          });
      error != IoError::None) {
    return error;
  }

  Database companion;
  if (!OpenDatabaseFile(companion, path, OpenMode::MustExist)) return companion.openError;
  IoError failure = IoError::None;
  const IoError walked = ScanRecords(companion, [&](const RecordCursor& record) {
    if (StopAsked(progress, CompactionStep::Checking, record.headerAt, companion.length)) {
      *cancelled = true;
      return Visit::Stop;
    }
    const int32_t fileSize = record.header.FileSize();
    // A header cut short holds no content, and no record can follow it or a negative FileSize.
    if (fileSize < 0 || record.ContentAt() > companion.length) return Visit::Stop;
    if (record.header.ActiveFlag() == 0) return Visit::Continue;
    const int64_t present = std::min<int64_t>(fileSize, companion.length - record.ContentAt());
    const auto [first, last] = stored.equal_range(record.header.FileID());
    auto stop = [&](int64_t reached) {
      *cancelled =
          *cancelled || StopAsked(progress, CompactionStep::Checking, reached, companion.length);
      return *cancelled;
    };
    bool found = false;
    for (auto match = first; match != last && !found; ++match) {
      if (match->second.fileSize != fileSize) continue;
      failure = SameBytes(companion.file, record.ContentAt(), db.file, match->second.contentAt,
                          present, stop, &found);
      if (failure != IoError::None || *cancelled) return Visit::Stop;
    }
    if (*cancelled) return Visit::Stop;
    *holds = !found;
    return found ? Visit::Continue : Visit::Stop;
  });
  CloseDatabase(companion);
  if (failure == IoError::None) failure = walked;
  if (failure != IoError::None) *holds = false;
  return failure;
}

// The walk and the companion rule, on the database that the caller holds.
CompactionResult CheckBeforeCompacting(Database& db, const CompactionProgress& progress) {
  const WalkSummary walk = WalkWholeFile(db);
  CompactionResult result;
  if (walk.end == WalkEnd::ReadFailed) {
    result = Failed(CompactionOutcome::DatabaseUnreadable, walk.io);
  } else if (walk.end != WalkEnd::AtEnd) {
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
      // Neither file may be replaced on a comparison that could not be made.
      result = Failed(companion == CompactionTempName() ? CompactionOutcome::TemporaryFailed
                                                        : CompactionOutcome::CopyUnreadable,
                      error);
    } else if (cancelled) {
      result = Failed(CompactionOutcome::Cancelled, IoError::None);
    } else if (holds) {
      result = Failed(CompactionOutcome::CompanionHoldsRecords, IoError::None);
    }
    result.companion = companion;
  }
  return result;
}

// The ".cpt" of an earlier run goes the user's way before the former database file takes its
// name. One that is still there afterwards (a Recycle Bin that refused it, a file held open) stops
// the run: it was to be removed the user's way, not replaced.
CompactionResult RemoveFormerCopy(const RemoveFileProcedure& removeFile) {
  const std::string copyName = CompactionCopyName();
  CompactionResult result;
  if (IsExistingFile(copyName)) removeFile(copyName);
  if (IsExistingFile(copyName)) {
    result = Failed(CompactionOutcome::FormerCopyNotRemoved, IoError::None);
    result.companion = copyName;
  }
  return result;
}

}  // namespace

CompactionResult RunCompaction(const RemoveFileProcedure& removeFile,
                               const CompactionProgress& progress) {
  const std::string databaseName = DatabaseFileName();
  const std::string tempName = CompactionTempName();

  // A missing database file is made empty, as every open of it makes it, and compacted as such.
  Database db;
  if (!IsExistingFile(databaseName) && OpenDatabase(db)) CloseDatabase(db);
  // The database file is held from the first walk until the compacted file has taken its place,
  // so that no other copy of the program appends a record in between that the replacement would
  // drop, or compacts it too. A store of another copy waits meanwhile, and is refused after its
  // wait.
  if (!OpenDatabaseForReplacing(db)) {
    return Failed(CompactionOutcome::DatabaseUnreadable, db.openError);
  }
  CompactionResult written = CheckBeforeCompacting(db, progress);
  if (written.outcome == CompactionOutcome::Compacted) {
    written = WriteTemporaryFile(db, tempName, progress);
    if (written.outcome == CompactionOutcome::Compacted) {
      if (CompactionResult removed = RemoveFormerCopy(removeFile);
          removed.outcome != CompactionOutcome::Compacted) {
        (void)RemoveDiskFile(tempName);  // best effort: every record in it is in the database
        written = removed;
      }
    }
  }
  if (written.outcome != CompactionOutcome::Compacted) {
    CloseDatabase(db);
    return written;
  }
  // The former database file becomes the ".cpt" copy by the replacement's own rename: the way
  // back to the deleted records costs no copy, and it holds the file as it was byte for byte.
  const IoError replaced =
      ReplaceHeldDiskFile(tempName, databaseName, CompactionCopyName(), HeldFormerFile::Kept);
  CloseDatabase(db);
  if (replaced.operation == IoError::Operation::MoveBack) {
    // The database file's name is empty and the ".tmp" is the whole compacted database: it stays,
    // for start-up recovery to put in place. The former file is the ".cpt" already.
    return Failed(CompactionOutcome::DatabaseLeftAside, replaced);
  }
  if (replaced != IoError::None) {
    (void)RemoveDiskFile(tempName);  // best effort: the database file holds all it holds
    return Failed(CompactionOutcome::ReplaceFailed, replaced);
  }
  // The replacement of a held file is not written through (ReplaceFileW): a power cut could still
  // give the name back to the former file. A flush of the compacted file writes the file system's
  // journal, and the new names with it. When that fails the file holds the kept records all the
  // same: the run has compacted, and io says what could not be made sure.
  CompactionResult result;
  result.mismatches = std::move(written.mismatches);
  Database compacted;
  if (!OpenDatabaseFile(compacted, databaseName, OpenMode::MustExist)) {
    result.io = compacted.openError;
  } else {
    result.io = FileFlush(compacted.file);
    CloseDatabase(compacted);
  }
  return result;
}

namespace {

// Whether the database file is missing or empty, and no compaction is replacing it right now.
bool DatabaseLeftWithoutRecords() {
  if (CompactionReplaceInProgress()) return false;
  FileEntry database;
  return FileEntryOf(DatabaseFileName(), database) != IoError::None || database.size == 0;
}

}  // namespace

// Another running copy's compaction leaves the same files for a moment between the two renames
// of its replacement (no database file, the finished ".tmp"): that ".tmp" is the compaction's to
// put in place. Putting it in place here instead would make the compaction's own rename fail, and
// a store of a third copy made after the compaction moved the former file back would be replaced.
CompactionRecovery RecoverInterruptedCompaction() {
  return RecoverInterruptedReplacement(CompactionTempName());
}

CompactionRecovery RecoverInterruptedReplacement(const std::string& tempName) {
  if (!IsExistingFile(tempName) || !DatabaseLeftWithoutRecords()) return {};

  Database temp;
  if (!OpenDatabaseFile(temp, tempName, OpenMode::MustExist)) {
    // Held: a compaction writes it or is putting it in place; gone: it was put in place.
    if (temp.openError == IoError::SharingViolation || temp.openError == IoError::NotFound) {
      return {};
    }
    return {CompactionRecoveryOutcome::TemporaryIncomplete, temp.openError};
  }
  // While the ".tmp" is held here no compaction can begin its replacement; one that began before
  // is seen now.
  if (!DatabaseLeftWithoutRecords()) {
    CloseDatabase(temp);
    return {};
  }
  const WalkSummary walk = WalkWholeFile(temp);
  const int64_t length = temp.length;
  CloseDatabase(temp);
  if (length == 0) return {};
  if (walk.end != WalkEnd::AtEnd) {
    return {CompactionRecoveryOutcome::TemporaryIncomplete, walk.io};
  }
  if (IoError error = ReplaceDiskFile(tempName, DatabaseFileName()); error != IoError::None) {
    return {CompactionRecoveryOutcome::ReplaceFailed, error};
  }
  return {CompactionRecoveryOutcome::TemporaryPutInPlace};
}
