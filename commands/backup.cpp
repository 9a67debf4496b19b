#include "commands/backup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "commands/backup_writes.h"
#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/verifying.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "platform/disk_paths.h"
#include "platform/file.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/program_folders.h"

namespace {

// Every "-" and ":" becomes "."; then each pair of blanks, taken from the left without overlap,
// becomes "_" (three blanks give "_" and a blank).
std::string ReplaceSeparators(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-' || c == ':') {
      out += '.';
    } else if (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
      out += '_';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The File ID with at least six digits; a seven-digit ID keeps all seven.
std::string PaddedId(int32_t id) {
  int64_t magnitude = std::llabs(static_cast<int64_t>(id));
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return id < 0 ? "-" + digits : digits;
}

enum class NameRule {
  StorageTime,   // the replacements run over the whole name (after the data folder)
  CreateBackup,  // the replacements run over the storage-date text alone, before trimming
};

// A part of the name taken from a record (its file name, its storage date) with every character
// that could lead out of the data folder replaced: "\\" and "/" and control characters become
// "_", ":" becomes "." as the name rules do. A record's texts are whatever the database file
// holds, and a crafted one must not name a file elsewhere.
std::string WithinOneName(std::string text) {
  for (char& c : text) {
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    } else if (c == ':') {
      c = '.';
    }
  }
  return text;
}

// The file name that a record's path gives its copy: after the last "\" or ":", as the record texts
// say (FileNameOfPath), and after the last of the platform's own separators too (a record stored
// natively holds a POSIX path; on Windows that separator is "\" already).
std::string CopiedFileName(const std::string& originalPath) {
  const std::string name = FileNameOfPath(originalPath);
  const size_t separator = name.find_last_of(kPathSeparator);
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// The name inside the data folder. The replacements never reach the data folder's own path,
// whose drive colon and dashes must stay as they are.
std::string BackupNameInDataFolder(int32_t id, const std::string& recordedDate,
                                   const std::string& originalPath, NameRule rule) {
  const std::string fileName = WithinOneName(CopiedFileName(originalPath));
  const std::string storageDate = WithinOneName(recordedDate);
  if (rule == NameRule::CreateBackup) {
    return own_names::kBackupCopyPrefix + PaddedId(id) + "_" +
           TrimBlanks(ReplaceSeparators(storageDate)) + "_" + fileName + own_names::kBackupSuffix;
  }
  return ReplaceSeparators(own_names::kBackupCopyPrefix + PaddedId(id) + "_" +
                           TrimBlanks(storageDate) + "_" + fileName + own_names::kBackupSuffix);
}

// name in the data folder, or "" when the name, resolved, would name a file anywhere else: no
// backup copy is ever written or removed outside the data folder.
std::wstring InDataFolder(const std::string& name) {
  const std::wstring folder = DataFolderPath();
  const std::wstring path = folder + FromAnsi(name);
  const std::wstring resolved = FullPathOf(path);
  if (NameOfPath(resolved).empty()) return std::wstring();
  if (!SameNameIgnoringCase(FolderOfPath(resolved), folder)) return std::wstring();
  return path;
}

// What a new database backup takes over from the one it replaces: what the user made of it.
constexpr uint32_t kKeptBackupAttributes = disk_attribute::kHidden | disk_attribute::kSystem |
                                           disk_attribute::kArchive |
                                           disk_attribute::kNotContentIndexed;

void ReportCopyFailure(CommandHost& host, const std::wstring& caption, const std::wstring& name,
                       const std::wstring& reason) {
  host.ShowMessageBox(L"The copy could not be written:\r\n" + name + L"\r\n(" + reason + L")",
                      caption, kRefusalFlags);
}

}  // namespace

std::wstring BackupFileName(const FileHeader& header) {
  return InDataFolder(BackupNameInDataFolder(header.FileID(), header.StorageDate(),
                                             header.OriginalPath(), NameRule::StorageTime));
}

void RemoveStaleTemporaryCopies() {
  DiskFile database;
  const IoError held = FileOpen(DatabaseFileName(), OpenMode::MustExist, database);
  if (held != IoError::None && held != IoError::NotFound) return;
  const std::optional<std::vector<std::wstring>> names =
      ListFolderFiles(DataFolderPath(), TemporaryCopyName(L""), 0);
  if (names) {
    for (const std::wstring& name : *names) RemoveTemporaryCopy(name);
  }
  if (database.IsOpen()) FileClose(database);
}

void RemoveTemporaryCopy(const std::wstring& name) {
  if (name.empty()) return;
  // Best effort: a copy that cannot be removed stays, and nothing here says so.
  const std::string path = ToUtf8(name);
  (void)SetDiskFileAttributes(path, disk_attribute::kNormal);
  (void)RemoveDiskFile(path);
}

void CreateBackup(CommandEnv& env) {
  CommandHost& host = env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  int32_t id = host.RowFileId(row);
  std::wstring name = InDataFolder(BackupNameInDataFolder(
      id, ToAnsi(host.CellText(row, kColumnStorageDate)),
      ToAnsi(host.CellText(row, kColumnOriginalPath)), NameRule::CreateBackup));
  if (name.empty()) {
    host.ShowMessageBox(
        L"No backup copy of this record can be made: its name would lie outside the "
        L"data folder " +
            DataFolderPath(),
        L"Create Backup", kRefusalFlags);
    return;
  }
  IoError error = IoError::None;
  bool cancelled = false;
  {
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Copying");
    error = WriteContentFile(
        name, id, [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); });
    cancelled = progress->Cancelled();
  }
  // A cancelled copy is removed again; a copy of that name made before stays as it was.
  if (cancelled) {
    host.ShowMessageBox(L"The backup copy was not made; cancelled.\r\n" + name, L"Create Backup",
                        kReportFlags);
    return;
  }
  // The user asked for this copy, so a copy that could not be made is said once.
  if (error != IoError::None)
    ReportCopyFailure(host, L"Create Backup", name, ContentWriteFailureText(name, error, id));
}

void BackUpDatabase(CommandEnv& env) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring backup = DatabaseBackupName();
  const std::wstring temporary = TemporaryCopyName(backup);
  // A copy left by a crash or a failed earlier backup is no backup.
  RemoveTemporaryCopy(temporary);
  // A read-only backup is kept as the user made it (Windows refuses to replace it, and so does
  // this program everywhere).
  const std::optional<DiskEntryFacts> former = DiskEntryFactsOf(ToUtf8(backup));
  IoError error = former && (former->attributes & disk_attribute::kReadOnly) ? IoError::AccessDenied
                                                                             : IoError::None;
  bool cancelled = false;
  if (error == IoError::None)
    env.host.WithWaitCursor([&] {
      const std::unique_ptr<CommandProgress> progress = env.host.StartProgress(L"Backing up");
      error = WriteDatabaseBackup(
          ToUtf8(database), ToUtf8(backup), ToUtf8(temporary),
          [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); },
          [&](const std::string& written) {
            if (former) {
              (void)SetDiskFileAttributes(written, former->attributes & kKeptBackupAttributes);
            }
            return IoError::None;
          });
      cancelled = progress->Cancelled();
    });
  if (error == IoError::None) return;
  std::wstring text;
  if (cancelled) {
    text = L"Backing up the database was cancelled.";
  } else if (error == IoError::SharingViolation) {
    text = L"The database could not be backed up: the database file " + database +
           L" is in use by another running copy of Quillbay or another program. Try again when "
           L"it has finished.";
  } else {
    text = L"The database could not be backed up to " + backup + L" (" +
           FromAnsi(IoErrorText(error)) + L").";
  }
  text += FileExists(backup) ? L"\r\n\r\nThe previous backup " + backup + L" was left as it was."
                             : L"\r\n\r\nNo backup was made.";
  env.host.ShowMessageBox(text, L"Back Up Database", kRefusalFlags);
}
