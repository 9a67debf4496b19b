#include "commands/restoring.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "commands/deleting.h"
#include "commands/disk_files.h"
#include "commands/own_files.h"
#include "commands/report_texts.h"
#include "commands/verifying.h"
#include "commands/write_journal.h"
#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/record_index.h"
#include "database/record_marking.h"
#include "platform/file.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/vault_access.h"

namespace {

// The lists of a restore command's outcome.
constexpr size_t kNotRestored = 0;
constexpr size_t kNotMarked = 1;
// Files written whole from a record whose content the database file cuts short.
constexpr size_t kIncomplete = 2;

// Whether a restored record is then marked deleted (DeleteOnRestore); never in a read-only vault,
// whose database file is only read.
bool MarksRestoredDeleted(const SettingsRecord& settings) {
  return settings.DeleteOnRestore == 1 && !VaultIsReadOnly();
}

// ---- writing one record -------------------------------------------------------------------------

// A write that failed is not a restore: it is noted for the report and the caller must not mark
// the record deleted. A write the user cancelled is no failure of the file: the report tells of
// the cancel as a whole.
// The bytes of the file being written shown in the progress window, whose Cancel stops the write
// after any chunk; the writers then leave no part of the file behind (see WriteDiskFile).
CopyProgress BytesShownBy(CommandProgress& progress) {
  return [&progress](int64_t done, int64_t total) { return progress.StepBytes(done, total); };
}

// What one restore command keeps while it runs: its progress window, the index of the database
// file - opened when a record is first needed and closed before every dialog, so that no other
// program is kept out of the file while a dialog waits for the user, and walked anew after it.
class RestoreRun {
 public:
  RestoreRun(CommandEnv& env, CommandOutcome& outcome, CommandProgress& progress)
      : env(env), outcome(outcome), progress_(progress) {}

  CommandEnv& env;
  CommandOutcome& outcome;

  CommandProgress& Progress() { return progress_; }

  void NoteFailure(const std::wstring& path, const std::wstring& reason) {
    outcome.Add(kNotRestored, path, reason);
  }

  // A write that failed is not a restore: it is noted for the report and the caller must not mark
  // the record deleted. A write the user cancelled is no failure of the file: the report tells of
  // the cancel as a whole.
  bool Restored(const std::wstring& path, int32_t id, IoError error) {
    if (error != IoError::None && !progress_.Cancelled()) {
      NoteFailure(path, ContentWriteFailureText(path, error, id));
    }
    return error == IoError::None;
  }

  // Files written whose records could not then be marked deleted, with the first reason.
  void NoteMarkFailure(const std::vector<std::wstring>& paths, IoError error) {
    if (outcome.Entries(kNotMarked).empty()) {
      outcome.SetHeading(kNotMarked,
                         L"These files were restored but could not be marked deleted (" +
                             FromAnsi(IoErrorText(error)) + L"):");
    }
    for (const std::wstring& path : paths) outcome.Add(kNotMarked, path);
  }

  // "Restored 1,234 of 10,000 files; cancelled."
  void NoteCancel(int64_t written, int64_t total) {
    outcome.Note(L"Restored " + FromAnsi(GroupedNumber(written)) + L" of " +
                 FromAnsi(GroupedNumber(total)) + L" files; cancelled.");
  }

  RecordIndex& Index() {
    if (!index_) index_.emplace();
    return *index_;
  }
  void ReleaseDatabase() { index_.reset(); }

  // True when the stored path may be written without asking: a plain full path on this computer
  // (a name on another computer is not even looked at before the user agrees), reached through no
  // linked folder, and not in the program's folder or the data folder. What its folder says is
  // kept for the next rows, which are often in the same folder, until a dialog lets the user
  // change the disk (ForgetFolders).
  bool WrittenWithoutAsking(const std::wstring& path) {
    if (!IsPlainPath(path) || IsNetworkPath(path)) return false;
    // A plain path has no stream part: its folder is where the disk's separators say.
    const std::wstring folder = FolderOfPath(path);
    if (folder != checkedFolder_) {
      folderWritable_ = !LinkOnTheWay(path) && !IsProgramFolder(folder);
      checkedFolder_ = folder;
    }
    return folderWritable_;
  }
  void ForgetFolders() { checkedFolder_.clear(); }

 private:
  CommandProgress& progress_;
  std::optional<RecordIndex> index_;
  std::wstring checkedFolder_;
  bool folderWritable_ = false;
};

// The content of record id written to path (WriteDiskFile: whole, or not at all), with the
// record's FileDate as its last-write time. Content whose record DeleteOnRestore is about to mark
// deleted is on the disk before that happens.
IoError WriteRecordTo(const std::wstring& path, int32_t id, RestoreRun& run,
                      ExistingTarget existing = ExistingTarget::Replace) {
  RecordIndex& index = run.Index();
  RecordCursor record;
  if (const IoError found = index.Find(id, record); found != IoError::None) return found;
  CommandProgress& progress = run.Progress();
  WriteSteps steps;
  steps.complete = [&record](DiskFile& written) {
    return GiveStoredFileDate(written, record.header.FileDate());
  };
  steps.existing = existing;
  steps.flushNewFile = MarksRestoredDeleted(run.env.settings);
  const IoError error = WriteDiskFile(
      path,
      [&index, &record, &progress](DiskFile& target) {
        return WriteContentTo(index.Open(), record, target, BytesShownBy(progress));
      },
      steps);
  // The format gives zeros for content past the end of the file; the user hears of it once.
  if (const int64_t missing = record.End() - std::max(index.Open().length, record.ContentAt());
      error == IoError::None && missing > 0) {
    run.outcome.Add(kIncomplete, path, FromAnsi(GroupedNumber(missing)) + L" bytes missing");
  }
  return error;
}

bool RestoreTo(const std::wstring& path, int32_t id, RestoreRun& run) {
  return run.Restored(path, id, WriteRecordTo(path, id, run));
}

enum class FreePathOutcome { Written, WriteFailed, NotFree };

// The restore to a plain original path without asking, when its folder is there and no file is
// in the way. The write itself finds that out (a taken name or a missing folder refuses it before
// any content is written, and a file that takes the name meanwhile is left alone), which saves
// looking the name up twice in a folder that may hold thousands; NotFree then means that the
// caller asks.
FreePathOutcome RestoreToFreePath(const std::wstring& path, int32_t id, RestoreRun& run) {
  const IoError error = WriteRecordTo(path, id, run, ExistingTarget::Refuse);
  if (error != IoError::None && !run.Progress().Cancelled() &&
      (FileExists(path) || !FolderExists(FolderOfPath(path)))) {
    return FreePathOutcome::NotFree;
  }
  return run.Restored(path, id, error) ? FreePathOutcome::Written : FreePathOutcome::WriteFailed;
}

// True when the dialog may start from the stored path as it stands: a plain one (the dialog
// would resolve any other, or refuse it) on this computer (the dialog would contact the other).
bool OfferedAsItStands(const std::wstring& path) {
  return IsPlainPath(path) && !IsNetworkPath(path);
}

// The name the Save As dialog starts with: a stored path not offered as it stands gives only its
// last component, without a stream part and without the trailing dots and blanks that Windows
// drops.
std::wstring InitialSaveAsName(const std::wstring& path) {
  if (OfferedAsItStands(path)) return path;
  std::wstring name = NameOfPath(path);
  name = name.substr(0, name.find(L':'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  return name;
}

enum class DialogOutcome { Written, WriteFailed, Cancelled, DialogFailed, Stop };

// The Save As dialog for one record, in place of the progress window and with the database file
// released. A chosen name replaces path and receives the content; the progress window's half
// second starts anew with that write.
DialogOutcome RestoreDialog(std::wstring& path, int32_t id, RestoreRun& run) {
  run.Progress().Hide();
  run.ReleaseDatabase();
  run.ForgetFolders();
  const std::wstring initialFolder =
      OfferedAsItStands(path) && FileExists(path) ? path : ExecutableFolder();
  const SaveAsAnswer answer =
      run.env.dialogs.ChooseSaveAsName(InitialSaveAsName(path), initialFolder);
  if (answer.kind == SaveAsAnswer::Cancelled) return DialogOutcome::Cancelled;
  if (answer.kind == SaveAsAnswer::Failed) {
    run.NoteFailure(path, DialogFailureText(L"Save As", answer.error));
    return DialogOutcome::DialogFailed;
  }

  const std::wstring& chosen = answer.path;
  if (IsStopName(chosen)) return DialogOutcome::Stop;
  path = chosen;
  run.Progress().Hide();
  // The database file is walked anew: another program may have changed it while the dialog was
  // open.
  return RestoreTo(path, id, run) ? DialogOutcome::Written : DialogOutcome::WriteFailed;
}

// A record that DeleteOnRestore marks deleted once the run is over.
struct RestoredRecord {
  std::wstring path;  // where the content went (the Save As name when one was chosen)
  int32_t id;
  std::wstring storageDate;
};

// One walk of the database marks every restored record; the backup copies go only when the
// records were marked, so a record that stays active keeps its copy.
void MarkRestoredDeleted(RestoreRun& run, const std::vector<RestoredRecord>& restored) {
  if (restored.empty()) return;
  std::vector<int32_t> ids;
  ids.reserve(restored.size());
  for (const RestoredRecord& record : restored) ids.push_back(record.id);
  if (const IoError error = MarkRecords(ids, 0); error != IoError::None) {
    std::vector<std::wstring> paths;
    for (const RestoredRecord& record : restored) paths.push_back(record.path);
    run.NoteMarkFailure(paths, error);
    return;
  }
  for (const RestoredRecord& record : restored) {
    DeleteBackupFile(run.env, record.path, record.id, record.storageDate);
  }
}

}  // namespace

// ---- text rules ---------------------------------------------------------------------------------

std::wstring FolderPart(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\:");
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

bool IsStopName(const std::wstring& chosen) {
  const size_t separator = chosen.find_last_of(std::wstring(L"\\:") + wchar_t(kPathSeparator));
  const std::wstring filePart =
      separator == std::wstring::npos ? chosen : chosen.substr(separator + 1);
  return LowerCase(filePart) == L"stop";
}

// ---- operations -------------------------------------------------------------------------------

bool RestoreChecked(CommandEnv& env, CommandOutcome& outcome) {
  CommandHost& host = env.host;
  bool anyChecked = false;
  std::vector<RestoredRecord> restored;
  // One walk of the database while no dialog is shown. The rows are still decided one by one in
  // order: a Save As for one row may create the original path of a later one.
  const int rows = host.RowCount();
  const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Restoring");
  RestoreRun run(env, outcome, *progress);
  int64_t checkedRows = 0, visited = 0, written = 0;
  for (int row = 1; row <= rows; ++row) checkedRows += host.IsRowChecked(row) ? 1 : 0;
  for (int row = 1; row <= rows; ++row) {
    if (!host.IsRowChecked(row)) continue;
    anyChecked = true;
    const int32_t id = host.RowFileId(row);
    std::wstring path = host.CellText(row, kColumnOriginalPath);
    const std::wstring storageDate = host.CellText(row, kColumnStorageDate);
    if (progress->Step(visited++, checkedRows, ShortNameForProgress(path))) break;

    // AutoOverWrite or not, some stored paths are never written without asking.
    bool ask = !run.WrittenWithoutAsking(path);
    bool restoredOrCancelled = false;
    if (!ask && env.settings.AutoOverWrite == 1) {
      restoredOrCancelled = RestoreTo(path, id, run);
    } else if (!ask) {
      const FreePathOutcome outcome = RestoreToFreePath(path, id, run);
      ask = outcome == FreePathOutcome::NotFree;
      restoredOrCancelled = outcome == FreePathOutcome::Written;
    }
    if (ask) {
      const DialogOutcome outcome = RestoreDialog(path, id, run);
      if (outcome == DialogOutcome::Stop) break;
      // A cancelled dialog still counts: the user saw the file and chose not to write it.
      restoredOrCancelled =
          outcome == DialogOutcome::Written || outcome == DialogOutcome::Cancelled;
      written += outcome == DialogOutcome::Written ? 1 : 0;
    } else {
      written += restoredOrCancelled ? 1 : 0;
    }
    if (restoredOrCancelled && MarksRestoredDeleted(env.settings)) {
      restored.push_back({path, id, storageDate});
    }
  }
  run.ReleaseDatabase();  // marking opens the database file again
  EndWriteJournal();      // every file is complete or gone
  progress->Hide();
  if (progress->Cancelled()) run.NoteCancel(written, checkedRows);
  MarkRestoredDeleted(run, restored);
  return anyChecked;
}

void RestoreSelected(CommandEnv& env, CommandOutcome& outcome) {
  CommandHost& host = env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  const int32_t id = host.RowFileId(row);
  std::wstring path = host.CellText(row, kColumnOriginalPath);
  // A large file is a long command of its own: its bytes are shown, and Cancel stops it.
  const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Restoring");
  RestoreRun run(env, outcome, *progress);
  progress->Step(0, 0, ShortNameForProgress(path));
  bool written = false;
  bool ask = !run.WrittenWithoutAsking(path);
  if (!ask) {
    const FreePathOutcome outcome = RestoreToFreePath(path, id, run);
    ask = outcome == FreePathOutcome::NotFree;
    written = outcome == FreePathOutcome::Written;
  }
  if (ask) RestoreDialog(path, id, run);
  run.ReleaseDatabase();
  EndWriteJournal();
  if (progress->Cancelled()) run.NoteCancel(0, 1);
  if (written && MarksRestoredDeleted(env.settings)) {
    if (const IoError error = MarkRecordDeleted(id); error != IoError::None) {
      run.NoteMarkFailure({path}, error);
    }
  }
}

CommandOutcome NewRestoreOutcome() {
  CommandOutcome outcome(3, L" ");
  outcome.SetHeading(kNotRestored, L"These files could not be restored:");
  outcome.SetHeading(kIncomplete,
                     L"These restored files are incomplete: the database file ends before their "
                     L"stored content does, so the missing bytes were written as zeros (Repair "
                     L"Database keeps such records with the bytes they have):");
  return outcome;
}

void RestoreCheckedFilesCommand(CommandEnv& env) {
  if (env.settings.ViewDeleted == 1) {
    env.host.ShowMessageBox(L"Cannot restored deleted files!", L"Restore", kRefusalFlags);
    return;
  }
  if (env.settings.ConfirmationRequired == 1 && !Confirm(env.host, L"Restore Checked Files")) {
    return;
  }
  CommandOutcome outcome = NewRestoreOutcome();
  env.host.WithWaitCursor([&] {
    if (RestoreChecked(env, outcome)) {
      env.host.ReloadList();
    } else {
      env.host.Beep();
    }
  });
  outcome.Report(env.host, L"Restore");
}

void RestoreSelectedFileCommand(CommandEnv& env) {
  if (env.settings.ConfirmationRequired == 1 && !Confirm(env.host, L"Restore Selected File")) {
    return;
  }
  CommandOutcome outcome = NewRestoreOutcome();
  env.host.WithWaitCursor([&] {
    RestoreSelected(env, outcome);
    env.host.ReloadList();
  });
  outcome.Report(env.host, L"Restore");
}
