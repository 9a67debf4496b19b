#include "commands/deleting.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_outcome.h"
#include "commands/report_texts.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "state/ansi_text.h"

namespace {

struct CheckedRow {
  int32_t id;
  std::wstring path;
  std::wstring storageDate;
};

// The checked rows, from the first to the last.
std::vector<CheckedRow> CheckedRows(CommandHost& host) {
  std::vector<CheckedRow> rows;
  const int count = host.RowCount();
  for (int row = 1; row <= count; ++row) {
    if (!host.IsRowChecked(row)) continue;
    rows.push_back({host.RowFileId(row), host.CellText(row, kColumnOriginalPath),
                    host.CellText(row, kColumnStorageDate)});
  }
  return rows;
}

std::wstring Grouped(size_t value) { return FromAnsi(GroupedNumber(int64_t(value))); }

// One run of a marking command: what it could not mark, with the first reason, and how far a
// cancel let it get ("Marked 17 of 40 files deleted; cancelled."), said once when it has ended.
class MarkRun {
 public:
  // marked says what the marking does ("marked deleted", "undeleted").
  MarkRun(CommandEnv& env, const wchar_t* marked) : env(env), marked_(marked) {}

  CommandEnv& env;

  void NoteFailure(std::vector<std::wstring> paths, IoError error, bool nothingMarked = true) {
    unmarked_ = std::move(paths);
    error_ = error;
    nothingMarked_ = nothingMarked;
  }

  // "Marked 17 of 40 files deleted; cancelled.": done of total items of a cancelled command.
  void NoteCancel(const std::wstring& done, size_t count, size_t total, const std::wstring& what,
                  const std::wstring& more = std::wstring()) {
    outcome_.Note(done + L" " + Grouped(count) + L" of " + Grouped(total) + L" " + what +
                  L"; cancelled." + more);
  }

  // After a marking command: the list is loaded again, unless the database file was found held by
  // another process before anything was marked, which the report says already (and the list is
  // as it was). Another process can take the file between two slices of a marking; the records
  // marked before that are shown as they now are.
  void ReloadUnlessHeld() {
    if (error_ != IoError::SharingViolation || !nothingMarked_) env.host.ReloadList();
  }

  // The cancel note, then "These files could not be marked deleted (held open by another
  // program):" and the files, in one message box under the command's caption; nothing when the
  // command ran to its end and every mark was written.
  void Report(const wchar_t* caption) {
    if (error_ != IoError::None) {
      if (error_ == IoError::SharingViolation) outcome_.Note(FromUtf8(DatabaseInUseText()));
      outcome_.SetHeading(0, std::wstring(L"These files could not be ") + marked_ + L" (" +
                                 FromAnsi(IoErrorText(error_)) + L"):");
      for (const std::wstring& path : unmarked_) outcome_.Add(0, path);
    }
    outcome_.Report(env.host, caption);
  }

 private:
  const wchar_t* marked_;
  CommandOutcome outcome_{1, L" "};
  std::vector<std::wstring> unmarked_;
  IoError error_ = IoError::None;
  bool nothingMarked_ = true;  // false: records of the command were marked before the failure
};

// Remove for each file of the data folder whose name ends with suffix (empty: every file);
// folders and hidden or system files stay. The names are listed before the first removal, so
// removing (or recycling) a file never disturbs the listing of the others. A safe point comes
// before each file: a cancel leaves the files not yet reached where they are. Returns how many
// files were tried, of total.
size_t RemoveDataFolderFiles(CommandFiles& files, const std::wstring& suffix,
                             CommandProgress& progress, size_t* total) {
  const std::vector<std::wstring> names =
      files.ListFiles(FromUtf8(DataFolder()), suffix).value_or(std::vector<std::wstring>());
  *total = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (progress.Step(int64_t(i), int64_t(names.size()), ShortNameForProgress(names[i]))) return i;
    files.Remove(names[i]);
  }
  return names.size();
}

// The name of a row's storage-time backup copy, built from its path's file name, its storage date
// and its File ID; empty for a path the ANSI code page cannot hold (such a path names no copy).
// The header holds the file name alone: a path chosen in Save As may be longer than the field,
// and only the file name goes into the copy's name.
std::wstring BackupCopyOfRow(CommandFiles& files, const CheckedRow& row) {
  if (!FitsAnsiCodePage(row.path)) return std::wstring();
  FileHeader header;
  header.SetOriginalPath(FileNameOfPath(ToAnsi(row.path)));
  header.SetStorageDate(ToAnsi(row.storageDate));
  header.SetFileID(row.id);
  return files.BackupCopyName(header);
}

// The backup copies of rows, removed the way DeleteBackupFile removes one (only when
// DeleteOriginal is 1; through the Recycle Bin or for good as UseRecycleBin says). A copy that is
// not there is passed over: one missing name would fail a Recycle Bin request for all of them.
// All go to the Recycle Bin in one shell request; deleted for good they go one by one, with a
// safe point before each. Returns how many copies were left because of a cancel.
size_t RemoveBackupCopies(CommandEnv& env, const std::vector<CheckedRow>& rows,
                          CommandProgress& progress) {
  if (env.settings.DeleteOriginal != 1) return 0;
  std::vector<std::wstring> copies;
  for (const CheckedRow& row : rows) {
    std::wstring name = BackupCopyOfRow(env.files, row);
    if (!name.empty() && env.files.Exists(name)) copies.push_back(std::move(name));
  }
  if (env.settings.UseRecycleBin != 0) {
    if (progress.Step(0, 0, L"")) return copies.size();
    env.files.RecycleAll(copies);
    return 0;
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    if (progress.Step(int64_t(i), int64_t(copies.size()), ShortNameForProgress(copies[i])))
      return copies.size() - i;
    env.files.RemovePermanently(copies[i]);
  }
  return 0;
}

// The records of rows get ActiveFlag activeFlag. The File IDs go to the record engine in ascending
// order, the order in which records lie in the file, in slices that start at kFirstMarkSlice IDs
// and double: each slice is one walk from the file's start that ends at its last record, so all
// walks together read about twice the headers of a single walk, and between two slices the
// command shows its progress and can stop. A cancel or a failure leaves the slices before it
// marked (each header rewrite is one write) and the rest as they were. Returns the rows whose
// records were marked; a failure is noted for the others.
constexpr size_t kFirstMarkSlice = 16;
std::vector<CheckedRow> MarkRows(MarkRun& run, const std::vector<CheckedRow>& rows,
                                 int32_t activeFlag, CommandProgress& progress) {
  std::vector<int32_t> ids;
  ids.reserve(rows.size());
  for (const CheckedRow& row : rows) ids.push_back(row.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  size_t done = 0;
  IoError error = IoError::None;
  for (size_t slice = kFirstMarkSlice; done < ids.size(); slice *= 2) {
    if (progress.Step(int64_t(done), int64_t(ids.size()), L"")) break;
    const size_t end = std::min(ids.size(), done + slice);
    error = MarkRecords(std::vector<int32_t>(ids.begin() + done, ids.begin() + end), activeFlag);
    if (error != IoError::None) break;
    done = end;
  }
  std::vector<CheckedRow> marked;
  std::vector<std::wstring> unmarked;
  for (const CheckedRow& row : rows) {
    if (std::binary_search(ids.begin(), ids.begin() + done, row.id)) {
      marked.push_back(row);
    } else {
      unmarked.push_back(row.path);
    }
  }
  if (error != IoError::None) run.NoteFailure(std::move(unmarked), error, done == 0);
  return marked;
}

// Returns true when at least one row was checked.
bool DeleteChecked(MarkRun& run) {
  CommandEnv& env = run.env;
  const std::vector<CheckedRow> rows = CheckedRows(env.host);
  if (rows.empty()) return false;
  const std::unique_ptr<CommandProgress> progress = env.host.StartProgress(L"Deleting");
  // A record that could not be marked (the database file is read-only or held elsewhere) stays
  // active, and so it keeps its backup copy.
  const std::vector<CheckedRow> marked = MarkRows(run, rows, 0, *progress);
  // After a cancel the copies of the records marked so far stay too (the first safe point of
  // the removal says so).
  const size_t copiesLeft = RemoveBackupCopies(env, marked, *progress);
  if (progress->Cancelled()) {
    run.NoteCancel(L"Marked", marked.size(), rows.size(), L"files deleted",
                   copiesLeft > 0 ? L" " + Grouped(copiesLeft) + L" of their backup copies stay."
                                  : std::wstring());
  }
  return true;
}

bool UndeleteChecked(MarkRun& run) {
  const std::vector<CheckedRow> rows = CheckedRows(run.env.host);
  if (rows.empty()) return false;
  const std::unique_ptr<CommandProgress> progress = run.env.host.StartProgress(L"Undeleting");
  const std::vector<CheckedRow> marked = MarkRows(run, rows, 1, *progress);
  if (progress->Cancelled()) run.NoteCancel(L"Undeleted", marked.size(), rows.size(), L"files");
  return true;
}

void DeleteSelected(MarkRun& run) {
  CommandHost& host = run.env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  // A record that stays active keeps its row and its backup copy; the copy's name comes from the
  // record as the file holds it.
  FileHeader marked;
  if (const IoError error = MarkRecordDeleted(host.RowFileId(row), &marked);
      error != IoError::None) {
    run.NoteFailure({host.CellText(row, kColumnOriginalPath)}, error);
    return;
  }
  host.DeleteRow(row);
  run.env.files.RemovePermanently(run.env.files.BackupCopyName(marked));
}

void UndeleteSelected(MarkRun& run) {
  CommandHost& host = run.env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  if (const IoError error = MarkRecordActive(host.RowFileId(row)); error != IoError::None) {
    run.NoteFailure({host.CellText(row, kColumnOriginalPath)}, error);
  }
}

// The checked-row commands: reload when a row was checked, beep otherwise.
void ReloadOrBeep(MarkRun& run, bool anyChecked) {
  if (anyChecked) {
    run.ReloadUnlessHeld();
  } else {
    run.env.host.Beep();
  }
}

bool ConfirmedWhenRequired(CommandEnv& env, const wchar_t* caption) {
  return env.settings.ConfirmationRequired != 1 || Confirm(env.host, caption);
}

void ClearAll(CommandEnv& env) {
  CommandHost& host = env.host;
  const int32_t formerMaxFileID = env.settings.MaxFileID;
  env.settings.MaxFileID = 0;
  host.SaveSettings(MaxFileIdRule::AsInMemory);
  host.ClearRows();
  size_t total = 0;
  size_t tried = 0;
  {
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Deleting");
    tried = RemoveDataFolderFiles(env.files, L"", *progress, &total);
  }
  // A database file that could not be removed (held by another program, hidden or system, or not
  // reached before a cancel) still holds records with File IDs from 1 up; issuing those IDs again
  // would let every command by File ID reach the old record instead of the new one.
  const std::wstring database = FromUtf8(DatabaseFileName());
  const bool databaseKept = env.files.Exists(database);
  if (databaseKept) {
    env.settings.MaxFileID = formerMaxFileID;
    host.SaveSettings();
  }
  if (tried < total) {
    std::wstring text = L"Deleted " + Grouped(tried) + L" of " + Grouped(total) +
                        L" files of the data folder; cancelled.";
    if (databaseKept) text += L"\r\nThe database file stays, with the files stored in it.";
    host.ShowMessageBox(text, L"Delete All Files", kReportFlags);
  } else if (databaseKept) {
    host.ShowMessageBox(L"The database file could not be removed:\r\n" + database +
                            L"\r\nThe files stored in it stay, with their File IDs.",
                        L"Delete All Files", kRefusalFlags);
  }
  host.ShowCounters(0, 0);
}

void DeleteBackupFiles(CommandEnv& env) {
  size_t total = 0;
  size_t tried = 0;
  {
    const std::unique_ptr<CommandProgress> progress = env.host.StartProgress(L"Deleting");
    tried = RemoveDataFolderFiles(env.files, own_names::Wide(own_names::kBackupSuffix), *progress,
                                  &total);
  }
  if (tried < total) {
    env.host.ShowMessageBox(
        L"Deleted " + Grouped(tried) + L" of " + Grouped(total) + L" backup files; cancelled.",
        L"Delete Backup Files", kReportFlags);
  }
  env.host.ShowCounters(0, 0);
}

}  // namespace

void DeleteBackupFile(CommandEnv& env, const std::wstring& path, int32_t id,
                      const std::wstring& storageDate) {
  if (env.settings.DeleteOriginal != 1) return;
  const std::wstring name = BackupCopyOfRow(env.files, {id, path, storageDate});
  if (!name.empty()) env.files.Remove(name);
}

void DeleteCheckedFilesCommand(CommandEnv& env) {
  if (env.settings.ViewDeleted == 1) {
    env.host.ShowMessageBox(L"Cannot delete. Files are already deleted!", L"Delete", kRefusalFlags);
    return;
  }
  if (!ConfirmedWhenRequired(env, L"Delete Checked Files")) return;
  MarkRun run(env, L"marked deleted");
  env.host.WithWaitCursor([&] { ReloadOrBeep(run, DeleteChecked(run)); });
  run.Report(L"Delete Checked Files");
}

void UndeleteCheckedFilesCommand(CommandEnv& env) {
  if (env.settings.ViewDeleted == 0) {
    env.host.ShowMessageBox(L"Cannot undelete. Files are already undeleted!", L"UnDelete",
                            kRefusalFlags);
    return;
  }
  if (!ConfirmedWhenRequired(env, L"UnDelete Checked Files")) return;
  MarkRun run(env, L"undeleted");
  env.host.WithWaitCursor([&] { ReloadOrBeep(run, UndeleteChecked(run)); });
  run.Report(L"UnDelete Checked Files");
}

void DeleteSelectedFileCommand(CommandEnv& env) {
  if (!ConfirmedWhenRequired(env, L"Delete Selected File")) return;
  MarkRun run(env, L"marked deleted");
  env.host.WithWaitCursor([&] { DeleteSelected(run); });
  run.Report(L"Delete Selected File");
}

void UndeleteSelectedFileCommand(CommandEnv& env) {
  if (!ConfirmedWhenRequired(env, L"UnDelete Selected File")) return;
  MarkRun run(env, L"undeleted");
  env.host.WithWaitCursor([&] {
    UndeleteSelected(run);
    run.ReloadUnlessHeld();
  });
  run.Report(L"UnDelete Selected File");
}

void DeleteAllFilesCommand(CommandEnv& env) {
  // Cancel is the default button: Enter alone, pressed by habit or by a key held down from
  // before, never removes the data folder.
  if (env.host.ShowMessageBox(L"Are you sure?", L"Delete All Files",
                              kConfirmFlags | box::kDefaultSecond) != box::kAnswerOk) {
    return;
  }
  env.host.WithWaitCursor([&] { ClearAll(env); });
}

void DeleteBackupFilesCommand(CommandEnv& env) {
  if (!Confirm(env.host, L"Delete Backup Files")) return;
  env.host.WithWaitCursor([&] { DeleteBackupFiles(env); });
}
