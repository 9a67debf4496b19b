#include "commands/storing.h"

#include <commdlg.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/disk_paths.h"
#include "commands/file_id_issuer.h"
#include "commands/own_files.h"
#include "commands/report_texts.h"
#include "commands/write_journal.h"
#include "database/case_mask.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "platform/path_parts.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"

int RunAddCount = 0;

namespace {

constexpr size_t kLongestPath = 32768;  // UTF-16 units of the longest path Win32 knows

struct StoreFailure {
  std::wstring path;
  std::wstring reason;
  bool stored = false;  // the record is stored; its backup copy could not be written
};

std::vector<StoreFailure> Failures;

// "Stored 1,234 of 10,000 files; cancelled." when the last store command was cancelled.
std::wstring CancelNote;

// DatabaseInUseText when the last store command found the database file held by another process:
// said once for the command, above the files it could not store.
std::wstring HeldNote;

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

// The store command that RunStoreCommand holds open while its body runs. Its progress counts
// the files tried against the files known so far plus the named items not yet reached (a folder
// counts as one until it is listed).
struct OpenStoreCommand {
  StoreCommand database;
  std::vector<PendingStore> pending;
  size_t heldBackupCopies = 0;
  int64_t stored = 0;  // files of earlier commits
  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Storing");
  int64_t expected = 0;
  int64_t tried = 0;
  OwnFileFolders ownFileFolders;
};
OpenStoreCommand* Command = nullptr;

void NoteFailure(const std::wstring& path, const std::wstring& reason) {
  Failures.push_back({path, reason, false});
}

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
             L", so nothing is added to it (quillbay_dump " + FromUtf8(DatabaseFileName()) +
             L" shows the damage)";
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
// window keeps answering throughout: every copy and every removal is a safe point.
bool CommitStoreCommand(OpenStoreCommand& command, bool last) {
  if (command.heldBackupCopies > 0) FlushWriteJournal();
  for (PendingStore& store : command.pending) {
    if (store.backup) store.backup->Publish();
    command.progress->Pulse();
  }
  const IoError flushed = last ? FinishStore(command.database) : CommitStore(command.database);
  std::vector<PendingStore> pending = std::exchange(command.pending, {});
  command.heldBackupCopies = 0;
  if (flushed != IoError::None) {
    for (PendingStore& store : pending) {
      if (store.backup) store.backup->Withdraw();
      NoteFailure(store.path, L"writing the database file failed: " + IoText(flushed));
    }
    return false;
  }
  SettleWriteJournal();
  command.stored += int64_t(pending.size());
  for (const PendingStore& store : pending) {
    if (store.backup && !store.backup->Failure().empty()) {
      Failures.push_back({store.path, store.backup->Failure(), true});
    }
  }
  if (Settings.ViewDeleted == 0) {
    Host().WithoutRedraw([&] {
      for (const PendingStore& store : pending) Host().AddRow(store.header);
    });
  }
  if (Settings.DeleteOriginal == 1) {
    for (const PendingStore& store : pending) {
      RemoveFile(store.source);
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

bool StoreCancelled() { return Command && Command->progress->Cancelled(); }

// Why source is one of the program's own files that are never stored (the database file, its
// companions and temporaries, a journal, the settings file and its temporary); empty for any other
// file. The running program, a downloaded update and the program an update kept are programs like
// any other: a copy of them may be kept.
std::wstring OwnFileStoreRefusal(const std::wstring& source) {
  if (!Command->ownFileFolders.Hold(source)) return std::wstring();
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
bool AppendToOpenCommand(const std::wstring& source) {
  const std::wstring path = LowerCase(source);
  const int64_t total = std::max(Command->expected, Command->tried + 1);
  if (Command->progress->Step(Command->tried, total, ShortNameForProgress(source))) return false;
  ++Command->tried;
  std::wstring reason;
  if (!PathFitsRecord(path, reason)) {
    NoteFailure(path, reason);
    return false;
  }
  if (const std::wstring refusal = OwnFileStoreRefusal(source); !refusal.empty()) {
    NoteFailure(path, refusal);
    return false;
  }
  StoreCommand& database = Command->database;
  if (AppendStatus ready = BeginStore(database); !ready.Appended()) {
    if (ready.io == IoError::SharingViolation) HeldNote = FromUtf8(DatabaseInUseText());
    NoteFailure(path, AppendFailureReason(ready));
    return false;
  }
  const std::string sourcePath = ToUtf8(source);
  FileHeader header;
  IoError headerError = CreateHeader(ToAnsi(path), header, database.highestFileId, sourcePath);
  if (headerError != IoError::None) {
    NoteFailure(path, L"could not be read: " + IoText(headerError));
    return false;
  }
  // The record keeps which letters were capitals, so that its restore gives the name back as given.
  SetCaseMask(header, ToAnsi(source));
  if (header.FileID() == kFileIdNotReserved) {
    NoteFailure(path, L"no File ID could be reserved for it: the settings file " + SettingsFile() +
                          L" could not be written");
    return false;
  }
  if (header.FileID() <= 0) {
    AppendStatus noId;
    noId.outcome = AppendOutcome::NoFileIdLeft;
    NoteFailure(path, AppendFailureReason(noId));
    return false;
  }

  // The backup copy is written from the append's own read of the file. A cancel inside a large
  // file abandons its record, as a failed write would; the file is then simply one of those the
  // command did not store.
  std::unique_ptr<BackupCopyWriter> backup;
  const auto append = [&] {
    if (Settings.EnableBackup == 1) {
      backup = std::make_unique<BackupCopyWriter>(header.FileID(), source, BackupFileName(header));
    }
    return AppendToStore(
        database, header, sourcePath,
        [](int64_t done, int64_t size) { return Command->progress->StepBytes(done, size); },
        backup ? backup->Sink() : ContentSink());
  };
  AppendStatus status = append();
  if (status.outcome == AppendOutcome::CommitFirst) {
    // The records before it are stored first (the commit settles the journal, so this file's
    // copy is begun again after it).
    backup.reset();
    CommitStoreCommand(*Command, false);
    status = append();
  }
  if (!status.Appended()) {
    if (status.outcome != AppendOutcome::Cancelled) {
      NoteFailure(path, AppendFailureReason(status, source));
    }
    return false;
  }
  if (backup && backup->Complete()) ++Command->heldBackupCopies;
  Command->pending.push_back({path, source, header, std::move(backup)});
  if (Command->heldBackupCopies >= kHeldBackupCopiesMax) CommitStoreCommand(*Command, false);
  return true;
}

// A store command around body, which runs with no command open; returns whether its last commit
// stored its records. A cancelled command ends here too: what it appended before the cancel is
// flushed and stored.
bool RunOwnStoreCommand(const std::function<void()>& body) {
  OpenStoreCommand command;
  Command = &command;
  body();
  Command = nullptr;
  const bool flushed = CommitStoreCommand(command, true);
  EndWriteJournal();
  command.progress->Hide();
  EndFileIdReservation();
  if (command.progress->Cancelled()) {
    CancelNote = L"Stored " + FromAnsi(GroupedNumber(command.stored)) + L" of " +
                 FromAnsi(GroupedNumber(std::max(command.expected, command.tried))) +
                 L" files; cancelled.";
  }
  return flushed;
}

// name as a full path with backslashes only (GetFullPathNameW, which also turns "/" into "\");
// name itself when it cannot be made full.
std::wstring FullNameOf(const std::wstring& name) {
  if (name.empty()) return name;
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  std::replace(full.begin(), full.end(), L'/', L'\\');
  return full;
}

}  // namespace

void ExpectStoreItems(int64_t count) {
  if (Command) Command->expected += count;
}

void RunStoreCommand(const std::function<void()>& body) {
  if (Command) {
    body();
    return;
  }
  RunOwnStoreCommand(body);
}

bool AddNewFile(const std::wstring& path) {
  if (Command) return AppendToOpenCommand(path);
  bool appended = false;
  const bool flushed = RunOwnStoreCommand([&] { appended = AppendToOpenCommand(path); });
  return appended && flushed;
}

bool AddFolder(const std::wstring& folder) {
  // The data folder holds nothing but the program's own files: storing them would keep copies of
  // the database file's backups and of its own backup copies, which grow with every store.
  if (SameDiskFile(folder, DataFolderPath())) {
    NoteFailure(folder,
                L"it is the program's data folder, which holds the database file and the "
                L"program's own copies");
    return false;
  }
  const std::optional<std::vector<std::wstring>> names =
      ListFolderFiles(folder, L"", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (!names) {
    NoteFailure(folder, L"the folder could not be listed");
    return false;
  }
  ExpectStoreItems(int64_t(names->size()));
  for (const std::wstring& name : *names) {
    if (StoreCancelled()) break;
    if (FileExists(name)) AddNewFile(name);
  }
  return true;
}

bool StoreNamedItem(const std::wstring& given) {
  // The record keeps where the file was: a relative name would later be restored relative to
  // whatever the current folder then is, and a forward slash would hide the file's name from the
  // name rules (the list's, the backup copy's).
  const std::wstring name = FullNameOf(given);
  if (!FitsAnsiCodePage(name)) {
    ExpectStoreItems(-1);
    if (FileExists(name) || FolderExists(name)) {
      NoteFailure(name, L"the name has characters outside the system's code page");
    }
    return false;
  }
  bool found = false;
  bool stored = true;
  if (FileExists(name)) {
    found = true;
    stored = AddNewFile(name);
  }
  if (FolderExists(name)) {
    found = true;
    ExpectStoreItems(-1);  // the folder's files take its place
    stored = AddFolder(name) && stored;
  }
  if (!found) ExpectStoreItems(-1);
  return found && stored;
}

void SelectAndAddFile() {
  // Room for the longest name Windows can hand over: a longer name than a record can hold is then
  // refused by AddNewFile with its reason, instead of failing the dialog without a word.
  std::vector<wchar_t> chosen(kLongestPath, L'\0');
  std::wstring initialFolder = ExecutableFolder();
  static const wchar_t kFilter[] = L"Any File (*.*)\0*.*\0";

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Host().Window();
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = DWORD(chosen.size());
  dialog.lpstrInitialDir = initialFolder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return;

  ++RunAddCount;
  Host().ShowCounters(1, RunAddCount);
  AddNewFile(chosen.data());
  ReportStoreFailures();
}

void AddDroppedItems(HDROP drop) {
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  RunAddCount += static_cast<int>(count);
  Host().ShowCounters(static_cast<int>(count), RunAddCount);
  RunStoreCommand([&] {
    ExpectStoreItems(count);
    for (UINT i = 0; i < count && !StoreCancelled(); ++i) {
      // The whole name is read, however long: a name cut to the usual 259 characters could name
      // a different file.
      UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring name(length + 1, L'\0');
      name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
      // A name too long for a record is refused before it is looked up, where it could go unseen
      // (a folder's files would be longer still).
      std::wstring reason;
      if (FitsAnsiCodePage(name) && !PathFitsRecord(name, reason)) {
        NoteFailure(name, reason);
        ExpectStoreItems(-1);
        continue;
      }
      StoreNamedItem(name);
    }
  });
  DragFinish(drop);
  ReportStoreFailures();
}

namespace {

// The failures of one kind as report lines, "path  (reason)"; withNote puts what happened to a
// stored file before its reason, for a report with one list.
std::wstring FailureLines(bool stored, bool withNote) {
  std::vector<std::wstring> lines;
  for (const StoreFailure& failure : Failures) {
    if (failure.stored != stored) continue;
    const std::wstring note =
        withNote && stored ? L"stored, but its backup copy could not be written: " : L"";
    lines.push_back(failure.path + L"  (" + note + failure.reason + L")");
  }
  return lines.empty() ? std::wstring() : ReportLines(lines) + L"\r\n";
}

bool AnyFailure(bool stored) {
  return std::any_of(Failures.begin(), Failures.end(),
                     [stored](const StoreFailure& failure) { return failure.stored == stored; });
}

}  // namespace

std::wstring TakeStoreFailures() {
  std::wstring text = FailureLines(false, true) + FailureLines(true, true);
  Failures.clear();
  if (!CancelNote.empty()) text = CancelNote + L"\r\n" + text;
  CancelNote.clear();
  if (!HeldNote.empty()) text = HeldNote + L"\r\n" + text;
  HeldNote.clear();
  return text;
}

bool StoreFailuresPending() { return !Failures.empty() || !CancelNote.empty(); }

void ReportStoreFailures() {
  if (!StoreFailuresPending()) return;
  const bool anyFailed = !Failures.empty();
  std::wstring text = std::move(HeldNote);
  HeldNote.clear();
  if (!CancelNote.empty()) text += (text.empty() ? L"" : L"\r\n\r\n") + CancelNote;
  CancelNote.clear();
  const auto addList = [&text](const wchar_t* heading, bool stored) {
    if (!AnyFailure(stored)) return;
    if (!text.empty()) text += L"\r\n\r\n";
    text += heading + std::wstring(L"\r\n\r\n") + FailureLines(stored, false);
  };
  addList(L"These files were not stored:", false);
  addList(L"These files were stored, but their backup copies could not be written:", true);
  Failures.clear();
  Host().ShowMessageBox(text, L"Store Files", anyFailed ? kRefusalFlags : kReportFlags);
}
