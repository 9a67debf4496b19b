#include "commands/storing.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/backup_copy_writer.h"
#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/file_id_issuer.h"
#include "commands/own_files.h"
#include "commands/report_texts.h"
#include "commands/write_journal.h"
#include "database/case_mask.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "platform/disk_paths.h"
#include "platform/file.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/program_folders.h"
#include "state/settings_file.h"

int RunAddCount = 0;

namespace {

// A file appended by the open store command, waiting for the command's flush before it gets its
// row and its original is removed.
struct PendingStore {
  std::wstring path;    // as the record keeps it
  std::wstring source;  // as the disk spells it: the name the original is removed by
  FileHeader header;
  // Its backup copy (EnableBackup), held open until the commit that stores the record.
  std::unique_ptr<BackupCopyWriter> backup;
};

// How many backup copies a store command holds open before it stores the records appended so
// far: each copy is a handle until then, so a store of any number of files holds at most this
// many.
constexpr size_t kHeldBackupCopiesMax = 512;

// Whether a file lies in a folder that holds the program's own files: the data folder (the
// database file, its companions, the journals) or the executable's folder (the settings file).
// The folders are compared by identity, once for each run of files from one folder, so that
// only a file there costs the comparison with every own file.
class OwnFileFolders {
 public:
  bool Hold(const std::wstring& source) {
    const std::wstring folder = FolderOfPath(source);
    if (checked_ && folder == folder_) return holds_;
    if (!checked_) {
      dataFolder_ = IdentityOf(DataFolderPath());
      programFolder_ = IdentityOf(ExecutableFolder());
    }
    checked_ = true;
    folder_ = folder;
    const std::optional<DiskFileIdentity> identity = IdentityOf(folder);
    holds_ = identity && (*identity == dataFolder_ || *identity == programFolder_);
    return holds_;
  }

 private:
  bool checked_ = false;
  std::optional<DiskFileIdentity> dataFolder_, programFolder_;
  std::wstring folder_;
  bool holds_ = false;
};

// The lists of a store command's outcome, under their headings, each with a blank line below its
// heading and a line break after its lines.
CommandOutcome NewStoreOutcome() {
  CommandOutcome outcome(2, L"  ");
  outcome.SetHeading(kNotStored, L"These files were not stored:\r\n", L"\r\n");
  outcome.SetHeading(kStoredWithoutCopy,
                     L"These files were stored, but their backup copies could not be written:\r\n",
                     L"\r\n");
  return outcome;
}

}  // namespace

// The store command that RunStoreCommand holds open while its body runs. Its progress counts
// the files tried against the files known so far plus the named items not yet reached (a folder
// counts as one until it is listed).
class StoreRun {
 public:
  explicit StoreRun(CommandEnv& env) : env(env) {}

  CommandEnv& env;
  StoreCommand database;
  // Started with the command's first backup copy.
  std::unique_ptr<BackupCopyWorkers> copyWorkers;
  std::vector<PendingStore> pending;
  size_t heldBackupCopies = 0;
  int64_t stored = 0;  // files of earlier commits
  const std::unique_ptr<CommandProgress> progress = env.host.StartProgress(L"Storing");
  int64_t expected = 0;
  int64_t tried = 0;
  OwnFileFolders ownFileFolders;
  CommandOutcome outcome = NewStoreOutcome();
  bool heldNoted = false;

  void NoteFailure(const std::wstring& path, const std::wstring& reason) {
    outcome.Add(kNotStored, path, reason);
  }
  // DatabaseInUseText, said once for the command above the files it could not store.
  void NoteHeld() {
    if (!std::exchange(heldNoted, true)) outcome.Note(FromUtf8(DatabaseInUseText()));
  }
};

namespace {

std::wstring IoText(IoError error) { return FromAnsi(IoErrorText(error)); }

std::wstring AppendFailureReason(const AppendStatus& status) {
  switch (status.outcome) {
    case AppendOutcome::Appended:
    case AppendOutcome::CommitFirst:  // AppendToOpenCommand commits and appends again
      break;
    case AppendOutcome::SourceUnreadable:
      return L"could not be read: " + IoText(status.io);
    case AppendOutcome::SourceTooLarge:
      return L"larger than 2,147,483,647 bytes, the most one stored file can hold";
    case AppendOutcome::DatabaseUnavailable:
      if (status.io == IoError::SharingViolation) return L"the database file is in use";
      return L"the database file could not be opened: " + IoText(status.io);
    case AppendOutcome::DatabaseDamaged:
      return L"the database file is damaged at byte offset " +
             FromAnsi(GroupedNumber(status.damagedAt)) +
             L", so nothing is added to it until Actions > Repair Database has mended it "
             L"(quillbay_dump " +
             FromUtf8(DatabaseFileName()) + L" shows the damage)";
    case AppendOutcome::DatabaseUnreadable:
      return L"the database file could not be read at byte offset " +
             FromAnsi(GroupedNumber(status.damagedAt)) + L": " + IoText(status.io);
    case AppendOutcome::NoFileIdLeft:
      return L"no File ID is left: File IDs have reached 2,147,483,647 (Delete All Files starts "
             L"them again at 1)";
    case AppendOutcome::WriteFailed:
      return L"writing the database file failed: " + IoText(status.io);
    case AppendOutcome::Cancelled:
      return L"cancelled";
  }
  return L"not stored";
}

// A path the record can hold exactly: the record engine reads the content back through
// OriginalPath, so a path that is cut or changed by the ANSI conversion would read another file.
bool PathFitsRecord(const std::wstring& path, std::wstring& reason) {
  if (!FitsAnsiCodePage(path)) {
    reason = L"the name has characters outside the system's code page";
    return false;
  }
  if (ToAnsi(path).size() > static_cast<size_t>(header_layout::kOriginalPath.width - 1)) {
    reason = L"the path is longer than 259 characters";
    return false;
  }
  return true;
}

// Stores the records the command appended since its last commit (CommitStore, or FinishStore at
// its end): one flush for all of them; then rows and removals follow. Their backup copies are
// flushed and take their names before that commit, the journal that names them flushed first (a
// kill or a power cut then leaves whole copies whose records the next start cuts off with the
// unfinished store, and removes with them), and are removed again when the commit fails;
// a kill after it leaves every record with its copy. When the flush fails the file is back where
// those records began and none of their files is stored. Returns whether they are stored. The
// window keeps answering throughout: the copies are written on their threads while the window
// pulses, and every removal is a safe point.
bool CommitStoreCommand(StoreRun& command, bool last) {
  if (command.heldBackupCopies > 0) {
    FlushWriteJournal();
    for (PendingStore& store : command.pending) {
      if (store.backup) store.backup->Publish();
    }
  }
  if (command.copyWorkers) command.copyWorkers->Wait();
  const IoError flushed = last ? FinishStore(command.database) : CommitStore(command.database);
  std::vector<PendingStore> pending = std::exchange(command.pending, {});
  command.heldBackupCopies = 0;
  if (flushed != IoError::None) {
    for (PendingStore& store : pending) {
      if (store.backup) store.backup->Withdraw();
      command.NoteFailure(store.path, L"writing the database file failed: " + IoText(flushed));
    }
    return false;
  }
  SettleWriteJournal();
  command.stored += int64_t(pending.size());
  for (const PendingStore& store : pending) {
    if (store.backup && !store.backup->Failure().empty()) {
      command.outcome.Add(kStoredWithoutCopy, store.path, store.backup->Failure());
    }
  }
  CommandHost& host = command.env.host;
  if (command.env.settings.ViewDeleted == 0) {
    host.WithoutRedraw([&] {
      for (const PendingStore& store : pending) host.AddRow(store.header);
    });
  }
  if (command.env.settings.DeleteOriginal == 1) {
    for (const PendingStore& store : pending) {
      command.env.files.Remove(store.source);
      command.progress->Pulse();
    }
  }
  return true;
}

// Why the file at source could not be appended. The store command holds the database file open
// without sharing, so the database file's own content cannot be read: for that file the reason
// says so rather than blaming another program. The check costs two opens, so it is made only for
// a file whose open met another handle.
std::wstring AppendFailureReason(const AppendStatus& status, const std::wstring& source) {
  if (status.outcome == AppendOutcome::SourceUnreadable && status.io == IoError::SharingViolation &&
      SameDiskFile(source, FromUtf8(DatabaseFileName()))) {
    return L"this is the database file, which the program itself holds open while it stores files";
  }
  return AppendFailureReason(status);
}

// Why source is one of the program's own files that are never stored (the database file, its
// companions and temporaries, a journal, the settings file and its temporary); empty for any other
// file. The running program, a downloaded update and the program an update kept are programs like
// any other: a copy of them may be kept.
std::wstring OwnFileStoreRefusal(StoreRun& command, const std::wstring& source) {
  if (!command.ownFileFolders.Hold(source)) return std::wstring();
  const OwnFile own = OwnFileAt(source);
  if (own == OwnFile::Program || own == OwnFile::Update || own == OwnFile::PreviousProgram) {
    return std::wstring();
  }
  return OwnFileRefusal(own);
}

// AddNewFile inside the open store command. The record keeps path lower-cased; the file itself is
// read by source, the spelling the disk (or the user) gave: a lookup of a name in other letter
// case costs a scan of its folder on file systems that are not case-insensitive. Once the command
// was cancelled, nothing more is tried.
bool AppendToOpenCommand(StoreRun& command, const std::wstring& source) {
  const std::wstring path = LowerCase(source);
  const int64_t total = std::max(command.expected, command.tried + 1);
  if (command.progress->Step(command.tried, total, ShortNameForProgress(source))) return false;
  ++command.tried;
  std::wstring reason;
  if (!PathFitsRecord(path, reason)) {
    command.NoteFailure(path, reason);
    return false;
  }
  if (const std::wstring refusal = OwnFileStoreRefusal(command, source); !refusal.empty()) {
    command.NoteFailure(path, refusal);
    return false;
  }
  StoreCommand& database = command.database;
  if (AppendStatus ready = BeginStore(database); !ready.Appended()) {
    if (ready.io == IoError::SharingViolation) command.NoteHeld();
    command.NoteFailure(path, AppendFailureReason(ready));
    return false;
  }
  const std::string sourcePath = ToUtf8(source);
  FileHeader header;
  IoError headerError = CreateHeader(ToAnsi(path), header, database.highestFileId, sourcePath);
  if (headerError != IoError::None) {
    command.NoteFailure(path, L"could not be read: " + IoText(headerError));
    return false;
  }
  // The record keeps which letters were capitals, so that its restore gives the name back as given.
  SetCaseMask(header, ToAnsi(source));
  if (header.FileID() == kFileIdNotReserved) {
    command.NoteFailure(path, L"no File ID could be reserved for it: the settings file " +
                                  SettingsFile() + L" could not be written");
    return false;
  }
  if (header.FileID() <= 0) {
    AppendStatus noId;
    noId.outcome = AppendOutcome::NoFileIdLeft;
    command.NoteFailure(path, AppendFailureReason(noId));
    return false;
  }

  // The backup copy is written from the append's own read of the file. A cancel inside a large
  // file abandons its record, as a failed write would; the file is then simply one of those the
  // command did not store.
  std::unique_ptr<BackupCopyWriter> backup;
  // A cancel inside a large file abandons its record, as a failed write would; the file is
  // then simply one of those the command did not store.
  const auto append = [&] {
    if (command.env.settings.EnableBackup == 1) {
      if (!command.copyWorkers) {
        command.copyWorkers =
            std::make_unique<BackupCopyWorkers>([&command] { command.progress->Pulse(); });
      }
      backup = std::make_unique<BackupCopyWriter>(*command.copyWorkers, header.FileID(), source,
                                                  BackupFileName(header));
    }
    return AppendToStore(
        database, header, sourcePath,
        [&command](int64_t done, int64_t size) { return command.progress->StepBytes(done, size); },
        backup ? backup->Sink() : ContentSink());
  };
  AppendStatus status = append();
  if (status.outcome == AppendOutcome::CommitFirst) {
    // The records before it are stored first (the commit settles the journal, so this file's
    // copy is begun again after it).
    backup.reset();
    CommitStoreCommand(command, false);
    status = append();
  }
  if (!status.Appended()) {
    if (status.outcome != AppendOutcome::Cancelled) {
      command.NoteFailure(path, AppendFailureReason(status, source));
    }
    return false;
  }
  if (backup) ++command.heldBackupCopies;
  command.pending.push_back({path, source, header, std::move(backup)});
  if (command.heldBackupCopies >= kHeldBackupCopiesMax) CommitStoreCommand(command, false);
  return true;
}

// A store command around body; returns whether its last commit stored its records. A cancelled
// command ends here too: what it appended before the cancel is flushed and stored.
bool RunStore(StoreRun& command, const std::function<void(StoreRun& run)>& body) {
  body(command);
  const bool flushed = CommitStoreCommand(command, true);
  EndWriteJournal();
  command.progress->Hide();
  EndFileIdReservation(command.env);
  if (command.progress->Cancelled()) {
    command.outcome.Note(L"Stored " + FromAnsi(GroupedNumber(command.stored)) + L" of " +
                         FromAnsi(GroupedNumber(std::max(command.expected, command.tried))) +
                         L" files; cancelled.");
  }
  return flushed;
}

// name as a full path with the platform's separator only (FullPathOf; on Windows a "/" that it
// leaves, as in a "\\?\" form, becomes "\"); name itself, so separated, when it cannot be made
// full.
std::wstring FullNameOf(const std::wstring& name) {
  if (name.empty()) return name;
  std::wstring full = FullPathOf(name);
  if (kPathSeparator == '\\') std::replace(full.begin(), full.end(), L'/', L'\\');
  return full;
}

}  // namespace

void ExpectStoreItems(StoreRun& run, int64_t count) { run.expected += count; }

bool StoreCancelled(const StoreRun& run) { return run.progress->Cancelled(); }

CommandOutcome RunStoreCommand(CommandEnv& env, const std::function<void(StoreRun& run)>& body) {
  StoreRun command(env);
  RunStore(command, body);
  return std::move(command.outcome);
}

bool AddNewFile(StoreRun& run, const std::wstring& path) { return AppendToOpenCommand(run, path); }

bool StoreOneFile(CommandEnv& env, const std::wstring& path, CommandOutcome& outcome) {
  StoreRun command(env);
  bool appended = false;
  const bool flushed =
      RunStore(command, [&](StoreRun& run) { appended = AppendToOpenCommand(run, path); });
  outcome = std::move(command.outcome);
  return appended && flushed;
}

bool AddFolder(StoreRun& run, const std::wstring& folder) {
  // The data folder holds nothing but the program's own files: storing them would keep copies of
  // the database file's backups and of its own backup copies, which grow with every store.
  if (SameDiskFile(folder, DataFolderPath())) {
    run.NoteFailure(folder,
                    L"it is the program's data folder, which holds the database file and the "
                    L"program's own copies");
    return false;
  }
  const std::optional<std::vector<std::wstring>> names = run.env.files.ListFiles(folder, L"");
  if (!names) {
    run.NoteFailure(folder, L"the folder could not be listed");
    return false;
  }
  ExpectStoreItems(run, int64_t(names->size()));
  for (const std::wstring& name : *names) {
    if (StoreCancelled(run)) break;
    if (run.env.files.Exists(name)) AddNewFile(run, name);
  }
  return true;
}

bool StoreNamedItem(StoreRun& run, const std::wstring& given, bool noteMissing) {
  // The record keeps where the file was: a relative name would later be restored relative to
  // whatever the current folder then is, and a forward slash would hide the file's name from the
  // name rules (the list's, the backup copy's).
  const std::wstring name = FullNameOf(given);
  if (!FitsAnsiCodePage(name)) {
    ExpectStoreItems(run, -1);
    if (FileExists(name) || FolderExists(name)) {
      run.NoteFailure(name, L"the name has characters outside the system's code page");
    }
    return false;
  }
  bool found = false;
  bool stored = true;
  if (FileExists(name)) {
    found = true;
    stored = AddNewFile(run, name);
  }
  if (FolderExists(name)) {
    found = true;
    ExpectStoreItems(run, -1);  // the folder's files take its place
    stored = AddFolder(run, name) && stored;
  }
  if (!found) {
    ExpectStoreItems(run, -1);
    if (noteMissing) run.NoteFailure(name, L"there is no file or folder of this name");
  }
  return found && stored;
}

void SelectAndAddFile(CommandEnv& env) {
  // The dialog starts where the last Add chose its files, while that folder is there.
  const std::wstring& last = env.settings.AddFolder;
  const std::vector<std::wstring> chosen = env.dialogs.ChooseFilesToStore(
      !last.empty() && FolderExists(last) ? last : ExecutableFolder());
  if (chosen.empty()) return;
  env.settings.AddFolder = FolderOfPath(chosen.front());

  const int count = static_cast<int>(chosen.size());
  RunAddCount += count;
  env.host.ShowCounters(count, RunAddCount);
  const CommandOutcome outcome = RunStoreCommand(env, [&](StoreRun& run) {
    ExpectStoreItems(run, count);
    for (size_t i = 0; i < chosen.size() && !StoreCancelled(run); ++i) {
      AppendToOpenCommand(run, chosen[i]);
    }
  });
  ReportStoreOutcome(env.host, outcome);
}

void AddDroppedItems(CommandEnv& env, const std::vector<std::wstring>& names) {
  const int count = static_cast<int>(names.size());
  RunAddCount += count;
  env.host.ShowCounters(count, RunAddCount);
  const CommandOutcome outcome = RunStoreCommand(env, [&](StoreRun& run) {
    ExpectStoreItems(run, count);
    for (size_t i = 0; i < names.size() && !StoreCancelled(run); ++i) {
      const std::wstring& name = names[i];
      // A name too long for a record is refused before it is looked up, where it could go unseen
      // (a folder's files would be longer still).
      std::wstring reason;
      if (FitsAnsiCodePage(name) && !PathFitsRecord(name, reason)) {
        run.NoteFailure(name, reason);
        ExpectStoreItems(run, -1);
        continue;
      }
      StoreNamedItem(run, name);
    }
  });
  ReportStoreOutcome(env.host, outcome);
}

std::wstring StoreReportLines(const CommandOutcome& outcome) {
  std::wstring text;
  for (const std::wstring& note : outcome.Notes()) text += note + L"\r\n";
  const auto addLines = [&](size_t list, const wchar_t* note) {
    std::vector<std::wstring> lines;
    for (CommandOutcome::Entry entry : outcome.Entries(list)) {
      entry.reason = note + entry.reason;
      lines.push_back(outcome.Line(entry));
    }
    if (!lines.empty()) text += ReportLines(lines) + L"\r\n";
  };
  addLines(kNotStored, L"");
  addLines(kStoredWithoutCopy, L"stored, but its backup copy could not be written: ");
  return text;
}

void ReportStoreOutcome(CommandHost& host, const CommandOutcome& outcome) {
  outcome.Report(host, L"Store Files");
}
