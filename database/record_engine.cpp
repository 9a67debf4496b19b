#include "database/record_engine.h"

#include <algorithm>
#include <cstring>
#include <set>

FileHeader CurrentHeader;

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

std::string& DataFolderText() {
  static std::string folder;
  return folder;
}

FileIdIssuer& Issuer() {
  static FileIdIssuer issuer;
  return issuer;
}

int& HeldDatabaseWait() {
  static int wait = kDefaultHeldDatabaseWait;
  return wait;
}

constexpr int kPollMilliseconds = 50;
// A compaction's replacement leaves no database file for the moment between its two renames; a
// missing database file with a ".tmp" beside it is given this long to come back.
constexpr int kRenameGapWait = 1000;

// OpenDatabase and OpenDatabaseForReplacing: the existing file is opened first, so that a file
// missing for a moment is never created anew. While a compaction is between the two renames of
// its replacement, the open waits for it like for a held file (at least kRenameGapWait) and then
// reports the file held: a file created in that moment would take the name the compacted file
// needs, and the compaction could then put neither file back. Otherwise a missing file with a
// ".tmp" beside it is given kRenameGapWait; only then is it created, when mode creates.
bool OpenNamedDatabase(Database& db, OpenMode mode) {
  const std::string name = DatabaseFileName();
  const OpenMode existing = mode == OpenMode::Replaceable ? mode : OpenMode::MustExist;
  bool replacing = false;
  for (int waited = 0;; waited += kPollMilliseconds) {
    if (OpenDatabaseFile(db, name, existing)) return true;
    int limit = 0;
    replacing = db.openError == IoError::NotFound && CompactionReplaceInProgress();
    if (db.openError == IoError::SharingViolation) {
      limit = HeldDatabaseWait();
    } else if (replacing) {
      limit = std::max(HeldDatabaseWait(), kRenameGapWait);
    } else if (db.openError == IoError::NotFound && IsExistingFile(CompactionTempName())) {
      limit = kRenameGapWait;
    }
    if (waited >= limit) break;
    PauseMilliseconds(kPollMilliseconds);
  }
  if (replacing) {
    db.openError = IoError::SharingViolation;
    return false;
  }
  if (db.openError != IoError::NotFound || mode != OpenMode::CreateIfMissing) return false;
  return OpenDatabaseFile(db, name, OpenMode::CreateIfMissing);
}

int32_t IssueFileId(int32_t highestInDatabase) {
  static int32_t lastInMemory = 0;
  const FileIdIssuer& issuer = Issuer();
  if (issuer) return issuer(highestInDatabase);
  lastInMemory = std::max(lastInMemory, highestInDatabase);
  return lastInMemory == INT32_MAX ? 0 : ++lastInMemory;
}

// Reads size bytes at position into buffer. Only the part inside [0, length) is read from the
// file (invariant 5); the rest of the buffer is zero, which is how a record cut short by the end
// of the file reads. A read that delivers less than the file holds there has failed: those bytes
// exist, and zeros in their place would be taken for content, or for the end of the records.
IoError ReadAt(Database& db, int64_t position, uint8_t* buffer, size_t size) {
  const int64_t inFile = std::clamp<int64_t>(db.length - position, 0, int64_t(size));
  std::memset(buffer + inFile, 0, size - size_t(inFile));
  if (inFile == 0) return IoError::None;
  if (IoError error = FileSeek(db.file, position); error != IoError::None) return error;
  size_t got = 0;
  const IoError error = FileRead(db.file, buffer, size_t(inFile), &got);
  if (error != IoError::None) return error;
  return got == size_t(inFile) ? IoError::None : IoError::Other;
}

// Invariant 3: one 500-byte write at the start of the header read last; the content and every
// other record stay as they were. RewriteHeader without its flush.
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

// Sets ActiveFlag in the first record of each ID, in one walk with one flush at its end.
// *marked counts the headers written.
IoError MarkFirstRecords(const std::vector<int32_t>& ids, int32_t activeFlag, size_t* marked) {
  *marked = 0;
  std::set<int32_t> pending(ids.begin(), ids.end());
  if (pending.empty()) return IoError::None;
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  IoError failure = IoError::None;
  const IoError read = ScanRecords(db, [&] {
    const auto match = pending.find(CurrentHeader.FileID());
    if (match == pending.end()) return Visit::Continue;
    pending.erase(match);
    CurrentHeader.SetActiveFlag(activeFlag);
    failure = WriteHeaderInPlace(db);
    if (failure != IoError::None) return Visit::Stop;
    ++*marked;
    return pending.empty() ? Visit::Stop : Visit::Continue;
  });
  if (failure == IoError::None) failure = read;
  if (*marked > 0) {
    if (const IoError flushed = FileFlush(db.file); failure == IoError::None) failure = flushed;
  }
  CloseDatabase(db);
  return failure;
}

IoError MarkOneRecord(int32_t id, int32_t activeFlag) {
  size_t marked = 0;
  const IoError error = MarkFirstRecords({id}, activeFlag, &marked);
  if (error != IoError::None) return error;
  return marked == 1 ? IoError::None : IoError::NotFound;
}

// Opens the database and finds the first record with this ID; CurrentHeader is cleared first, so
// it reads all zero when the database is empty or cannot be opened.
IoError OpenAtRecord(Database& db, int32_t id) {
  CurrentHeader.Clear();
  if (!OpenDatabase(db)) return db.openError;
  const IoError found = FindRecord(db, id);
  if (found != IoError::None) CloseDatabase(db);
  return found;
}

// The disk file a header names. OriginalPath is ANSI text, so it is converted to a platform path
// here, the one place where the engine opens a file named by a record.
std::string StoredFilePath(const FileHeader& header) { return PathFromAnsi(header.OriginalPath()); }

// Copies the source file's content behind the header just written, in chunks; the source must
// deliver exactly size bytes. progress may stop the copy after any chunk.
IoError CopySourceContent(DiskFile& source, DiskFile& database, int64_t size,
                          const CopyProgress& progress, const ContentSink& copyTo,
                          AppendOutcome* outcome) {
  std::vector<uint8_t> chunk(size_t(std::min<int64_t>(size, int64_t(kContentChunkSize))));
  for (int64_t left = size; left > 0;) {
    const size_t want = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
    size_t got = 0;
    IoError error = FileRead(source, chunk.data(), want, &got);
    if (error == IoError::None && got != want) error = IoError::Other;  // the file shrank
    if (error != IoError::None) {
      *outcome = AppendOutcome::SourceUnreadable;
      return error;
    }
    if (error = FileWrite(database, chunk.data(), want); error != IoError::None) {
      *outcome = AppendOutcome::WriteFailed;
      return error;
    }
    if (copyTo) copyTo(chunk.data(), want);
    left -= int64_t(want);
    if (progress && progress(size - left, size)) {
      *outcome = AppendOutcome::Cancelled;
      return IoError::Other;
    }
  }
  return IoError::None;
}

// Cuts the file back so that it ends at length, and flushes.
IoError CutBackTo(Database& db, int64_t length) {
  IoError error = FileSeek(db.file, length);
  if (error == IoError::None) error = FileSetEnd(db.file);
  if (error == IoError::None) error = FileFlush(db.file);
  if (error == IoError::None) db.length = length;
  return error;
}

IoError WriteAt(Database& db, int64_t position, const uint8_t* data, size_t size) {
  const IoError error = FileSeek(db.file, position);
  return error == IoError::None ? FileWrite(db.file, data, size) : error;
}

// Whether the bytes from start to the end of the file are the pending mark written at start,
// whole (with whatever the command wrote after it) or torn after at least its known bytes.
IoError IsPendingMark(Database& db, int64_t start, bool* pending) {
  *pending = false;
  const int64_t present = std::min<int64_t>(db.length - start, kHeaderSize);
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

AppendStatus Refused(AppendOutcome outcome, IoError io = IoError::None) {
  AppendStatus status;
  status.outcome = outcome;
  status.io = io;
  return status;
}

}  // namespace

void SetDataFolder(const std::string& folder) { DataFolderText() = folder; }
const std::string& DataFolder() { return DataFolderText(); }
std::string DatabaseFileName() { return DataFolderText() + "_torveldata.bin"; }
std::string CompactionCopyName() { return DatabaseFileName() + ".cpt"; }
std::string CompactionTempName() { return DatabaseFileName() + ".tmp"; }
std::string CompactionAsideName() { return DatabaseFileName() + ".old"; }

bool CompactionReplaceInProgress() {
  DiskFile aside;
  const IoError opened = FileOpen(CompactionAsideName(), OpenMode::MustExist, aside);
  if (aside.IsOpen()) FileClose(aside);
  return opened == IoError::SharingViolation;
}

void SetHeldDatabaseWait(int milliseconds) { HeldDatabaseWait() = milliseconds; }

std::string DatabaseInUseText() {
  return "The database file " + DatabaseFileName() +
         " is in use by another running copy of Quillbay or another program, so nothing was "
         "changed. Try again when that program has finished with it.";
}

void SetFileIdIssuer(FileIdIssuer issuer) { Issuer() = std::move(issuer); }

FileHeader PendingMarkAt(int64_t offset) {
  FileHeader mark;
  mark.SetOriginalPath(kPendingMarkText);
  for (size_t i = 0; i < 8; ++i) {
    mark.bytes[sizeof kPendingMarkText + i] = uint8_t(uint64_t(offset) >> (8 * i));
  }
  mark.SetFileSize(kPendingFileSize);
  mark.SetActiveFlag(0);
  return mark;
}

bool OpenDatabase(Database& db) { return OpenNamedDatabase(db, OpenMode::CreateIfMissing); }
bool OpenDatabaseForReplacing(Database& db) { return OpenNamedDatabase(db, OpenMode::Replaceable); }

bool OpenDatabaseFile(Database& db, const std::string& path, OpenMode mode) {
  db.length = 0;
  db.position = 0;
  db.nextRecord = 0;
  db.currentRecord = -1;
  db.openError = FileOpen(path, mode, db.file);
  if (db.openError != IoError::None) return false;
  const int64_t length = FileLength(db.file);
  if (length < 0) {
    FileClose(db.file);
    db.openError = IoError::Other;
    return false;
  }
  db.length = length;
  return true;
}

void CloseDatabase(Database& db) {
  if (db.file.IsOpen()) FileClose(db.file);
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
  // The part inside the file is read through a buffer; the part past its end reads as zeros,
  // handed out from one shared block, so a record that claims far more than the file holds needs
  // no buffer for them.
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  const int64_t inFile = std::clamp<int64_t>(db.length - db.position, 0, end - db.position);
  std::vector<uint8_t> chunk(size_t(std::min<int64_t>(inFile, int64_t(kContentChunkSize))));
  while (db.position < end) {
    const bool inside = db.position < db.length;
    const int64_t stop = inside ? std::min(db.length, end) : end;
    const size_t size = size_t(std::min<int64_t>(stop - db.position, int64_t(kContentChunkSize)));
    const uint8_t* data = zeros.data();
    if (inside) {
      if (IoError error = ReadAt(db, db.position, chunk.data(), size); error != IoError::None) {
        return error;
      }
      data = chunk.data();
    }
    db.position += int64_t(size);
    if (sink) {
      if (IoError error = sink(data, size); error != IoError::None) return error;
    }
  }
  return IoError::None;
}

WalkSummary WalkWholeFile(Database& db) {
  WalkSummary summary;
  db.position = 0;
  db.nextRecord = 0;
  db.currentRecord = -1;
  bool negative = false;
  const IoError read = ScanRecords(db, [&] {
    summary.highestFileId = std::max(summary.highestFileId, CurrentHeader.FileID());
    negative = CurrentHeader.FileSize() < 0;
    return Visit::Continue;
  });
  summary.stopsAt = db.currentRecord < 0 ? 0 : db.currentRecord;
  if (read != IoError::None) {
    summary.end = WalkEnd::ReadFailed;
    summary.io = read;
    summary.stopsAt = db.position;
  } else if (negative) {
    summary.end = WalkEnd::Damaged;
  } else if (db.nextRecord <= db.length && db.position >= db.length) {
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
  const WalkSummary summary = WalkWholeFile(db);
  RemoveUnfinishedStore(db, summary);
  CloseDatabase(db);
  return summary;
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

IoError LoadList(const ListSink& list, int32_t viewDeleted) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (list.clearRows) list.clearRows();
  CurrentHeader.Clear();
  const IoError read = ScanRecords(db, [&] {
    const int32_t flag = CurrentHeader.ActiveFlag();
    const bool listed = (flag == 1 && viewDeleted == 0) || (flag == 0 && viewDeleted == 1);
    if (listed && list.addRow) list.addRow(CurrentHeader);
    return Visit::Continue;
  });
  CloseDatabase(db);
  return read;
}

IoError CreateHeader(const std::string& path, int32_t highestFileId, const std::string& source) {
  // A new header starts from zero bytes, so that no text of an earlier record lingers after the
  // new fields' terminators and Reserved is zero.
  CurrentHeader.Clear();
  CurrentHeader.SetOriginalPath(path);
  CurrentHeader.SetFileExt(ExtensionOfPath(path));
  FileEntry entry;
  const IoError entryError =
      FileEntryOf(source.empty() ? StoredFilePath(CurrentHeader) : source, entry);
  if (entryError == IoError::None) {
    // AppendRecord sets FileSize again from the content and refuses what does not fit.
    CurrentHeader.SetFileSize(int32_t(std::clamp<int64_t>(entry.size, 0, kMaxContentSize)));
    CurrentHeader.SetFileDate(DateTimeText(entry.lastWrite));
  }
  CurrentHeader.SetStorageDate(DateTimeText(LocalClock()));
  CurrentHeader.SetFileID(IssueFileId(highestFileId));
  CurrentHeader.SetActiveFlag(1);
  CurrentHeader.SetDescription(DefaultDescription("." + CurrentHeader.FileExt()));
  return entryError;
}

AppendStatus BeginStore(StoreCommand& command) {
  if (command.begun) return command.ready;
  command.begun = true;
  // The walk reads every header into CurrentHeader, which may hold the next record already.
  const FileHeader next = CurrentHeader;
  struct Restore {
    const FileHeader& header;
    ~Restore() { CurrentHeader = header; }
  } restore{next};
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
AppendStatus AppendToStore(StoreCommand& command, const std::string& sourcePath,
                           const CopyProgress& progress, const ContentSink& copyTo) {
  if (AppendStatus ready = BeginStore(command); !ready.Appended()) return ready;
  if (CurrentHeader.FileID() <= 0) return Refused(AppendOutcome::NoFileIdLeft);
  DiskFile source;
  const std::string path = sourcePath.empty() ? StoredFilePath(CurrentHeader) : sourcePath;
  if (IoError error = FileOpen(path, OpenMode::MustExist, source); error != IoError::None) {
    return Refused(AppendOutcome::SourceUnreadable, error);
  }
  const int64_t contentSize = FileLength(source);
  AppendStatus status;
  if (contentSize < 0) {
    status = Refused(AppendOutcome::SourceUnreadable, IoError::Other);
  } else if (contentSize > kMaxContentSize) {
    status = Refused(AppendOutcome::SourceTooLarge);
  } else if (command.end + kHeaderSize + contentSize > kMaxDatabaseSize) {
    status = Refused(AppendOutcome::DatabaseTooLarge);
  }
  if (!status.Appended()) {
    FileClose(source);
    return status;
  }

  Database& db = command.db;
  const int64_t recordStart = command.end;
  const bool first = command.firstHeaderAt < 0;
  CurrentHeader.SetFileSize(int32_t(contentSize));
  const FileHeader written = first ? PendingMarkAt(recordStart) : CurrentHeader;
  status.outcome = AppendOutcome::WriteFailed;
  status.io = WriteAt(db, recordStart, written.bytes.data(), size_t(kHeaderSize));
  if (status.io == IoError::None) {
    status.io = CopySourceContent(source, db.file, contentSize, progress, copyTo, &status.outcome);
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
    command.firstHeader = CurrentHeader;
  }
  command.end = recordStart + kHeaderSize + contentSize;
  db.length = std::max(db.length, command.end);
  command.highestFileId = std::max(command.highestFileId, CurrentHeader.FileID());
  return AppendStatus{};
}

IoError FinishStore(StoreCommand& command, const std::function<void()>& whileHeld) {
  Database& db = command.db;
  IoError error = IoError::None;
  if (db.file.IsOpen() && command.firstHeaderAt >= 0) {
    error = command.ready.Appended() ? FileFlush(db.file) : command.ready.io;
    if (error == IoError::None) {
      error =
          WriteAt(db, command.firstHeaderAt, command.firstHeader.bytes.data(), size_t(kHeaderSize));
    }
    if (error == IoError::None) error = FileFlush(db.file);
    if (error != IoError::None) CutBackTo(db, command.commandStart);
    if (error == IoError::None && whileHeld) whileHeld();
  }
  CloseDatabase(db);
  command.firstHeaderAt = -1;
  return error;
}

AppendStatus AppendRecord() {
  StoreCommand command;
  AppendStatus status = AppendToStore(command);
  const IoError finished = FinishStore(command);
  if (status.Appended() && finished != IoError::None) {
    status = Refused(AppendOutcome::WriteFailed, finished);
  }
  return status;
}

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
  if (error == IoError::None) error = WriteContentTo(db, target);
  CloseDatabase(db);
  return error;
}

IoError WriteContentToFile(int32_t id, DiskFile& target, const CopyProgress& progress) {
  Database db;
  IoError error = OpenAtRecord(db, id);
  if (error == IoError::None) {
    error = WriteContentTo(db, target, progress);
    CloseDatabase(db);
  } else if (target.IsOpen()) {
    FileClose(target);
  }
  return error;
}

IoError WriteContentTo(Database& db, DiskFile& target, const CopyProgress& progress) {
  IoError error = target.readOnly ? IoError::AccessDenied : IoError::None;
  if (error == IoError::None) error = FileSeek(target, 0);
  if (error == IoError::None) {
    const int64_t total = std::max<int64_t>(db.nextRecord - db.position, 0);
    int64_t done = 0;
    error = ReadContent(db, [&](const uint8_t* data, size_t size) {
      if (IoError written = FileWrite(target, data, size); written != IoError::None) return written;
      done += int64_t(size);
      return progress && progress(done, total) ? IoError::Other : IoError::None;
    });
  }
  if (error == IoError::None) error = FileSetEnd(target);
  if (error == IoError::None) error = FileFlush(target);
  if (target.IsOpen()) FileClose(target);
  return error;
}

IoError MarkRecordDeleted(int32_t id) { return MarkOneRecord(id, 0); }
IoError MarkRecordActive(int32_t id) { return MarkOneRecord(id, 1); }

IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag) {
  size_t marked = 0;
  return MarkFirstRecords(ids, activeFlag, &marked);
}
