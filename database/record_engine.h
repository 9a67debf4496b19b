// The record engine: the only code that opens the database file for records. It scans, appends,
// reads back and rewrites headers in place; it opens the file for one operation and closes it
// before returning (a store command holds it for the whole command), and keeps nothing about the
// file in memory between operations.
// It shows no messages and knows no windows: list rows and File IDs are supplied from outside.
//
// Invariants:
//  1. The database file is a sequence of whole records (see file_header.h). Only a crash during a
//     store command can leave anything else at its end, and what it leaves starts with the
//     pending mark (invariant 3), which no record and no damage can be taken for. Only that is
//     ever cut off; a record cut short in any other way, or a fragment that a damaged FileSize
//     makes the walk land in, is damage: it is listed and read as far as it goes, and kept.
//  2. Nothing is appended unless the header walk ends exactly at the file's length, after an
//     unfinished store was cut off; a file the walk cannot cross is never written at its end
//     (see BeginStore).
//  3. A store command either adds whole records at the end or leaves the file as it was. Its first
//     record starts with the pending mark (PendingMarkAt) until every record of the command is
//     flushed, so until then the walk sees one unfinished command; the real header is then
//     written over the mark and flushed. A store is reported, a list row added and an original
//     removed only after that (FinishStore).
//  4. A header rewrite changes only those 500 bytes, in one write.
//  5. A scan never moves its position backwards and never reads outside [0, length).
//  6. Content moves in chunks of at most kContentChunkSize bytes; no stored file is held whole.
//  7. A File ID is issued above both MaxFileID and every File ID in the file (the walk of
//     BeginStore gives the highest), and never past 2,147,483,647.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/file_header.h"
#include "platform/file.h"

// The one header through which every record is read and written. It starts all zero and is only
// cleared where an operation says so (LoadList, CreateHeader, GetFileContent, WriteContentToFile).
extern FileHeader CurrentHeader;

constexpr size_t kContentChunkSize = 1 << 20;

// Where the database file lives. The folder ends with a backslash (or slash on POSIX); the
// database file is that folder + "_torveldata.bin". Set once at start-up (and by tests).
// Like every path the engine takes, the folder is a platform path (UTF-8, platform/file.h).
void SetDataFolder(const std::string& folder);
const std::string& DataFolder();
std::string DatabaseFileName();
// The companions of the database file that compaction makes (compaction.h): DatabaseFileName() +
// ".cpt" and + ".tmp", and + ".old", the name the former database file has between the two
// renames of a compaction's replacement (ReplaceHeldDiskFile) until it is deleted.
std::string CompactionCopyName();
std::string CompactionTempName();
std::string CompactionAsideName();

// Whether a compaction, of this or another running copy, is between the two renames of its
// replacement: the former database file, moved to CompactionAsideName(), is still held by the
// compaction's handle. The database file is then missing for that moment only; it must not be
// created anew (the compacted file could not take its name) and the ".tmp" is not left over from
// a crash (the compaction puts it in place itself). A leftover ".old" that no one holds is not a
// replacement in progress.
bool CompactionReplaceInProgress();

// How long an operation waits for a database file that another process holds open before it
// gives up with IoError::SharingViolation (DatabaseInUseText says so). The program keeps the
// default; tests set their own.
constexpr int kDefaultHeldDatabaseWait = 5000;  // milliseconds
void SetHeldDatabaseWait(int milliseconds);

// The one sentence that tells the user the database file is held by another process (an
// operation gave IoError::SharingViolation after its wait), naming the file; UTF-8.
std::string DatabaseInUseText();

// Issues the next File ID for CreateHeader: the File ID one above both MaxFileID and
// highestInDatabase becomes MaxFileID, is saved with the settings and returned; 0 when that would
// pass 2,147,483,647 (nothing is changed then). Set once at start-up; tests set their own. Until
// one is set, IDs come from a counter in memory.
using FileIdIssuer = std::function<int32_t(int32_t highestInDatabase)>;
void SetFileIdIssuer(FileIdIssuer issuer);

// The FileSize of the pending mark. No finished record has it: its content would take the file
// past the largest database size, so every walk ends at the mark.
constexpr int32_t kPendingFileSize = 2147483647;

// The pending mark that a store command writes at offset, where its first record goes, and keeps
// there until the command is flushed (invariant 3). It is a header that no store makes: its
// OriginalPath is kPendingMarkText (a "*" is in no file name) followed by the offset itself as
// 8 little-endian bytes, FileSize is kPendingFileSize, ActiveFlag 0 (no row of the normal view);
// every other byte is zero. A piece of it that a crash tore is recognised by its first
// kPendingMarkKnownBytes bytes, the text and the offset: anything shorter could be anything.
constexpr char kPendingMarkText[] = "*unfinished store*";
constexpr size_t kPendingMarkKnownBytes = sizeof kPendingMarkText + 8;
FileHeader PendingMarkAt(int64_t offset);

// ---- building blocks on an open database -------------------------------------------------------

struct Database {
  DiskFile file;
  int64_t length = 0;                 // measured once, right after opening; 0 when the open failed
  int64_t position = 0;               // next byte to read
  int64_t nextRecord = 0;             // where the record whose header was read last ends
  int64_t currentRecord = -1;         // where the header read last starts; -1 before the first
  IoError openError = IoError::None;  // why OpenDatabase failed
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

enum class Visit { Continue, Stop };

// The header walk: reads each 500-byte header into CurrentHeader and hands it to visit, then
// moves to the record's end whatever visit did. The walk ends at the end of the file, after a
// header whose FileSize is negative or points past the end, or when visit returns Stop.
// visit may read the content with ReadContent.
// A header read that fails (an error, or fewer bytes than the file's length holds there) ends
// the walk before visit sees it, and its cause is returned: it is never an end of the file.
// Returns None otherwise.
IoError ScanRecords(Database& db, const std::function<Visit()>& visit);

// Receives content in order, in chunks of at most kContentChunkSize bytes. Returning anything but
// IoError::None stops the copy with that error.
using ContentSink = std::function<IoError(const uint8_t* data, size_t size)>;

// Inside a ScanRecords visit: streams the current record's content from the position to the
// record's end - all FileSize bytes when called right after the header was read, with zero bytes
// in place of any part cut off by the end of the file - to sink. Only the part inside the file is
// read. Returns the first read or sink failure; a read that delivers fewer bytes than the file
// holds there is a failure (IoError::Other), never zeros.
IoError ReadContent(Database& db, const ContentSink& sink);

// How a walk of the whole file ended.
enum class WalkEnd {
  AtEnd,            // the last record ends exactly at the file's length (or the file is empty)
  UnfinishedStore,  // the walk ends at the pending mark of a store command that never finished
                    // (the whole mark with anything after it, or a torn piece of at least
                    // kPendingMarkKnownBytes bytes): stopsAt is where the command began
  Damaged,          // anything else: a negative FileSize, a record or header cut short, a
                    // fragment; the file stops making sense at stopsAt and nothing may be
                    // written at its end
  ReadFailed,       // a read failed at stopsAt (see io): nothing is known about the rest
};
struct WalkSummary {
  WalkEnd end = WalkEnd::AtEnd;
  int64_t stopsAt = 0;        // where the last header read starts (the length when AtEnd)
  int32_t highestFileId = 0;  // the highest File ID of the headers read; 0 when none is above 0
  IoError io = IoError::None;  // ReadFailed: the cause
};

// Walks every header from the start (uses CurrentHeader) and says how the walk ended.
WalkSummary WalkWholeFile(Database& db);

// Cuts an UnfinishedStore off (the file then ends at summary.stopsAt) and flushes; does nothing
// for any other end.
IoError RemoveUnfinishedStore(Database& db, const WalkSummary& summary);

// Start-up recovery of the database file, before the first LoadList: an unfinished store command
// (what a crash during a store leaves) is cut off. A missing file is not created; a damaged one
// is left exactly as it is (stores and compaction then refuse it, and the caller says so once).
// Returns how the walk ended; a file that cannot be opened gives AtEnd with its cause in io.
WalkSummary RecoverDatabase();

// A ScanRecords that stops at the first header whose FileID equals id; CurrentHeader then holds
// it and the position is the first byte after it. Returns None when a header matched, NotFound
// when the walk ended without one, or the cause of a read that failed before either was known.
IoError FindRecord(Database& db, int32_t id);

// Right after FindRecord matched (or inside a ScanRecords visit): writes CurrentHeader over the
// 500 header bytes of the record read last, in one write, and flushes. The position is left
// after that header. Refused (AccessDenied) on a database opened read-only, and (NotFound) when
// no header has been read.
IoError RewriteHeader(Database& db);

// ---- operations (each opens and closes the database file) --------------------------------------

// What LoadList needs of the file list: remove every row; add CurrentHeader as the last row.
struct ListSink {
  std::function<void()> clearRows;
  std::function<void(const FileHeader&)> addRow;
};

// Clears the list, zeroes CurrentHeader and adds a row for every header whose ActiveFlag is 1
// while viewDeleted is 0, or 0 while viewDeleted is 1, in file order. CurrentHeader is left
// holding the last header of the file. A database that cannot be opened (held by another
// process: SharingViolation) leaves the list as it was and returns the cause; a read that fails
// part way leaves the rows before it and returns its cause. None when the whole file was listed.
IoError LoadList(const ListSink& list, int32_t viewDeleted);

// Fills every field of CurrentHeader for the file at path, starting from a zeroed header (so no
// bytes of an earlier record remain after the terminators), and issues its File ID through the
// FileIdIssuer above highestFileId (a store command passes its own), which is used up even if the
// append then fails; FileID is 0 when no File ID is left. Returns the cause when the file's entry
// could not be read (FileSize and FileDate are then 0 and empty).
// path is ANSI text, as OriginalPath holds it. The entry is read from source, a platform path of
// the same file (the caller's spelling of it, which may differ from path in letter case: a
// lookup by the name as the disk spells it is the cheap one); empty: the file path names.
IoError CreateHeader(const std::string& path, int32_t highestFileId = 0,
                     const std::string& source = std::string());

enum class AppendOutcome {
  Appended,
  SourceUnreadable,     // the file could not be opened or read in full (see io)
  SourceTooLarge,       // 2,147,483,648 bytes or more
  DatabaseTooLarge,     // the record would take the database file past 2,147,483,647 bytes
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
  int64_t commandStart = 0;    // the file's length when the command began
  int64_t end = 0;             // where the next record goes
  int32_t highestFileId = 0;   // the highest File ID in the file, this command's records included
  int64_t firstHeaderAt = -1;  // the command's first record, whose header is written last
  FileHeader firstHeader;      // its real header
};

// Opens the database file for the command and checks the walk (invariant 2): an unfinished store
// is cut off; a damaged file refuses the command (DatabaseDamaged with the offset), and so does
// one that cannot be read (DatabaseUnreadable). Later calls return the first verdict. Appended means the command may append.
// CurrentHeader is left as it was.
AppendStatus BeginStore(StoreCommand& command);

// Appends CurrentHeader (from CreateHeader) and the content of the file at source (opened without
// sharing, read-only retry) at the command's end; FileSize is set from the content. source is a
// platform path of the file that OriginalPath names (as for CreateHeader); empty: the file named
// by OriginalPath, which is ANSI text opened by PathFromAnsi (platform/file.h). Either one whole
// record is added or the file is cut back to where it was. The record is not yet stored: only
// FinishStore makes it so. progress (when given) is told the content bytes copied after every
// chunk; when it returns true the record is abandoned like a failed write (Cancelled) and the
// command goes on as before it. copyTo (when given) receives every chunk of the content right
// after it was written to the database file, so that a second copy is made from the same read;
// what it returns is not looked at (the record does not depend on the second copy).
AppendStatus AppendToStore(StoreCommand& command, const std::string& source = std::string(),
                           const CopyProgress& progress = nullptr,
                           const ContentSink& copyTo = nullptr);

// Flushes the command's records and then writes and flushes its first header, and closes the
// file. On failure the file is cut back to where the command began and every record of the
// command is lost (the caller reports each as not stored). None when there was nothing to do.
// whileHeld (when given) runs once the records are flushed, before the file is closed, while no
// other process can open it.
IoError FinishStore(StoreCommand& command, const std::function<void()>& whileHeld = nullptr);

// A store command of one file: BeginStore, AppendToStore and FinishStore.
AppendStatus AppendRecord();

// CurrentHeader := the first record with this File ID (all zero / the last header read when none
// matches), and its FileSize content bytes are streamed to sink (zero-filled past the end of the
// file). ActiveFlag is not looked at. Returns None when the whole content was streamed, NotFound
// when no record matched, otherwise the cause (the database could not be opened, a read failed:
// the content is then not whole, or the sink's own failure).
IoError GetFileContent(int32_t id, const ContentSink& sink);

// Right after FindRecord matched (or inside a visit): the record's content written to target, an
// open disk file, from offset 0 and cut to the content's length, so it equals the content byte
// for byte; target is closed afterwards. A target opened read-only is left as it was
// (AccessDenied). progress (when given) is told the content bytes written after every chunk;
// when it returns true the write stops there with IoError::Other, leaving target part written
// (the caller, which asked for the stop, removes it). Returns the first failure.
IoError WriteContentTo(Database& db, DiskFile& target, const CopyProgress& progress = nullptr);

// GetFileContent(id) written to the disk file at path: opened without sharing (created when
// missing), written from offset 0 and cut to the content's length, so it equals the content byte
// for byte. The target is touched only once the record has been found: an ID that matches nothing
// (NotFound) or a database that cannot be opened (its cause) leaves the target as it was, and so
// does a target that cannot be opened for writing (a read-only file gives AccessDenied). Returns
// the first failure.
IoError WriteContentToFile(int32_t id, const std::string& path);
// The same into target, a disk file the caller has opened for writing, which is closed afterwards
// whether or not the record was found; progress as for WriteContentTo.
IoError WriteContentToFile(int32_t id, DiskFile& target, const CopyProgress& progress = nullptr);

// Set ActiveFlag 0 / 1 in the first record with this File ID, in place; the other 496 bytes
// written are the bytes just read. An ID that matches nothing changes nothing (NotFound).
// Returns None when the flag was written, otherwise why not.
IoError MarkRecordDeleted(int32_t id);
IoError MarkRecordActive(int32_t id);

// The same for many records in one walk of the file: for each ID, the first record with it gets
// ActiveFlag activeFlag. Returns the first failure; IDs that match nothing are passed over.
IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag);
