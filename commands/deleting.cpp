#include "commands/deleting.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/report_texts.h"
#include "database/record_engine.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"

namespace {

struct CheckedRow {
  int row;
  int32_t id;
  std::wstring path;
  std::wstring storageDate;
};

// The checked rows from the last to the first, so that removing one row never moves a row that is
// still to be handled.
std::vector<CheckedRow> CheckedRowsLastToFirst() {
  std::vector<CheckedRow> rows;
  for (int row = Host().RowCount(); row >= 1; --row) {
    if (!Host().IsRowChecked(row)) continue;
    rows.push_back({row, Host().RowFileId(row), Host().CellText(row, kColumnOriginalPath),
                    Host().CellText(row, kColumnStorageDate)});
  }
  return rows;
}

std::vector<std::wstring> PathsOf(const std::vector<CheckedRow>& rows) {
  std::vector<std::wstring> paths;
  paths.reserve(rows.size());
  for (const CheckedRow& row : rows) paths.push_back(row.path);
  return paths;
}

// The records a marking command could not mark, with the first reason; shown once when the
// command has finished (ReportMarkFailure).
struct MarkFailure {
  std::vector<std::wstring> paths;
  IoError error = IoError::None;
};
MarkFailure PendingMarkFailure;

void NoteMarkFailure(std::vector<std::wstring> paths, IoError error) {
  PendingMarkFailure = MarkFailure{std::move(paths), error};
}

// "These files could not be marked deleted (held open by another program):" and the files, under
// the command's caption; nothing when every mark was written.
void ReportMarkFailure(const wchar_t* caption, const wchar_t* marked) {
  const MarkFailure failure = std::exchange(PendingMarkFailure, MarkFailure{});
  if (failure.error == IoError::None) return;
  const std::wstring held = failure.error == IoError::SharingViolation
                                ? FromUtf8(DatabaseInUseText()) + L"\r\n\r\n"
                                : std::wstring();
  Host().ShowMessageBox(held + L"These files could not be " + marked + L" (" +
                            FromAnsi(IoErrorText(failure.error)) + L"):\r\n" +
                            ReportLines(failure.paths),
                        caption, kRefusalFlags);
}

std::vector<int32_t> IdsOf(const std::vector<CheckedRow>& rows) {
  std::vector<int32_t> ids;
  ids.reserve(rows.size());
  for (const CheckedRow& row : rows) ids.push_back(row.id);
  return ids;
}

// RemoveFile for each file of the data folder matching pattern; folders and hidden or system
// files stay. The names are listed before the first removal, so removing (or recycling) a file
// never disturbs the enumeration of the others.
void RemoveDataFolderFiles(const wchar_t* pattern) {
  const std::wstring folder = DataFolderPath();
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW((folder + pattern).c_str(), &entry));
  if (!find.IsValid()) return;
  constexpr DWORD kSkipped =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((entry.dwFileAttributes & kSkipped) == 0) names.emplace_back(entry.cFileName);
  } while (FindNextFileW(find.Get(), &entry));
  for (const std::wstring& name : names) RemoveFile(folder + name);
}

// After a marking command: the list is loaded again, unless the database file was found held by
// another process, which the mark's report says already (and the list is as it was).
void ReloadUnlessHeld() {
  if (PendingMarkFailure.error != IoError::SharingViolation) Host().ReloadList();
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
  const std::vector<CheckedRow> rows = CheckedRowsLastToFirst();
  if (rows.empty()) return false;
  // A record that could not be marked (the database file is read-only or held elsewhere) stays
  // active, and so it keeps its backup copy.
  const IoError error = MarkRecords(IdsOf(rows), 0);
  if (error != IoError::None) {
    NoteMarkFailure(PathsOf(rows), error);
    return true;
  }
  Host().WithoutRedraw([&] {
    for (const CheckedRow& row : rows) {
      DeleteBackupFile(row.path, row.id, row.storageDate);
      Host().DeleteRow(row.row);
    }
  });
  return true;
}

bool UndeleteChecked() {
  const std::vector<CheckedRow> rows = CheckedRowsLastToFirst();
  if (rows.empty()) return false;
  if (const IoError error = MarkRecords(IdsOf(rows), 1); error != IoError::None) {
    NoteMarkFailure(PathsOf(rows), error);
  }
  return true;
}

void DeleteSelected() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  // A record that stays active keeps its row and its backup copy. Only a successful mark leaves
  // this record in CurrentHeader; otherwise the buffer holds some other record.
  if (const IoError error = MarkRecordDeleted(Host().RowFileId(row)); error != IoError::None) {
    NoteMarkFailure({Host().CellText(row, kColumnOriginalPath)}, error);
    return;
  }
  Host().DeleteRow(row);
  DeleteFilePermanently(BackupFileName(CurrentHeader));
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
  RemoveDataFolderFiles(L"*.*");
  // A database file that could not be removed (held by another program, hidden or system) still
  // holds records with File IDs from 1 up; issuing those IDs again would let every command by
  // File ID reach the old record instead of the new one.
  const std::wstring database = FromUtf8(DatabaseFileName());
  if (FileExists(database)) {
    Settings.MaxFileID = formerMaxFileID;
    SaveSettings(Host().Window());
    Host().ShowMessageBox(L"The database file could not be removed:\r\n" + database +
                              L"\r\nThe files stored in it stay, with their File IDs.",
                          L"Delete All Files", kRefusalFlags);
  }
  Host().ShowCounters(0, 0);
}

void DeleteBackupFiles() {
  RemoveDataFolderFiles(L"*.bak");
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
  if (!Confirm(L"Delete All Files")) return;
  WithWaitCursor(ClearAll);
}

void DeleteBackupFilesCommand() {
  if (!Confirm(L"Delete Backup Files")) return;
  WithWaitCursor(DeleteBackupFiles);
}
