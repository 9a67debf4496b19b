// Backup copies: plain copies of stored files in the data folder, named after File ID, storage
// time and file name; the database backup; and the removal of one record's copy. Nothing here
// writes or removes a file outside the data folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "commands/command_host.h"
#include "commands/own_files.h"
#include "database/file_header.h"
#include "database/record_engine.h"

// The storage-time name of header's backup copy, e.g.
// <data folder>quillbay_000042_2024.03.05_14.07.09_my.notes.txt.bak
// Every name built here stays in the data folder: in the file name and the storage date taken
// from a record, "\", "/" and control characters become "_" and ":" becomes ".", and a name that
// would still resolve to another folder is "" (every writer and remover of copies then does
// nothing).
std::wstring BackupFileName(const FileHeader& header);

// The storage-time copy of source, made from the store's own read of it: the content arrives
// through Sink while the record is appended and goes straight to name (over a file of that name),
// created with source's attributes and marked to be removed when its handle closes, so that a
// failed or killed write leaves no part of a copy (commands/backup_writes.h). The copy is journaled
// (JournalBackupCopy) before it is created: a kill in the moment between its create and its mark,
// or after Publish but before its record was stored, leaves a whole or empty copy that the next
// start removes with the cut-off store. The copy costs one name looked up.
class BackupCopyWriter {
 public:
  BackupCopyWriter(int32_t id, const std::wstring& source, const std::wstring& name);
  ~BackupCopyWriter();  // a copy that was not published goes with its handle
  BackupCopyWriter(const BackupCopyWriter&) = delete;
  BackupCopyWriter& operator=(const BackupCopyWriter&) = delete;

  ContentSink Sink();
  // Once the record is appended with all its content: gives the copy source's last-write time.
  // Returns whether it holds the whole copy; when not, it is removed.
  bool Complete();
  // Before the store command commits the record: the copy is flushed and keeps its name, gets
  // source's read-only mark and is closed. Returns whether it is in place.
  bool Publish();
  // The commit that was to store the record failed: a published copy is removed again.
  void Withdraw();
  // Why the copy is not (or will not be) in place: a full disk, a name that cannot be created;
  // empty while it is whole.
  const std::wstring& Failure() const { return failure_; }

 private:
  void Fail(const std::wstring& reason);
  bool SetAttributes(DWORD attributes);
  HANDLE Handle() const { return reinterpret_cast<HANDLE>(file_.handle); }

  std::wstring name_;
  DiskFile file_;
  FILETIME lastWrite_{};
  DWORD attributes_ = 0;
  bool published_ = false;
  std::wstring failure_;
};

// At start-up: removes the temporary files (TemporaryCopyName) that a killed database backup (or
// a killed store of an earlier version) left in the data folder. Only while this process holds the
// database file (or there is none), so that no other running copy is in the middle of writing one;
// otherwise nothing is removed now.
void RemoveStaleTemporaryCopies();

// Removes a temporary copy (read-only or not). Nothing for an empty name.
void RemoveTemporaryCopy(const std::wstring& name);

// DeleteBackupFile, the removal of a restored record's copy, is in commands/deleting.h.

// "Create Backup" on the selected row: the stored content written to the name built with the
// storage-date replacements alone (my-notes.txt keeps its dash). No selected row: a beep. A copy
// that cannot be written is said in one message box.
void CreateBackup(CommandEnv& env);

// "Back Up Database": the database file copied to its name + ".bak", replacing the last one in
// one step once the copy is whole and flushed (it is written beside under TemporaryCopyName, with
// progress and Cancel). A copy that cannot be made (the database held by another running copy, a
// full disk, a read-only backup) leaves the previous backup as it was and is said, with why, in one
// message box.
void BackUpDatabase(CommandEnv& env);
