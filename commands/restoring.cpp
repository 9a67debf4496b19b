#include "commands/restoring.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/command_host.h"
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
#include "platform/path_parts.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "state/vault_access.h"

namespace {

// Whether a restored record is then marked deleted (DeleteOnRestore); never in a read-only vault,
// whose database file is only read.
bool MarksRestoredDeleted() { return Settings.DeleteOnRestore == 1 && !VaultIsReadOnly(); }

// ---- failures of the running command --------------------------------------------------------

// What the running command could not do: files not written ("path (reason)"), and files written
// whose records could not then be marked deleted, with the first reason.
struct RestoreFailures {
  std::vector<std::wstring> notRestored;
  std::vector<std::wstring> notMarked;
  IoError markError = IoError::None;
  // Files written whole from a record whose content the database file cuts short: "path (n
  // bytes missing)".
  std::vector<std::wstring> incomplete;
};

RestoreFailures& Failures() {
  static RestoreFailures failures;
  return failures;
}

// "Restored 1,234 of 10,000 files; cancelled." when the running command was cancelled.
std::wstring CancelNote;

void NoteCancel(int64_t written, int64_t total) {
  CancelNote = L"Restored " + FromAnsi(GroupedNumber(written)) + L" of " +
               FromAnsi(GroupedNumber(total)) + L" files; cancelled.";
}

void NoteFailure(const std::wstring& path, const std::wstring& reason) {
  Failures().notRestored.push_back(path + L" (" + reason + L")");
}

void NoteMarkFailure(std::vector<std::wstring> paths, IoError error) {
  RestoreFailures& failures = Failures();
  failures.notMarked.insert(failures.notMarked.end(), paths.begin(), paths.end());
  if (failures.markError == IoError::None) failures.markError = error;
}

// Shows what the command could not do, once, after the command has finished: each kind of
// failure under its own heading.
void ReportRestoreFailures() {
  const RestoreFailures failures = std::exchange(Failures(), RestoreFailures{});
  std::wstring text = std::exchange(CancelNote, std::wstring());
  const bool onlyTheNote =
      failures.notRestored.empty() && failures.notMarked.empty() && failures.incomplete.empty();
  if (!failures.notRestored.empty()) {
    if (!text.empty()) text += L"\r\n\r\n";
    text += L"These files could not be restored:\r\n" + ReportLines(failures.notRestored);
  }
  if (!failures.notMarked.empty()) {
    if (!text.empty()) text += L"\r\n\r\n";
    text += L"These files were restored but could not be marked deleted (" +
            FromAnsi(IoErrorText(failures.markError)) + L"):\r\n" + ReportLines(failures.notMarked);
  }
  if (!failures.incomplete.empty()) {
    if (!text.empty()) text += L"\r\n\r\n";
    text +=
        L"These restored files are incomplete: the database file ends before their stored "
        L"content does, so the missing bytes were written as zeros (Repair Database keeps "
        L"such records with the bytes they have):\r\n" +
        ReportLines(failures.incomplete);
  }
  if (!text.empty())
    Host().ShowMessageBox(text, L"Restore", onlyTheNote ? kReportFlags : kRefusalFlags);
}

// ---- writing one record -------------------------------------------------------------------------

// A write that failed is not a restore: it is noted for the report and the caller must not mark
// the record deleted. A write the user cancelled is no failure of the file: the report tells of
// the cancel as a whole.
bool Restored(const std::wstring& path, int32_t id, IoError error,
              const CommandProgress& progress) {
  if (error != IoError::None && !progress.Cancelled()) {
    NoteFailure(path, ContentWriteFailureText(path, error, id));
  }
  return error == IoError::None;
}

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
  explicit RestoreRun(CommandProgress& progress) : progress_(progress) {}

  CommandProgress& Progress() { return progress_; }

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
    const std::wstring folder = FolderPart(path);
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
  steps.flushNewFile = MarksRestoredDeleted();
  const IoError error = WriteDiskFile(
      path,
      [&index, &record, &progress](DiskFile& target) {
        return WriteContentTo(index.Open(), record, target, BytesShownBy(progress));
      },
      steps);
  // The format gives zeros for content past the end of the file; the user hears of it once.
  if (const int64_t missing = record.End() - std::max(index.Open().length, record.ContentAt());
      error == IoError::None && missing > 0) {
    Failures().incomplete.push_back(path + L" (" + FromAnsi(GroupedNumber(missing)) +
                                    L" bytes missing)");
  }
  return error;
}

bool RestoreTo(const std::wstring& path, int32_t id, RestoreRun& run) {
  return Restored(path, id, WriteRecordTo(path, id, run), run.Progress());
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
      (FileExists(path) || !FolderExists(FolderPart(path)))) {
    return FreePathOutcome::NotFree;
  }
  return Restored(path, id, error, run.Progress()) ? FreePathOutcome::Written
                                                   : FreePathOutcome::WriteFailed;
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
  std::array<wchar_t, MAX_PATH> file{};
  const std::wstring initialName = InitialSaveAsName(path);
  initialName.copy(file.data(), std::min(initialName.size(), file.size() - 1));
  const std::wstring initialFolder =
      OfferedAsItStands(path) && FileExists(path) ? path : ExecutableFolder();

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Host().Window();
  dialog.lpstrFilter = L"Any File (*.*)\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = DWORD(file.size());
  dialog.lpstrInitialDir = initialFolder.c_str();
  dialog.lpstrTitle = L"Save As";
  dialog.lpstrDefExt = nullptr;
  dialog.Flags =
      OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    // FALSE is the user's Cancel only when the dialog reports no error of its own (a name longer
    // than the buffer, a dialog that could not be created): nothing was chosen then, either.
    const DWORD code = CommDlgExtendedError();
    if (code == 0) return DialogOutcome::Cancelled;
    NoteFailure(path, DialogFailureText(L"Save As", code));
    return DialogOutcome::DialogFailed;
  }

  const std::wstring chosen(file.data());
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
void MarkRestoredDeleted(const std::vector<RestoredRecord>& restored) {
  if (restored.empty()) return;
  std::vector<int32_t> ids;
  ids.reserve(restored.size());
  for (const RestoredRecord& record : restored) ids.push_back(record.id);
  if (const IoError error = MarkRecords(ids, 0); error != IoError::None) {
    std::vector<std::wstring> paths;
    for (const RestoredRecord& record : restored) paths.push_back(record.path);
    NoteMarkFailure(std::move(paths), error);
    return;
  }
  for (const RestoredRecord& record : restored) {
    DeleteBackupFile(record.path, record.id, record.storageDate);
  }
}

}  // namespace

// ---- text rules ---------------------------------------------------------------------------------

std::wstring FolderPart(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\:");
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

bool IsStopName(const std::wstring& chosen) {
  const size_t separator = chosen.find_last_of(L"\\:");
  const std::wstring filePart =
      separator == std::wstring::npos ? chosen : chosen.substr(separator + 1);
  return LowerCase(filePart) == L"stop";
}

// ---- operations -------------------------------------------------------------------------------

bool RestoreChecked() {
  bool anyChecked = false;
  std::vector<RestoredRecord> restored;
  // One walk of the database while no dialog is shown. The rows are still decided one by one in
  // order: a Save As for one row may create the original path of a later one.
  const int rows = Host().RowCount();
  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Restoring");
  RestoreRun run(*progress);
  int64_t checkedRows = 0, visited = 0, written = 0;
  for (int row = 1; row <= rows; ++row) checkedRows += Host().IsRowChecked(row) ? 1 : 0;
  for (int row = 1; row <= rows; ++row) {
    if (!Host().IsRowChecked(row)) continue;
    anyChecked = true;
    const int32_t id = Host().RowFileId(row);
    std::wstring path = Host().CellText(row, kColumnOriginalPath);
    const std::wstring storageDate = Host().CellText(row, kColumnStorageDate);
    if (progress->Step(visited++, checkedRows, ShortNameForProgress(path))) break;

    // AutoOverWrite or not, some stored paths are never written without asking.
    bool ask = !run.WrittenWithoutAsking(path);
    bool restoredOrCancelled = false;
    if (!ask && Settings.AutoOverWrite == 1) {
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
    if (restoredOrCancelled && MarksRestoredDeleted()) {
      restored.push_back({path, id, storageDate});
    }
  }
  run.ReleaseDatabase();  // marking opens the database file again
  EndWriteJournal();      // every file is complete or gone
  progress->Hide();
  if (progress->Cancelled()) NoteCancel(written, checkedRows);
  MarkRestoredDeleted(restored);
  return anyChecked;
}

void RestoreSelected() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  const int32_t id = Host().RowFileId(row);
  std::wstring path = Host().CellText(row, kColumnOriginalPath);
  // A large file is a long command of its own: its bytes are shown, and Cancel stops it.
  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Restoring");
  RestoreRun run(*progress);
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
  if (progress->Cancelled()) NoteCancel(0, 1);
  if (written && MarksRestoredDeleted()) {
    if (const IoError error = MarkRecordDeleted(id); error != IoError::None) {
      NoteMarkFailure({path}, error);
    }
  }
}

void RestoreCheckedFilesCommand() {
  if (Settings.ViewDeleted == 1) {
    Host().ShowMessageBox(L"Cannot restored deleted files!", L"Restore", kRefusalFlags);
    return;
  }
  if (Settings.ConfirmationRequired == 1 && !Confirm(L"Restore Checked Files")) return;
  WithWaitCursor([] {
    if (RestoreChecked()) {
      Host().ReloadList();
    } else {
      MessageBeep(0);
    }
  });
  ReportRestoreFailures();
}

void RestoreSelectedFileCommand() {
  if (Settings.ConfirmationRequired == 1 && !Confirm(L"Restore Selected File")) return;
  WithWaitCursor([] {
    RestoreSelected();
    Host().ReloadList();
  });
  ReportRestoreFailures();
}
