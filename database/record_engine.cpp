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

int32_t IssueFileId() {
  static int32_t lastInMemory = 0;
  const FileIdIssuer& issuer = Issuer();
  return issuer ? issuer() : ++lastInMemory;
}

// Reads size bytes at position into buffer. Only the part inside [0, length) is read from the
// file (invariant 4); the rest of the buffer is zero, which is how a record cut short by the end
// of the file reads.
IoError ReadAt(Database& db, int64_t position, uint8_t* buffer, size_t size) {
  const int64_t inFile = std::clamp<int64_t>(db.length - position, 0, int64_t(size));
  std::memset(buffer + inFile, 0, size - size_t(inFile));
  if (inFile == 0) return IoError::None;
  if (IoError error = FileSeek(db.file, position); error != IoError::None) return error;
  size_t got = 0;
  return FileRead(db.file, buffer, size_t(inFile), &got);
}

// Sets ActiveFlag in the first record of each ID, in one walk. *marked counts the headers written.
IoError MarkFirstRecords(const std::vector<int32_t>& ids, int32_t activeFlag, size_t* marked) {
  *marked = 0;
  std::set<int32_t> pending(ids.begin(), ids.end());
  if (pending.empty()) return IoError::None;
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  IoError failure = IoError::None;
  ScanRecords(db, [&] {
    const auto match = pending.find(CurrentHeader.FileID());
    if (match == pending.end()) return Visit::Continue;
    pending.erase(match);
    CurrentHeader.SetActiveFlag(activeFlag);
    failure = RewriteHeader(db);
    if (failure != IoError::None) return Visit::Stop;
    ++*marked;
    return pending.empty() ? Visit::Stop : Visit::Continue;
  });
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
  if (FindRecord(db, id)) return IoError::None;
  CloseDatabase(db);
  return IoError::NotFound;
}

// Copies the source file's content behind the header just written, in chunks; the source must
// deliver exactly size bytes.
IoError CopySourceContent(DiskFile& source, DiskFile& database, int64_t size,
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
    left -= int64_t(want);
  }
  return IoError::None;
}

}  // namespace

void SetDataFolder(const std::string& folder) { DataFolderText() = folder; }
const std::string& DataFolder() { return DataFolderText(); }
std::string DatabaseFileName() { return DataFolderText() + "_torveldata.bin"; }

void SetFileIdIssuer(FileIdIssuer issuer) { Issuer() = std::move(issuer); }

bool OpenDatabase(Database& db) {
  return OpenDatabaseFile(db, DatabaseFileName(), OpenMode::CreateIfMissing);
}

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

// Invariant 4: every step of the walk moves the position forward by at least the 500 header bytes,
// and a FileSize that is negative or points past the end ends the walk. Positions are 64-bit, so
// no 32-bit FileSize can wrap them.
void ScanRecords(Database& db, const std::function<Visit()>& visit) {
  if (!db.file.IsOpen()) return;
  while (db.position < db.length) {
    const int64_t start = db.position;
    if (ReadAt(db, start, CurrentHeader.bytes.data(), size_t(kHeaderSize)) != IoError::None) return;
    const int32_t fileSize = CurrentHeader.FileSize();
    db.currentRecord = start;
    db.position = start + kHeaderSize;
    db.nextRecord = db.position + std::max<int32_t>(fileSize, 0);
    if (visit() == Visit::Stop || fileSize < 0) return;
    db.position = db.nextRecord;
  }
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

bool FindRecord(Database& db, int32_t id) {
  bool matched = false;
  ScanRecords(db, [&] {
    matched = CurrentHeader.FileID() == id;
    return matched ? Visit::Stop : Visit::Continue;
  });
  return matched;
}

// Invariant 3: one 500-byte write at the start of the header read last; the content and every
// other record stay as they were.
IoError RewriteHeader(Database& db) {
  if (!db.file.IsOpen()) return db.openError == IoError::None ? IoError::NotFound : db.openError;
  if (db.currentRecord < 0) return IoError::NotFound;
  if (db.file.readOnly) return IoError::AccessDenied;
  IoError error = FileSeek(db.file, db.currentRecord);
  if (error == IoError::None)
    error = FileWrite(db.file, CurrentHeader.bytes.data(), size_t(kHeaderSize));
  if (error == IoError::None) error = FileFlush(db.file);
  db.position = db.currentRecord + kHeaderSize;
  // A header that was cut short by the end of the file is now whole.
  db.length = std::max(db.length, db.position);
  return error;
}

void LoadList(const ListSink& list, int32_t viewDeleted) {
  if (list.clearRows) list.clearRows();
  CurrentHeader.Clear();
  Database db;
  if (!OpenDatabase(db)) return;
  ScanRecords(db, [&] {
    const int32_t flag = CurrentHeader.ActiveFlag();
    const bool listed = (flag == 1 && viewDeleted == 0) || (flag == 0 && viewDeleted == 1);
    if (listed && list.addRow) list.addRow(CurrentHeader);
    return Visit::Continue;
  });
  CloseDatabase(db);
}

IoError CreateHeader(const std::string& path) {
  // A new header starts from zero bytes, so that no text of an earlier record lingers after the
  // new fields' terminators and Reserved is zero.
  CurrentHeader.Clear();
  CurrentHeader.SetOriginalPath(path);
  CurrentHeader.SetFileExt(ExtensionOfPath(path));
  FileEntry entry;
  const IoError entryError = FileEntryOf(path, entry);
  if (entryError == IoError::None) {
    // AppendRecord sets FileSize again from the content and refuses what does not fit.
    CurrentHeader.SetFileSize(int32_t(std::clamp<int64_t>(entry.size, 0, kMaxContentSize)));
    CurrentHeader.SetFileDate(DateTimeText(entry.lastWrite));
  }
  CurrentHeader.SetStorageDate(DateTimeText(LocalClock()));
  CurrentHeader.SetFileID(IssueFileId());
  CurrentHeader.SetActiveFlag(1);
  CurrentHeader.SetDescription(DefaultDescription("." + CurrentHeader.FileExt()));
  return entryError;
}

// Invariant 2: the size limits are checked before the first byte is written, and a write or
// flush that fails part way cuts the database file back to the length it had, so it never holds
// a partial record.
AppendStatus AppendRecord() {
  AppendStatus status;
  DiskFile source;
  status.io = FileOpen(CurrentHeader.OriginalPath(), OpenMode::MustExist, source);
  if (status.io != IoError::None) {
    status.outcome = AppendOutcome::SourceUnreadable;
    return status;
  }
  const int64_t contentSize = FileLength(source);
  if (contentSize < 0) {
    FileClose(source);
    return {AppendOutcome::SourceUnreadable, IoError::Other};
  }
  if (contentSize > kMaxContentSize) {
    FileClose(source);
    return {AppendOutcome::SourceTooLarge, IoError::None};
  }

  Database db;
  if (!OpenDatabase(db) || db.file.readOnly) {
    const IoError cause = db.file.IsOpen() ? IoError::AccessDenied : db.openError;
    CloseDatabase(db);
    FileClose(source);
    return {AppendOutcome::DatabaseUnavailable, cause};
  }
  const int64_t formerLength = db.length;
  if (formerLength + kHeaderSize + contentSize > kMaxDatabaseSize) {
    CloseDatabase(db);
    FileClose(source);
    return {AppendOutcome::DatabaseTooLarge, IoError::None};
  }

  CurrentHeader.SetFileSize(int32_t(contentSize));
  status.outcome = AppendOutcome::WriteFailed;
  status.io = FileSeek(db.file, formerLength);
  if (status.io == IoError::None) {
    status.io = FileWrite(db.file, CurrentHeader.bytes.data(), size_t(kHeaderSize));
  }
  if (status.io == IoError::None) {
    status.io = CopySourceContent(source, db.file, contentSize, &status.outcome);
  }
  if (status.io == IoError::None) {
    status.outcome = AppendOutcome::WriteFailed;
    status.io = FileFlush(db.file);
  }
  if (status.io == IoError::None) {
    status.outcome = AppendOutcome::Appended;
  } else if (FileSeek(db.file, formerLength) == IoError::None) {
    FileSetEnd(db.file);
  }
  CloseDatabase(db);
  FileClose(source);
  return status;
}

bool GetFileContent(int32_t id, const ContentSink& sink) {
  Database db;
  if (OpenAtRecord(db, id) != IoError::None) return false;
  ReadContent(db, sink);
  CloseDatabase(db);
  return true;
}

IoError WriteContentToFile(int32_t id, const std::string& path) {
  Database db;
  if (IoError error = OpenAtRecord(db, id); error != IoError::None) return error;
  DiskFile target;
  IoError error = FileOpen(path, OpenMode::CreateIfMissing, target);
  if (error == IoError::None && target.readOnly) error = IoError::AccessDenied;
  if (error == IoError::None) error = FileSeek(target, 0);
  if (error == IoError::None) {
    error = ReadContent(
        db, [&](const uint8_t* data, size_t size) { return FileWrite(target, data, size); });
  }
  if (error == IoError::None) error = FileSetEnd(target);
  if (error == IoError::None) error = FileFlush(target);
  if (target.IsOpen()) FileClose(target);
  CloseDatabase(db);
  return error;
}

IoError MarkRecordDeleted(int32_t id) { return MarkOneRecord(id, 0); }
IoError MarkRecordActive(int32_t id) { return MarkOneRecord(id, 1); }

IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag) {
  size_t marked = 0;
  return MarkFirstRecords(ids, activeFlag, &marked);
}
