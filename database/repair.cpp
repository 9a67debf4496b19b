#include "database/repair.h"

#include <algorithm>
#include <cstdio>

#include "database/content_hash.h"
#include "database/file_walk.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"

bool DamageOf(const FoundRecord& found, SealState state, RecordDamage* damage) {
  const FileHeader& header = found.record.header;
  if (found.cutShort) {
    *damage = RecordDamage::CutShort;
  } else if (found.unconfirmed) {
    *damage = RecordDamage::Unconfirmed;
  } else if (state == SealState::FieldsChanged ||
             ((state == SealState::NotSealed || state == SealState::UnknownLayout) &&
              !PlausibleHeader(header))) {
    *damage = RecordDamage::FieldsDamaged;
  } else if (state == SealState::ContentChanged) {
    *damage = RecordDamage::ContentChanged;
  } else if (IsDamagedActiveFlag(header.ActiveFlag())) {
    *damage = RecordDamage::ActiveFlag;
  } else {
    return false;
  }
  return true;
}

std::string RecordDamageText(const DamagedRecord& record) {
  switch (record.damage) {
    case RecordDamage::CutShort:
      return "cut short, " + GroupedNumber(record.missingBytes) + " bytes missing";
    case RecordDamage::Unconfirmed:
      return "its size could not be confirmed";
    case RecordDamage::FieldsDamaged:
      return "its header fields do not make sense";
    case RecordDamage::ContentChanged:
      return "its content has changed since it was stored";
    case RecordDamage::ActiveFlag:
      return "its active flag is damaged";
  }
  return std::string();
}

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

std::string RepairName(const char* kind, const CalendarTime& when, int attempt) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute);
  std::string name = DataFolder() + own_names::kRepairNameBase + kind + "-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + own_names::kRepairNameSuffix;
}

bool StopAsked(const RepairProgress& progress, RepairStep step, int64_t done, int64_t total) {
  return progress && progress(step, done, total);
}

RepairResult Failed(RepairOutcome outcome, IoError io) {
  RepairResult result;
  result.outcome = outcome;
  result.io = io;
  return result;
}

// A file this run creates: opened on first use, removed again unless the run succeeds.
struct RunFile {
  std::string name;
  DiskFile file;
  IoError Open() {
    if (file.IsOpen()) return IoError::None;
    IoError error = FileOpen(name, OpenMode::CreateNew, file);
    if (error == IoError::None && file.readOnly) error = IoError::AccessDenied;
    return error;
  }
  IoError Finish() {
    if (!file.IsOpen()) return IoError::None;
    IoError error = FileSetEnd(file);
    if (error == IoError::None) error = FileFlush(file);
    FileClose(file);
    return error;
  }
  // Best effort: every byte of a file this run made is still in the database file.
  void Discard() {
    if (file.IsOpen()) FileClose(file);
    (void)RemoveDiskFile(name);
  }
};

// The first attempt at which neither kept name is taken.
int FreeAttempt(const CalendarTime& when) {
  int attempt = 1;
  while (attempt < 1000 && (IsExistingFile(KeptDamagedName(when, attempt)) ||
                            IsExistingFile(SalvageFileName(when, attempt)))) {
    ++attempt;
  }
  return attempt;
}

// Copies size bytes of the held database from at on to the end of `to`, handing each chunk to
// also (when given) on the way; progress is told the position reached in the database at step,
// and *cancelled is set when it asks to stop (the result is then None).
IoError CopyBytes(Database& db, int64_t at, int64_t size, DiskFile& to, RepairStep step,
                  const RepairProgress& progress, const ContentSink& also, bool* cancelled) {
  int64_t done = at;
  IoError writeError = IoError::None;
  const IoError read =
      ReadInChunks(db.file, at, size, [&](const uint8_t* data, size_t chunk) -> IoError {
        if (also) (void)also(data, chunk);
        writeError = FileWrite(to, data, chunk);
        done += int64_t(chunk);
        if (writeError == IoError::None && StopAsked(progress, step, done, db.length)) {
          *cancelled = true;
          return IoError::Cancelled;
        }
        return writeError;
      });
  if (*cancelled) return IoError::None;
  return writeError != IoError::None ? writeError : read;
}

// Invariant 2: every byte of the held database to the kept file, flushed.
IoError CopyWhole(Database& db, RunFile& kept, const RepairProgress& progress, bool* cancelled) {
  if (IoError error = kept.Open(); error != IoError::None) return error;
  IoError error =
      CopyBytes(db, 0, db.length, kept.file, RepairStep::Copying, progress, nullptr, cancelled);
  if (error == IoError::None && !*cancelled) error = FileFlush(kept.file);
  return error;
}

struct Writers {
  DiskFile& temp;
  RunFile& salvage;
  RepairResult& result;
  int64_t written = 0;  // bytes of the new database
};

// Invariant 5: one record found, to the end of the new database.
IoError WriteRecord(Database& db, Writers& out, const FoundRecord& found,
                    const RepairProgress& progress, bool* cancelled) {
  FileHeader header = found.record.header;
  if (found.cutShort) {
    // The record is no longer what its seal vouches for, and the seal would keep every byte of it
    // from being restored: it becomes a record that is not sealed (Verify offers to seal it).
    header.SetFileSize(int32_t(found.present));
    const int sealEnd = header_layout::kSealCheck.offset + header_layout::kSealCheck.width;
    std::fill(header.bytes.begin() + header_layout::kSealTag.offset, header.bytes.begin() + sealEnd,
              uint8_t(0));
  }
  const SealState fields = HeaderSealState(found.record.header);
  if (IoError error = FileWrite(out.temp, header.bytes.data(), size_t(kHeaderSize));
      error != IoError::None) {
    return error;
  }
  ContentHash hash(fields == SealState::Intact ? found.present : 0);
  const auto hashed = [&](const uint8_t* data, size_t size) {
    if (fields == SealState::Intact) hash.Update(data, size);
    return IoError(IoError::None);
  };
  if (IoError error = CopyBytes(db, found.record.ContentAt(), found.present, out.temp,
                                RepairStep::Writing, progress, hashed, cancelled);
      error != IoError::None || *cancelled) {
    return error;
  }
  const SealState state = fields == SealState::Intact && !found.cutShort
                              ? SealStateOf(found.record.header, hash.Finish())
                              : fields;
  RecordDamage damage = RecordDamage::CutShort;
  if (DamageOf(found, state, &damage)) {
    out.result.damaged.push_back(
        {header, found.record.headerAt, out.written, damage, found.MissingBytes()});
  }
  out.written += kHeaderSize + found.present;
  ++out.result.kept;
  return IoError::None;
}

IoError WriteUnclaimed(Database& db, Writers& out, int64_t at, int64_t size) {
  if (IoError error = out.salvage.Open(); error != IoError::None) return error;
  out.result.salvageBytes += size;
  bool cancelled = false;  // the finding's progress stops the run between ranges
  return CopyBytes(db, at, size, out.salvage.file, RepairStep::Writing, nullptr, nullptr,
                   &cancelled);
}

// Walks the held database with FindRecords into the new database and the salvage file.
RepairResult WriteRepaired(Database& db, RunFile& temp, RunFile& salvage,
                           const RepairProgress& progress) {
  RepairResult result;
  if (IoError error = temp.Open(); error != IoError::None) {
    return Failed(RepairOutcome::TemporaryFailed, error);
  }
  Writers out{temp.file, salvage, result};
  bool cancelled = false;
  IoError tempError = IoError::None, salvageError = IoError::None;
  FindingVisits visits;
  visits.record = [&](const FoundRecord& found) {
    tempError = WriteRecord(db, out, found, progress, &cancelled);
    return tempError == IoError::None && !cancelled ? Visit::Continue : Visit::Stop;
  };
  visits.unclaimed = [&](int64_t at, int64_t size) {
    salvageError = WriteUnclaimed(db, out, at, size);
    return salvageError == IoError::None ? Visit::Continue : Visit::Stop;
  };
  visits.progress = [&](int64_t done, int64_t total) {
    cancelled = cancelled || StopAsked(progress, RepairStep::Writing, done, total);
    return cancelled;
  };
  FindingSummary summary;
  const IoError read = FindRecords(db, visits, &summary);
  if (cancelled) return Failed(RepairOutcome::Cancelled, IoError::None);
  if (tempError != IoError::None) return Failed(RepairOutcome::TemporaryFailed, tempError);
  if (salvageError != IoError::None) return Failed(RepairOutcome::SalvageFailed, salvageError);
  if (read != IoError::None) return Failed(RepairOutcome::DatabaseUnreadable, read);
  if (IoError error = temp.Finish(); error != IoError::None) {
    return Failed(RepairOutcome::TemporaryFailed, error);
  }
  if (IoError error = salvage.Finish(); error != IoError::None) {
    return Failed(RepairOutcome::SalvageFailed, error);
  }
  result.firstDamageAt = summary.firstDamageAt;
  return result;
}

}  // namespace

std::string KeptDamagedName(const CalendarTime& when, int attempt) {
  return RepairName(own_names::kRepairDamagedKind, when, attempt);
}

std::string SalvageFileName(const CalendarTime& when, int attempt) {
  return RepairName(own_names::kRepairSalvageKind, when, attempt);
}

std::string RepairTempName() { return DatabaseFileName() + own_names::kRepairTemporarySuffix; }

RepairResult RunRepair(const CalendarTime& when, const RepairProgress& progress) {
  Database db;
  if (!OpenDatabaseForReplacing(db)) return Failed(RepairOutcome::DatabaseUnreadable, db.openError);
  const WalkSummary walk = WalkWholeFile(db);
  if (walk.end == WalkEnd::AtEnd || walk.end == WalkEnd::UnfinishedStore) {
    CloseDatabase(db);
    return Failed(RepairOutcome::NotDamaged, IoError::None);
  }
  const int attempt = FreeAttempt(when);
  RunFile kept{KeptDamagedName(when, attempt), {}};
  RunFile salvage{SalvageFileName(when, attempt), {}};
  RunFile temp{RepairTempName(), {}};
  // A ".repairing" left by a run that was cut off holds nothing the database file lacks.
  (void)RemoveDiskFile(temp.name);

  RepairResult result;
  bool cancelled = false;
  if (IoError error = CopyWhole(db, kept, progress, &cancelled); cancelled) {
    result = Failed(RepairOutcome::Cancelled, IoError::None);
  } else if (error != IoError::None) {
    result = Failed(RepairOutcome::KeptCopyFailed, error);
  } else {
    FileClose(kept.file);
    result = WriteRepaired(db, temp, salvage, progress);
  }
  if (result.outcome == RepairOutcome::Repaired) {
    if (IoError error = ReplaceHeldDiskFile(temp.name, DatabaseFileName(), RepairAsideName(),
                                            HeldFormerFile::Removed);
        error != IoError::None) {
      result = Failed(RepairOutcome::ReplaceFailed, error);
    }
  }
  CloseDatabase(db);
  if (result.outcome != RepairOutcome::Repaired) {
    temp.Discard();
    salvage.Discard();
    kept.Discard();
    return result;
  }
  result.keptName = kept.name;
  if (result.salvageBytes > 0) result.salvageName = salvage.name;
  // As after a compaction: the replacement of a held file is not written through, and a flush of
  // the new file puts the new names on the disk with it.
  Database repaired;
  if (!OpenDatabaseFile(repaired, DatabaseFileName(), OpenMode::MustExist)) {
    result.io = repaired.openError;
  } else {
    result.io = FileFlush(repaired.file);
    CloseDatabase(repaired);
  }
  return result;
}

CompactionRecovery RecoverInterruptedRepair() {
  return RecoverInterruptedReplacement(RepairTempName());
}

IoError MarkRecordsDamaged(const std::vector<DamagedRecord>& records,
                           const std::function<std::string(const DamagedRecord&)>& description,
                           int64_t* marked) {
  *marked = 0;
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (db.file.readOnly) {
    CloseDatabase(db);
    return IoError::AccessDenied;
  }
  IoError error = IoError::None;
  for (const DamagedRecord& damaged : records) {
    RecordCursor record;
    record.headerAt = damaged.newAt;
    error = ReadAt(db, damaged.newAt, record.header.bytes.data(), size_t(kHeaderSize));
    if (error != IoError::None) break;
    // Only the record the repair wrote there: another copy may have compacted meanwhile.
    if (damaged.newAt + kHeaderSize > db.length || record.header.bytes != damaged.header.bytes) {
      continue;
    }
    record.header.SetDescription(description(damaged));
    if (error = WriteHeaderInPlace(db, record); error != IoError::None) break;
    ++*marked;
  }
  if (error == IoError::None && *marked > 0) error = FileFlush(db.file);
  CloseDatabase(db);
  return error;
}
