#include "commands/deleting.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/report_texts.h"
#include "database/list_loading.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"

namespace {

struct CheckedRow {
  int32_t id;
  std::wstring path;
  std::wstring storageDate;
};

// The checked rows, from the first to the last.
std::vector<CheckedRow> CheckedRows() {
  std::vector<CheckedRow> rows;
  const int count = Host().RowCount();
  for (int row = 1; row <= count; ++row) {
    if (!Host().IsRowChecked(row)) continue;
    rows.push_back({Host().RowFileId(row), Host().CellText(row, kColumnOriginalPath),
                    Host().CellText(row, kColumnStorageDate)});
  }
  return rows;
}

// The records a marking command could not mark, with the first reason; shown once when the
// command has finished (ReportMarkFailure).
struct MarkFailure {
  std::vector<std::wstring> paths;
  IoError error = IoError::None;
  bool nothingMarked = true;  // false: records of the command were marked before the failure
};
MarkFailure PendingMarkFailure;

// What a cancelled command did before it stopped ("Marked 17 of 40 files deleted; cancelled."),
// shown with the failure, if any, in the same message box.
std::wstring PendingCancelNote;

void NoteMarkFailure(std::vector<std::wstring> paths, IoError error, bool nothingMarked = true) {
  PendingMarkFailure = MarkFailure{std::move(paths), error, nothingMarked};
}

std::wstring Grouped(size_t value) { return FromAnsi(GroupedNumber(int64_t(value))); }

// "Marked 17 of 40 files deleted; cancelled.": done of total items of a cancelled command.
void NoteCancel(const std::wstring& done, size_t count, size_t total, const std::wstring& what) {
  PendingCancelNote =
      done + L" " + Grouped(count) + L" of " + Grouped(total) + L" " + what + L"; cancelled.";
}

// The cancel note, then "These files could not be marked deleted (held open by another
// program):" and the files, in one message box under the command's caption; nothing when the
// command ran to its end and every mark was written.
void ReportMarkFailure(const wchar_t* caption, const wchar_t* marked) {
  const MarkFailure failure = std::exchange(PendingMarkFailure, MarkFailure{});
  std::wstring text = std::exchange(PendingCancelNote, std::wstring());
  if (failure.error != IoError::None) {
    if (!text.empty()) text += L"\r\n\r\n";
    if (failure.error == IoError::SharingViolation) {
      text += FromUtf8(DatabaseInUseText()) + L"\r\n\r\n";
    }
    text += std::wstring(L"These files could not be ") + marked + L" (" +
            FromAnsi(IoErrorText(failure.error)) + L"):\r\n" + ReportLines(failure.paths);
  }
  if (text.empty()) return;
  Host().ShowMessageBox(text, caption,
                        failure.error != IoError::None ? kRefusalFlags : kReportFlags);
}

// RemoveFile for each file of the data folder whose name ends with suffix (empty: every file);
// folders and hidden or system files stay. The names are listed before the first removal, so
// removing (or recycling) a file never disturbs the listing of the others. A safe point comes
// before each file: a cancel leaves the files not yet reached where they are. Returns how many
// files were tried, of total.
size_t RemoveDataFolderFiles(const wchar_t* suffix, CommandProgress& progress, size_t* total) {
  const std::vector<std::wstring> names =
      ListFolderFiles(DataFolderPath(), suffix, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
          .value_or(std::vector<std::wstring>());
  *total = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (progress.Step(int64_t(i), int64_t(names.size()), ShortNameForProgress(names[i]))) return i;
    RemoveFile(names[i]);
  }
  return names.size();
}

// The name of a checked row's storage-time backup copy, as DeleteBackupFile builds it from the
// row's cells; empty for a path the ANSI code page cannot hold (such a path names no copy).
std::wstring BackupCopyOfRow(const CheckedRow& row) {
  if (!FitsAnsiCodePage(row.path)) return std::wstring();
  FileHeader header;
  header.SetOriginalPath(ToAnsi(row.path));
  header.SetStorageDate(ToAnsi(row.storageDate));
  header.SetFileID(row.id);
  return BackupFileName(header);
}

// One Recycle Bin request for all of paths (full paths of existing files): SHFileOperationW
// FO_DELETE with FOF_ALLOWUNDO | FOF_NOCONFIRMATION on their list, each name ended by a NUL and
// the list by a second one.
void RecycleFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  std::wstring from;
  for (const std::wstring& path : paths) from += path + L'\0';
  from += L'\0';
  SHFILEOPSTRUCTW request{};
  request.wFunc = FO_DELETE;
  request.pFrom = from.c_str();
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  SHFileOperationW(&request);
}

// The backup copies of rows, removed the way DeleteBackupFile removes one (only when
// DeleteOriginal is 1; through the Recycle Bin or for good as UseRecycleBin says). A copy that is
// not there is passed over: one missing name would fail a Recycle Bin request for all of them.
// All go to the Recycle Bin in one shell request; deleted for good they go one by one, with a
// safe point before each. Returns how many copies were left because of a cancel.
size_t RemoveBackupCopies(const std::vector<CheckedRow>& rows, CommandProgress& progress) {
  if (Settings.DeleteOriginal != 1) return 0;
  std::vector<std::wstring> copies;
  for (const CheckedRow& row : rows) {
    std::wstring name = BackupCopyOfRow(row);
    if (!name.empty() && FileExists(name)) copies.push_back(std::move(name));
  }
  if (Settings.UseRecycleBin != 0) {
    if (progress.Step(0, 0, L"")) return copies.size();
    RecycleFiles(copies);
    return 0;
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    if (progress.Step(int64_t(i), int64_t(copies.size()), ShortNameForProgress(copies[i])))
      return copies.size() - i;
    DeleteFilePermanently(copies[i]);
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
std::vector<CheckedRow> MarkRows(const std::vector<CheckedRow>& rows, int32_t activeFlag,
                                 CommandProgress& progress) {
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
  if (error != IoError::None) NoteMarkFailure(std::move(unmarked), error, done == 0);
  return marked;
}

// After a marking command: the list is loaded again, unless the database file was found held by
// another process before anything was marked, which the mark's report says already (and the list
// is as it was). Another process can take the file between two slices of a marking; the records
// marked before that are shown as they now are.
void ReloadUnlessHeld() {
  const MarkFailure& failure = PendingMarkFailure;
  if (failure.error != IoError::SharingViolation || !failure.nothingMarked) Host().ReloadList();
}

// The checked-row commands: reload when a row was checked, beep otherwise.
void ReloadOrBeep(bool anyChecked) {
  if (anyChecked) {
    ReloadUnlessHeld();
  } else {
    MessageBeep(0);
  }
}

bool ConfirmedWhenRequired(const wchar_t* caption) {
  return Settings.ConfirmationRequired != 1 || Confirm(caption);
}

}  // namespace

bool DeleteChecked() {
  const std::vector<CheckedRow> rows = CheckedRows();
  if (rows.empty()) return false;
  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Deleting");
  // A record that could not be marked (the database file is read-only or held elsewhere) stays
  // active, and so it keeps its backup copy.
  const std::vector<CheckedRow> marked = MarkRows(rows, 0, *progress);
  // After a cancel the copies of the records marked so far stay too (the first safe point of
  // the removal says so).
  const size_t copiesLeft = RemoveBackupCopies(marked, *progress);
  if (progress->Cancelled()) {
    NoteCancel(L"Marked", marked.size(), rows.size(), L"files deleted");
    if (copiesLeft > 0) {
      PendingCancelNote += L" " + Grouped(copiesLeft) + L" of their backup copies stay.";
    }
  }
  return true;
}

bool UndeleteChecked() {
  const std::vector<CheckedRow> rows = CheckedRows();
  if (rows.empty()) return false;
  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Undeleting");
  const std::vector<CheckedRow> marked = MarkRows(rows, 1, *progress);
  if (progress->Cancelled()) NoteCancel(L"Undeleted", marked.size(), rows.size(), L"files");
  return true;
}

void DeleteSelected() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  // A record that stays active keeps its row and its backup copy; the copy's name comes from the
  // record as the file holds it.
  FileHeader marked;
  if (const IoError error = MarkRecordDeleted(Host().RowFileId(row), &marked);
      error != IoError::None) {
    NoteMarkFailure({Host().CellText(row, kColumnOriginalPath)}, error);
    return;
  }
  Host().DeleteRow(row);
  DeleteFilePermanently(BackupFileName(marked));
}

void UndeleteSelected() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  if (const IoError error = MarkRecordActive(Host().RowFileId(row)); error != IoError::None) {
    NoteMarkFailure({Host().CellText(row, kColumnOriginalPath)}, error);
  }
}

void ClearAll() {
  const int32_t formerMaxFileID = Settings.MaxFileID;
  Settings.MaxFileID = 0;
  SaveSettings(Host().Window(), MaxFileIdRule::AsInMemory);
  Host().ClearRows();
  size_t total = 0;
  size_t tried = 0;
  {
    const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Deleting");
    tried = RemoveDataFolderFiles(L"", *progress, &total);
  }
  // A database file that could not be removed (held by another program, hidden or system, or not
  // reached before a cancel) still holds records with File IDs from 1 up; issuing those IDs again
  // would let every command by File ID reach the old record instead of the new one.
  const std::wstring database = FromUtf8(DatabaseFileName());
  const bool databaseKept = FileExists(database);
  if (databaseKept) {
    Settings.MaxFileID = formerMaxFileID;
    SaveSettings(Host().Window());
  }
  if (tried < total) {
    std::wstring text = L"Deleted " + Grouped(tried) + L" of " + Grouped(total) +
                        L" files of the data folder; cancelled.";
    if (databaseKept) text += L"\r\nThe database file stays, with the files stored in it.";
    Host().ShowMessageBox(text, L"Delete All Files", kReportFlags);
  } else if (databaseKept) {
    Host().ShowMessageBox(L"The database file could not be removed:\r\n" + database +
                              L"\r\nThe files stored in it stay, with their File IDs.",
                          L"Delete All Files", kRefusalFlags);
  }
  Host().ShowCounters(0, 0);
}

void DeleteBackupFiles() {
  size_t total = 0;
  size_t tried = 0;
  {
    const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Deleting");
    tried =
        RemoveDataFolderFiles(own_names::Wide(own_names::kBackupSuffix).c_str(), *progress, &total);
  }
  if (tried < total) {
    Host().ShowMessageBox(
        L"Deleted " + Grouped(tried) + L" of " + Grouped(total) + L" backup files; cancelled.",
        L"Delete Backup Files", kReportFlags);
  }
  Host().ShowCounters(0, 0);
}

void DeleteCheckedFilesCommand() {
  if (Settings.ViewDeleted == 1) {
    Host().ShowMessageBox(L"Cannot delete. Files are already deleted!", L"Delete", kRefusalFlags);
    return;
  }
  if (!ConfirmedWhenRequired(L"Delete Checked Files")) return;
  WithWaitCursor([] { ReloadOrBeep(DeleteChecked()); });
  ReportMarkFailure(L"Delete Checked Files", L"marked deleted");
}

void UndeleteCheckedFilesCommand() {
  if (Settings.ViewDeleted == 0) {
    Host().ShowMessageBox(L"Cannot undelete. Files are already undeleted!", L"UnDelete",
                          kRefusalFlags);
    return;
  }
  if (!ConfirmedWhenRequired(L"UnDelete Checked Files")) return;
  WithWaitCursor([] { ReloadOrBeep(UndeleteChecked()); });
  ReportMarkFailure(L"UnDelete Checked Files", L"undeleted");
}

void DeleteSelectedFileCommand() {
  if (!ConfirmedWhenRequired(L"Delete Selected File")) return;
  WithWaitCursor(DeleteSelected);
  ReportMarkFailure(L"Delete Selected File", L"marked deleted");
}

void UndeleteSelectedFileCommand() {
  if (!ConfirmedWhenRequired(L"UnDelete Selected File")) return;
  WithWaitCursor([] {
    UndeleteSelected();
    ReloadUnlessHeld();
  });
  ReportMarkFailure(L"UnDelete Selected File", L"undeleted");
}

void DeleteAllFilesCommand() {
  // Cancel is the default button: Enter alone, pressed by habit or by a key held down from
  // before, never removes the data folder.
  if (Host().ShowMessageBox(L"Are you sure?", L"Delete All Files", kConfirmFlags | MB_DEFBUTTON2) !=
      IDOK) {
    return;
  }
  WithWaitCursor(ClearAll);
}

void DeleteBackupFilesCommand() {
  if (!Confirm(L"Delete Backup Files")) return;
  WithWaitCursor(DeleteBackupFiles);
}
