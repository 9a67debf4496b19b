/*
 * Writes seals into records that have none, restores a sealed record's content from an outside
 * file, and hashes such a file on its own. Both database operations first walk the whole file and
 * go on only if that walk ends cleanly, then scan it again through the same open Database to do
 * their work. Content is streamed through a hash in chunks, so no record is held in memory whole.
 * Writes are flushed before a later step relies on them, and outcome and I/O cause travel back in
 * one result.
 */
#include "database/seal_mending.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/content_hash.h"
#include "database/file_walk.h"
#include "database/record_scan.h"
#include "database/verification.h"

namespace {

using header_layout::kSealTag;

// Opens the database file for writing and checks that the walk reaches its end; *damagedAt is
// where it stops otherwise. Returns the cause (or Other for damage) and leaves db closed then.
IoError OpenWholeDatabase(Database& db, int64_t* damagedAt, bool* damaged) {
  *damaged = false;
  // Both callers write, so a file that opened read-only is refused too. IsOpen tells the cases
  // apart: open but read-only gives AccessDenied, a failed open gives its own cause.
  if (!OpenDatabase(db) || db.file.readOnly) {
    const IoError error = db.file.IsOpen() ? IoError::AccessDenied : db.openError;
    CloseDatabase(db);
    return error;
  }
  const WalkSummary walk = WalkWholeFile(db);
  if (walk.end == WalkEnd::AtEnd) {
    db.position = 0;
    return IoError::None;
  }
  *damaged = true;
  *damagedAt = walk.stopsAt;
  CloseDatabase(db);
  // Callers test damaged before the error, so a damaged file is reported as damaged whatever cause
  // walk.io holds.
  return walk.io;
}

// The header of record with a fresh seal of content hash in Reserved, and a zero mask.
FileHeader SealedCopy(const FileHeader& header, const Sha256Digest& hash) {
  FileHeader sealed = header;
  // The clearing must come before SealHeader, which would otherwise have its fresh seal wiped.
  std::fill(sealed.bytes.begin() + header_layout::kReserved.offset, sealed.bytes.end(), 0);
  SealHeader(sealed, hash);
  return sealed;
}

}  // namespace

IoError HashDiskFile(const std::string& path, Sha256Digest* digest, int64_t* length) {
  DiskFile file;
  if (IoError error = FileOpen(path, OpenMode::MustExist, file); error != IoError::None) {
    return error;
  }
  *length = FileLength(file);
  ContentHash hash(*length);
  // A negative length is never read and comes back as Other. The digest is set only on success,
  // the length as soon as the file is open.
  IoError error = *length < 0 ? IoError::Other
                              : ReadInChunks(file, 0, *length, [&](const uint8_t* d, size_t n) {
                                  hash.Update(d, n);
                                  return IoError::None;
                                });
  FileClose(file);
  if (error == IoError::None) *digest = hash.Finish();
  return error;
}

SealingResult SealUnsealedRecords(const CopyProgress& progress) {
  SealingResult result;
  Database db;
  bool damaged = false;
  if (IoError error = OpenWholeDatabase(db, &result.damagedAt, &damaged);
      damaged || error != IoError::None) {
    result.outcome =
        damaged ? SealingOutcome::DatabaseDamaged : SealingOutcome::DatabaseUnavailable;
    result.io = error;
    return result;
  }
  // Each staged record: where its header is, and its tag, still to be written.
  struct Staged {
    int64_t headerAt;
    FileHeader sealed;
  };
  std::vector<Staged> staged;
  // The callback can only return a Visit, so a failed read or write inside it is carried out
  // through this variable and takes precedence over the scan's own result.
  IoError failure = IoError::None;
  const IoError walked = ScanRecords(db, [&](const RecordCursor& record) {
    if (progress && progress(record.headerAt, db.length)) {
      // A cancel leaves failure at None, so the records staged so far still get their tags below.
      result.cancelled = true;
      return Visit::Stop;
    }
    if (HeaderSealState(record.header) != SealState::NotSealed) return Visit::Continue;
    ContentHash hash(record.header.FileSize());
    failure = ReadContent(db, record, [&](const uint8_t* data, size_t size) {
      hash.Update(data, size);
      return IoError::None;
    });
    if (failure != IoError::None) return Visit::Stop;
    RecordCursor untagged = record;
    untagged.header = SealedCopy(record.header, hash.Finish());
    // The order matters: the staged copy keeps the full tag for the second pass, and only then is
    // the tag zeroed in the header that goes to disk now.
    staged.push_back({record.headerAt, untagged.header});
    std::memset(untagged.header.bytes.data() + kSealTag.offset, 0, size_t(kSealTag.width));
    failure = WriteHeaderInPlace(db, untagged);
    return failure == IoError::None ? Visit::Continue : Visit::Stop;
  });
  if (failure == IoError::None) failure = walked;
  // This flush separates the two passes. Without it a tag could reach the disk before its hash and
  // check, and a power cut would leave a record that claims a seal it does not have.
  if (failure == IoError::None && !staged.empty()) failure = FileFlush(db.file);
  for (size_t i = 0; failure == IoError::None && i < staged.size(); ++i) {
    failure = WriteAt(db, staged[i].headerAt + kSealTag.offset,
                      staged[i].sealed.bytes.data() + kSealTag.offset, size_t(kSealTag.width));
  }
  if (failure == IoError::None && !staged.empty()) failure = FileFlush(db.file);
  CloseDatabase(db);
  if (failure != IoError::None) {
    result.outcome = SealingOutcome::WriteFailed;
    result.io = failure;
    return result;
  }
  result.sealed = int64_t(staged.size());
  return result;
}

MendResult MendRecordContent(int32_t id, int64_t headerAt, const std::string& source) {
  MendResult result;
  DiskFile copy;
  // The source is opened first, so a bad path returns before the database is touched.
  if (IoError error = FileOpen(source, OpenMode::MustExist, copy); error != IoError::None) {
    return {MendOutcome::SourceUnreadable, error, -1};
  }
  Database db;
  bool damaged = false;
  if (IoError error = OpenWholeDatabase(db, &result.damagedAt, &damaged);
      damaged || error != IoError::None) {
    FileClose(copy);
    result.outcome = damaged ? MendOutcome::DatabaseDamaged : MendOutcome::DatabaseUnavailable;
    result.io = error;
    return result;
  }
  RecordCursor found;
  IoError error = ScanRecords(db, [&](const RecordCursor& record) {
    // Headers come in file order, so the first one at or past headerAt settles the search. With
    // headers at 0 and 700 and headerAt 500, the scan passes 0 and stops at 700 with found still
    // unset, which gives NotFound.
    if (record.headerAt < headerAt) return Visit::Continue;
    if (record.headerAt == headerAt && record.header.FileID() == id) found = record;
    return Visit::Stop;
  });
  SealState state = SealState::NotSealed;
  if (error == IoError::None && found.headerAt >= 0) error = CheckRecordSeal(db, found, &state);
  // From here on both files are open, and every return goes through this so that both are closed.
  const auto finish = [&](MendOutcome outcome, IoError io) {
    FileClose(copy);
    CloseDatabase(db);
    return MendResult{outcome, io, -1};
  };
  if (error != IoError::None) return finish(MendOutcome::DatabaseDamaged, error);
  if (found.headerAt < 0) return finish(MendOutcome::NotFound, IoError::None);
  if (state == SealState::Intact) return finish(MendOutcome::AlreadyIntact, IoError::None);
  // Only ContentChanged leaves a sealed hash to compare the source with: an unsealed record has
  // none, and changed fields no longer vouch for theirs.
  if (state != SealState::ContentChanged) return finish(MendOutcome::NotMendable, IoError::None);

  // The copy is held from its hash to its last byte written, so it cannot change in between.
  const int64_t size = found.header.FileSize();
  ContentHash hash(size);
  const int64_t length = FileLength(copy);
  // The content is rewritten in place, so a source of another length could never fit: a longer one
  // would run into the next header.
  if (length != size) return finish(MendOutcome::SourceDoesNotMatch, IoError::None);
  error = ReadInChunks(copy, 0, size, [&](const uint8_t* data, size_t chunk) {
    hash.Update(data, chunk);
    return IoError::None;
  });
  if (error != IoError::None) return finish(MendOutcome::SourceUnreadable, error);
  if (hash.Finish() != ReadSeal(found.header).hash) {
    return finish(MendOutcome::SourceDoesNotMatch, IoError::None);
  }
  // One seek is enough, as the chunks are then written one after another from the start of the
  // content.
  error = FileSeek(db.file, found.ContentAt());
  if (error == IoError::None) {
    error = ReadInChunks(copy, 0, size, [&](const uint8_t* data, size_t chunk) {
      return FileWrite(db.file, data, chunk);
    });
  }
  if (error == IoError::None) error = FileFlush(db.file);
  if (error != IoError::None) return finish(MendOutcome::WriteFailed, error);
  // The verdict comes from reading the database again, not from the bytes sent to it; state still
  // holds ContentChanged until this call replaces it.
  error = CheckRecordSeal(db, found, &state);
  if (error != IoError::None) return finish(MendOutcome::WriteFailed, error);
  return finish(state == SealState::Intact ? MendOutcome::Mended : MendOutcome::StillChanged,
                IoError::None);
}
