#include "database/store_command.h"

#include <algorithm>
#include <vector>

#include "database/content_hash.h"
#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_seal.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

// Copies the source file's content into the database file from recordStart + 500 on, hashes it
// from the same read and seals header with the hash; the source must deliver exactly size bytes.
// writeHeader: the header is written too - in one write with the content when that is one chunk
// (most stored files: one write per record), otherwise after the content. progress may stop the
// copy after any chunk.
IoError CopyAndSeal(DiskFile& source, Database& db, int64_t recordStart, int64_t size,
                    bool writeHeader, FileHeader& header, const CopyProgress& progress,
                    const ContentSink& copyTo, AppendOutcome* outcome) {
  AppendOutcome failedAs = AppendOutcome::WriteFailed;
  const bool joined = writeHeader && size > 0 && size <= int64_t(kContentChunkSize);
  IoError error = joined ? IoError::None : FileSeek(db.file, recordStart + kHeaderSize);
  ContentHash hash(size);
  std::vector<uint8_t> record;
  int64_t done = 0;
  if (error == IoError::None) {
    failedAs = AppendOutcome::SourceUnreadable;  // a read failed, or the file shrank
    error = ReadInChunks(source, 0, size, [&](const uint8_t* data, size_t chunk) -> IoError {
      hash.Update(data, chunk);
      IoError written;
      if (joined) {
        SealHeader(header, hash.Finish());
        record.assign(header.bytes.begin(), header.bytes.end());
        record.insert(record.end(), data, data + chunk);
        written = WriteAt(db, recordStart, record.data(), record.size());
      } else {
        written = FileWrite(db.file, data, chunk);
      }
      if (written != IoError::None) {
        failedAs = AppendOutcome::WriteFailed;
        return written;
      }
      if (copyTo) (void)copyTo(data, chunk);  // the second copy's own affair (store_command.h)
      done += int64_t(chunk);
      if (progress && progress(done, size)) {
        failedAs = AppendOutcome::Cancelled;
        return IoError(IoError::Cancelled);
      }
      return IoError();
    });
  }
  if (error == IoError::None && !joined) {
    failedAs = AppendOutcome::WriteFailed;
    // A command's first record is flushed by the commit, before its header goes over the mark;
    // when a worker hashes it, that flush is made now, while the worker finishes.
    if (!writeHeader && size > int64_t(kContentChunkSize)) error = FileFlush(db.file);
    if (error == IoError::None) SealHeader(header, hash.Finish());
    if (error == IoError::None && writeHeader) {
      error = WriteAt(db, recordStart, header.bytes.data(), size_t(kHeaderSize));
    }
  }
  if (error != IoError::None) *outcome = failedAs;
  return error;
}

// Where a walk that reads the pending mark at markAt goes on: a file that ends before this offset
// ends its walk at the mark, which it then recognises as an unfinished store.
int64_t MarkReach(int64_t markAt) { return markAt + kHeaderSize + kPendingFileSize; }

AppendStatus Refused(AppendOutcome outcome, IoError io = IoError::None) {
  AppendStatus status;
  status.outcome = outcome;
  status.io = io;
  return status;
}

}  // namespace

AppendStatus BeginStore(StoreCommand& command) {
  if (command.begun) return command.ready;
  command.begun = true;
  Database& db = command.db;
  if (!OpenDatabase(db) || db.file.readOnly) {
    command.ready = Refused(AppendOutcome::DatabaseUnavailable,
                            db.file.IsOpen() ? IoError::AccessDenied : db.openError);
    CloseDatabase(db);
    return command.ready;
  }
  const WalkSummary walk = WalkWholeFile(db);
  command.highestFileId = walk.highestFileId;
  if (walk.end == WalkEnd::Damaged) {
    command.ready = Refused(AppendOutcome::DatabaseDamaged);
    command.ready.damagedAt = walk.stopsAt;
  } else if (walk.end == WalkEnd::ReadFailed) {
    command.ready = Refused(AppendOutcome::DatabaseUnreadable, walk.io);
    command.ready.damagedAt = walk.stopsAt;
  } else if (IoError error = RemoveUnfinishedStore(db, walk); error != IoError::None) {
    command.ready = Refused(AppendOutcome::WriteFailed, error);
  }
  if (!command.ready.Appended()) {
    CloseDatabase(db);
    return command.ready;
  }
  command.commandStart = command.end = db.length;
  return command.ready;
}

// The size limits are checked before the first byte is written, and a write that fails part way
// cuts the file back to where the record began, so it never holds a partial record. The first
// record of the command starts with the pending mark in place of its header (invariant 3).
AppendStatus AppendToStore(StoreCommand& command, FileHeader& header, const std::string& sourcePath,
                           const CopyProgress& progress, const ContentSink& copyTo) {
  if (AppendStatus ready = BeginStore(command); !ready.Appended()) return ready;
  if (header.FileID() <= 0) return Refused(AppendOutcome::NoFileIdLeft);
  DiskFile source;
  const std::string path = sourcePath.empty() ? StoredFilePath(header) : sourcePath;
  if (IoError error = FileOpen(path, OpenMode::MustExist, source); error != IoError::None) {
    return Refused(AppendOutcome::SourceUnreadable, error);
  }
  const int64_t contentSize = FileLength(source);
  AppendStatus status;
  if (contentSize < 0) {
    status = Refused(AppendOutcome::SourceUnreadable, IoError::Other);
  } else if (contentSize > kMaxContentSize) {
    status = Refused(AppendOutcome::SourceTooLarge);
  } else if (command.firstHeaderAt >= 0 &&
             command.end + kHeaderSize + contentSize >= MarkReach(command.firstHeaderAt)) {
    status = Refused(AppendOutcome::CommitFirst);
  }
  if (!status.Appended()) {
    FileClose(source);
    return status;
  }

  Database& db = command.db;
  const int64_t recordStart = command.end;
  const bool first = command.firstHeaderAt < 0;
  header.SetFileSize(int32_t(contentSize));
  status.outcome = AppendOutcome::WriteFailed;
  // The seal needs the whole content, so a record's header is written with or after its
  // content: the first record's at the commit, over the pending mark written here; any later
  // record's now (behind the mark, where no walk reaches until the commit).
  if (first) {
    status.io =
        WriteAt(db, recordStart, PendingMarkAt(recordStart).bytes.data(), size_t(kHeaderSize));
    // The mark is on the disk before anything after it: a power cut may keep any of the writes
    // made since the last flush, and without the mark those would read as records or damage.
    if (status.io == IoError::None) status.io = FileFlush(db.file);
  }
  if (status.io == IoError::None) {
    status.io = CopyAndSeal(source, db, recordStart, contentSize, !first, header, progress, copyTo,
                            &status.outcome);
  }
  FileClose(source);
  if (status.io != IoError::None) {
    // When even the cut fails, the bytes after recordStart are unknown: the command appends
    // nothing more, and FinishStore removes all of it (its first header still says "unfinished",
    // so the next walk would too).
    if (IoError cut = CutBackTo(db, recordStart); cut != IoError::None) {
      command.ready = Refused(AppendOutcome::WriteFailed, cut);
    }
    return status;
  }
  if (first) {
    command.firstHeaderAt = recordStart;
    command.firstHeader = header;
  }
  command.end = recordStart + kHeaderSize + contentSize;
  db.length = std::max(db.length, command.end);
  command.highestFileId = std::max(command.highestFileId, header.FileID());
  return AppendStatus{};
}

IoError CommitStore(StoreCommand& command, const std::function<void()>& whileHeld) {
  Database& db = command.db;
  if (!db.file.IsOpen() || command.firstHeaderAt < 0) return IoError::None;
  IoError error = command.ready.Appended() ? FileFlush(db.file) : command.ready.io;
  if (error == IoError::None) {
    error =
        WriteAt(db, command.firstHeaderAt, command.firstHeader.bytes.data(), size_t(kHeaderSize));
  }
  if (error == IoError::None) error = FileFlush(db.file);
  command.firstHeaderAt = -1;
  if (error != IoError::None) {
    // Best effort: the command has failed whatever the cut does, and appends nothing more. When
    // the first header still is the pending mark, the next walk cuts what this cut left.
    (void)CutBackTo(db, command.commandStart);
    command.ready = Refused(AppendOutcome::WriteFailed, error);
    return error;
  }
  command.commandStart = command.end;
  if (whileHeld) whileHeld();
  return IoError::None;
}

IoError FinishStore(StoreCommand& command, const std::function<void()>& whileHeld) {
  const IoError error = CommitStore(command, whileHeld);
  CloseDatabase(command.db);
  return error;
}

AppendStatus AppendRecord(FileHeader& header) {
  StoreCommand command;
  AppendStatus status = AppendToStore(command, header);
  const IoError finished = FinishStore(command);
  if (status.Appended() && finished != IoError::None) {
    status = Refused(AppendOutcome::WriteFailed, finished);
  }
  return status;
}
