#include "database/record_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/own_file_names.h"

namespace {

std::string& DataFolderText() {
  static std::string folder;
  return folder;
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

}  // namespace

void SetDataFolder(const std::string& folder) { DataFolderText() = folder; }
const std::string& DataFolder() { return DataFolderText(); }
std::string DatabaseFileName() { return DataFolderText() + own_names::kDatabaseFile; }
std::string CompactionCopyName() { return DatabaseFileName() + own_names::kCompactionCopySuffix; }
std::string CompactionTempName() {
  return DatabaseFileName() + own_names::kCompactionTemporarySuffix;
}
std::string RepairAsideName() { return DatabaseFileName() + own_names::kRepairAsideSuffix; }

bool CompactionReplaceInProgress() {
  for (const std::string& name : {CompactionCopyName(), RepairAsideName()}) {
    DiskFile aside;
    const IoError opened = FileOpen(name, OpenMode::MustExist, aside);
    if (aside.IsOpen()) FileClose(aside);
    if (opened == IoError::SharingViolation) return true;
  }
  return false;
}

void SetHeldDatabaseWait(int milliseconds) { HeldDatabaseWait() = milliseconds; }

std::string DatabaseInUseText() {
  return "The database file " + DatabaseFileName() +
         " is in use by another running copy of Quillbay or another program, so nothing was "
         "changed. Try again when that program has finished with it.";
}

bool OpenDatabase(Database& db) { return OpenNamedDatabase(db, OpenMode::CreateIfMissing); }
bool OpenDatabaseForReplacing(Database& db) { return OpenNamedDatabase(db, OpenMode::Replaceable); }

bool OpenDatabaseFile(Database& db, const std::string& path, OpenMode mode) {
  db.length = 0;
  db.position = 0;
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

// Invariant 5: only the part of the buffer inside [0, length) is read from the file.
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

IoError WriteAt(Database& db, int64_t position, const uint8_t* data, size_t size) {
  ++db.writes;
  const IoError error = FileSeek(db.file, position);
  return error == IoError::None ? FileWrite(db.file, data, size) : error;
}

IoError ReadInChunks(DiskFile& file, int64_t position, int64_t size, const ContentSink& sink) {
  std::vector<uint8_t> chunk(size_t(std::clamp<int64_t>(size, 0, int64_t(kContentChunkSize))));
  for (int64_t done = 0; done < size;) {
    const size_t want = size_t(std::min<int64_t>(size - done, int64_t(chunk.size())));
    IoError error = FileSeek(file, position + done);
    size_t got = 0;
    if (error == IoError::None) error = FileRead(file, chunk.data(), want, &got);
    if (error == IoError::None && got != want) error = IoError::Other;
    if (error == IoError::None) error = sink(chunk.data(), want);
    if (error != IoError::None) return error;
    done += int64_t(want);
  }
  return IoError::None;
}

IoError CutBackTo(Database& db, int64_t length) {
  ++db.writes;
  IoError error = FileSeek(db.file, length);
  if (error == IoError::None) error = FileSetEnd(db.file);
  if (error == IoError::None) error = FileFlush(db.file);
  if (error == IoError::None) db.length = length;
  return error;
}
