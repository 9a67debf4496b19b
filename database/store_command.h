// The store-command protocol: the database file held from BeginStore to FinishStore, walked once,
// appended to at its end behind the pending mark, flushed once and only then made visible.
// It never writes before the end the walk found, and shows nothing to the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/file_header.h"
#include "database/record_engine.h"

enum class AppendOutcome {
  Appended,
  SourceUnreadable,     // the file could not be opened or read in full (see io)
  SourceTooLarge,       // 2,147,483,648 bytes or more
  CommitFirst,          // the record would reach past the command's pending mark (file_walk.h):
                        // nothing written; CommitStore, then append it again
  DatabaseUnavailable,  // the database file could not be opened for writing (see io)
  DatabaseDamaged,      // the walk does not reach the file's end (see damagedAt); nothing appended
  DatabaseUnreadable,   // a read of the database file failed at damagedAt (see io)
  NoFileIdLeft,         // File IDs have reached 2,147,483,647
  WriteFailed,          // a write or flush failed; the database file was cut back (see io)
  Cancelled,            // progress asked to stop inside the content; cut back as for WriteFailed
};
struct AppendStatus {
  AppendOutcome outcome = AppendOutcome::Appended;
  IoError io = IoError::None;
  int64_t damagedAt = -1;  // DatabaseDamaged: the offset of the header where the walk stops
  bool Appended() const { return outcome == AppendOutcome::Appended; }
};

// One store command (the Add dialog, a drop, the command line): the database file is held open
// from BeginStore to FinishStore, walked once, appended to at its known end and flushed once.
struct StoreCommand {
  Database db;
  bool begun = false;
  AppendStatus ready;          // BeginStore's verdict, the same for every file of the command
  int64_t commandStart = 0;    // the file's length when the command began or last committed
  int64_t end = 0;             // where the next record goes
  int32_t highestFileId = 0;   // the highest File ID in the file, this command's records included
  int64_t firstHeaderAt = -1;  // the command's first record, whose header is written last
  FileHeader firstHeader;      // its real header
};

// Opens the database file for the command and checks the walk (invariant 2): an unfinished store
// is cut off; a damaged file refuses the command (DatabaseDamaged with the offset), and so does
// one that cannot be read (DatabaseUnreadable). Later calls return the first verdict. Appended
// means the command may append.
AppendStatus BeginStore(StoreCommand& command);

// Appends header (from CreateHeader) and the content of the file at source (opened without
// sharing, read-only retry) at the command's end; header's FileSize is set from the content, and
// its seal (record_seal.h) from the SHA-256 of the same read of it. source is a platform path of
// the file that OriginalPath names (as for CreateHeader); empty: the file named by OriginalPath,
// which is ANSI text opened by PathFromAnsi (platform/file.h). Either one whole record is added or
// the file is cut back to where it was. The record is not yet stored: only FinishStore makes it so.
// A record that would take the file as far as the pending mark's FileSize reaches (so that a walk
// after a crash would read on past the mark) is refused with CommitFirst before anything is
// written: the records behind one mark always end before its reach.
// progress (when given) is told the content bytes copied after every chunk; when it returns true
// the record is abandoned like a failed write (Cancelled) and the command goes on as before it.
// copyTo (when given) receives every chunk of the content right after it was written to the
// database file, so that a second copy is made from the same read; what it returns is not looked at
// (the record does not depend on the second copy).
AppendStatus AppendToStore(StoreCommand& command, FileHeader& header,
                           const std::string& source = std::string(),
                           const CopyProgress& progress = nullptr,
                           const ContentSink& copyTo = nullptr);

// Stores the records the command appended since it began or since its last CommitStore: flushes
// them, then writes and flushes their first header. The file stays held and the command goes on;
// its next record starts with a pending mark of its own. On failure the file is cut back to where
// those records began, they are lost (the caller reports each as not stored; the records of
// earlier commits stay stored) and the command appends nothing more. None when there was nothing
// to do. whileHeld (when given) runs once the records are stored, while no other process can
// open the file.
IoError CommitStore(StoreCommand& command, const std::function<void()>& whileHeld = nullptr);

// CommitStore, and the file is closed.
IoError FinishStore(StoreCommand& command, const std::function<void()>& whileHeld = nullptr);

// A store command of one file, header's: BeginStore, AppendToStore and FinishStore.
AppendStatus AppendRecord(FileHeader& header);
