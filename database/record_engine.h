// The database file itself: where it lives, opening and closing it, and reading, writing and
// cutting back its bytes at a position. It knows nothing of records: the modules beside it
// (record_scan, file_walk, store_command, ...) build on it.
//
// Together they are the record engine, the only code that opens the database file for records.
// Each operation opens the file and closes it before returning (a store command holds it for the
// whole command), and keeps nothing about the file in memory between operations. The engine
// shows no messages and knows no windows: list rows and File IDs are supplied from outside.
//
// Invariants of the record engine, each kept where it says:
//  1. The database file is a sequence of whole records (see file_header.h). Only a crash during a
//     store command can leave anything else at its end, and what it leaves starts with the
//     pending mark (invariant 3), which no record and no damage can be taken for. Only that is
//     ever cut off; a record cut short in any other way, or a fragment that a damaged FileSize
//     makes the walk land in, is damage: it is listed and read as far as it goes, and kept
//     (file_walk: WalkWholeFile, RemoveUnfinishedStore).
//  2. Nothing is appended unless the header walk ends exactly at the file's length, after an
//     unfinished store was cut off; a file the walk cannot cross is never written at its end
//     (store_command: BeginStore).
//  3. A store command either adds whole records at the end or leaves the file as it was. Its first
//     record starts with the pending mark (PendingMarkAt) until every record of the command is
//     flushed, so until then the walk sees one unfinished command; the real header is then
//     written over the mark and flushed. The records behind a mark end before its FileSize
//     reaches, so that a walk after a crash ends at the mark. A store is reported, a list row added
//     and an original removed only after that (store_command: AppendToStore, FinishStore).
//  4. A header rewrite changes only those 500 bytes, in one write (record_scan:
//     WriteHeaderInPlace).
//  5. A scan never moves its position backwards and never reads outside [0, length) (ReadAt
//     below; record_scan: ScanRecords).
//  6. Content moves in chunks of at most kContentChunkSize bytes; no stored file is held whole
//     (ReadInChunks below, which reading content and appending it both use).
//  7. A File ID is issued above both MaxFileID and every File ID in the file (the walk of
//     BeginStore gives the highest), and never past 2,147,483,647 (header_creation: CreateHeader).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/file_header.h"
#include "platform/file.h"

constexpr size_t kContentChunkSize = 1 << 20;

// Receives content in order, in chunks of at most kContentChunkSize bytes. Returning anything but
// IoError::None stops the copy with that error (IoError::Cancelled: a stop that is no failure).
using ContentSink = std::function<IoError(const uint8_t* data, size_t size)>;

// Where the database file lives. The folder ends with a backslash (or slash on POSIX); the
// database file is that folder + "_torveldata.bin". Set once at start-up (and by tests).
// Like every path the engine takes, the folder is a platform path (UTF-8, platform/file.h).
void SetDataFolder(const std::string& folder);
const std::string& DataFolder();
std::string DatabaseFileName();
// The companions of the database file that compaction makes (compaction.h): DatabaseFileName() +
// ".cpt" (the former database file, which a compaction's replacement moves there) and + ".tmp",
// and + ".old", the name the former database file has between the two renames of Repair
// Database's replacement (ReplaceHeldDiskFile) until it is deleted.
std::string CompactionCopyName();
std::string CompactionTempName();
std::string RepairAsideName();

// Whether a compaction or a repair, of this or another running copy, may be between the two
// renames of its replacement: the former database file, moved to CompactionCopyName() or
// RepairAsideName(), is still held by its handle. The database file is then missing for that
// moment only; it must not be created anew (the new file could not take its name) and the
// ".tmp" is not left over from a crash (the compaction puts it in place itself). A ".cpt" or
// ".old" that no one holds is no replacement in progress; the callers ask only when the database
// file is missing or empty (a compaction of deleted records alone holds its ".cpt" a moment
// longer, with the empty compacted file in place already).
bool CompactionReplaceInProgress();

// How long an operation waits for a database file that another process holds open before it
// gives up with IoError::SharingViolation (DatabaseInUseText says so). The program keeps the
// default; tests set their own.
constexpr int kDefaultHeldDatabaseWait = 5000;  // milliseconds
void SetHeldDatabaseWait(int milliseconds);

// The one sentence that tells the user the database file is held by another process (an
// operation gave IoError::SharingViolation after its wait), naming the file; UTF-8.
std::string DatabaseInUseText();

struct Database {
  DiskFile file;
  int64_t length = 0;                 // measured once, right after opening; 0 when the open failed
  int64_t position = 0;               // where the walk reads its next header
  IoError openError = IoError::None;  // why OpenDatabase failed
  // Counts the writes made through WriteAt, WriteHeaderInPlace and CutBackTo: a walk drops the
  // bytes it read ahead whenever this or length changed since it read them.
  int64_t writes = 0;
};

// Opens the database file without sharing (created empty when missing, read-only retry) and
// measures its length. A file that another process holds is waited for (polled) for the held
// database wait; so is a missing file while its ".tmp" exists, for the moment in which another
// copy's compaction puts it in place (it is not created anew meanwhile). When it cannot be opened
// the length is 0, every walk finds nothing and openError says why (SharingViolation: still
// held). Returns whether the file is open.
bool OpenDatabase(Database& db);
// The same, but held so that compaction can replace it (OpenMode::Replaceable) without letting
// any other handle in; the file must exist.
bool OpenDatabaseForReplacing(Database& db);
// The same for a database file at another path (a copy, or the dump tool's argument).
bool OpenDatabaseFile(Database& db, const std::string& path, OpenMode mode);
void CloseDatabase(Database& db);

// Reads size bytes at position into buffer. Only the part inside [0, length) is read from the
// file (invariant 5); the rest of the buffer is zero, which is how a record cut short by the end
// of the file reads. A read that delivers less than the file holds there has failed: those bytes
// exist, and zeros in their place would be taken for content, or for the end of the records.
IoError ReadAt(Database& db, int64_t position, uint8_t* buffer, size_t size);
// Writes size bytes at position.
IoError WriteAt(Database& db, int64_t position, const uint8_t* data, size_t size);
// Invariant 6: the one loop by which content moves. Reads size bytes of file (a database file or
// any other), from position on, in chunks of at most kContentChunkSize bytes, and hands each to
// sink in order. The bytes must be there: a read that delivers fewer is a failure
// (IoError::Other). Returns the first read or sink failure.
IoError ReadInChunks(DiskFile& file, int64_t position, int64_t size, const ContentSink& sink);
// Cuts the file back so that it ends at length, and flushes.
IoError CutBackTo(Database& db, int64_t length);
