// The record engine: the only code that opens the database file for records. It scans, appends,
// reads back and rewrites headers in place; it opens the file for one operation and closes it
// before returning, and keeps nothing about the file in memory between operations.
// It shows no messages and knows no windows: list rows and File IDs are supplied from outside.
//
// Invariants:
//  1. The database file is a sequence of whole records (see file_header.h).
//  2. An append either adds one whole record at the end or leaves the file byte-identical.
//  3. A header rewrite changes only those 500 bytes, in one write.
//  4. A scan never moves its position backwards and never reads outside [0, length).
//  5. Content moves in chunks of at most kContentChunkSize bytes; no stored file is held whole.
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
void SetDataFolder(const std::string& folder);
const std::string& DataFolder();
std::string DatabaseFileName();

// Issues the next File ID for CreateHeader: adds 1 to MaxFileID, saves the settings, returns the
// new value. Set once at start-up; tests set their own. Until one is set, IDs come from a counter
// in memory that starts at 1.
using FileIdIssuer = std::function<int32_t()>;
void SetFileIdIssuer(FileIdIssuer issuer);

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
// measures its length. When it cannot be opened (another process holds it) the length is 0 and
// every walk finds nothing. Returns whether the file is open.
bool OpenDatabase(Database& db);
// The same for a database file at another path (a copy, or the dump tool's argument).
bool OpenDatabaseFile(Database& db, const std::string& path, OpenMode mode);
void CloseDatabase(Database& db);

enum class Visit { Continue, Stop };

// The header walk: reads each 500-byte header into CurrentHeader and hands it to visit, then
// moves to the record's end whatever visit did. The walk ends at the end of the file, after a
// header whose FileSize is negative or points past the end, or when visit returns Stop.
// visit may read the content with ReadContent.
void ScanRecords(Database& db, const std::function<Visit()>& visit);

// Receives content in order, in chunks of at most kContentChunkSize bytes. Returning anything but
// IoError::None stops the copy with that error.
using ContentSink = std::function<IoError(const uint8_t* data, size_t size)>;

// Inside a ScanRecords visit: streams the current record's content from the position to the
// record's end - all FileSize bytes when called right after the header was read, with zero bytes
// in place of any part cut off by the end of the file - to sink. Only the part inside the file is
// read. Returns the first read or sink failure.
IoError ReadContent(Database& db, const ContentSink& sink);

// A ScanRecords that stops at the first header whose FileID equals id; CurrentHeader then holds
// it and the position is the first byte after it. Returns whether a header matched.
bool FindRecord(Database& db, int32_t id);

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
// holding the last header of the file.
void LoadList(const ListSink& list, int32_t viewDeleted);

// Fills every field of CurrentHeader for the file at path, starting from a zeroed header (so no
// bytes of an earlier record remain after the terminators), and issues its File ID through the
// FileIdIssuer, which is used up even if the append then fails. Returns the cause when the file's
// entry could not be read (FileSize and FileDate are then 0 and empty).
IoError CreateHeader(const std::string& path);

enum class AppendOutcome {
  Appended,
  SourceUnreadable,     // the file could not be opened or read in full (see io)
  SourceTooLarge,       // 2,147,483,648 bytes or more
  DatabaseTooLarge,     // the record would take the database file past 2,147,483,647 bytes
  DatabaseUnavailable,  // the database file could not be opened for writing (see io)
  WriteFailed,          // a write failed part way; the database file was cut back (see io)
};
struct AppendStatus {
  AppendOutcome outcome = AppendOutcome::Appended;
  IoError io = IoError::None;
  bool Appended() const { return outcome == AppendOutcome::Appended; }
};

// Appends CurrentHeader and the content of the file named by its OriginalPath (opened without
// sharing, read-only retry) at the end of the database file; FileSize is set from the content.
// Either one whole record is added or the database file is left exactly as it was.
AppendStatus AppendRecord();

// CurrentHeader := the first record with this File ID (all zero / the last header read when none
// matches), and its FileSize content bytes are streamed to sink (zero-filled past the end of the
// file). ActiveFlag is not looked at. Returns whether a record matched.
bool GetFileContent(int32_t id, const ContentSink& sink);

// Right after FindRecord matched (or inside a visit): the record's content written to target, an
// open disk file, from offset 0 and cut to the content's length, so it equals the content byte
// for byte; target is closed afterwards. A target opened read-only is left as it was
// (AccessDenied). Returns the first failure.
IoError WriteContentTo(Database& db, DiskFile& target);

// GetFileContent(id) written to the disk file at path: opened without sharing (created when
// missing), written from offset 0 and cut to the content's length, so it equals the content byte
// for byte. The target is touched only once the record has been found: an ID that matches nothing
// (NotFound) or a database that cannot be opened (its cause) leaves the target as it was, and so
// does a target that cannot be opened for writing (a read-only file gives AccessDenied). Returns
// the first failure.
IoError WriteContentToFile(int32_t id, const std::string& path);

// Set ActiveFlag 0 / 1 in the first record with this File ID, in place; the other 496 bytes
// written are the bytes just read. An ID that matches nothing changes nothing (NotFound).
// Returns None when the flag was written, otherwise why not.
IoError MarkRecordDeleted(int32_t id);
IoError MarkRecordActive(int32_t id);

// The same for many records in one walk of the file: for each ID, the first record with it gets
// ActiveFlag activeFlag. Returns the first failure; IDs that match nothing are passed over.
IoError MarkRecords(const std::vector<int32_t>& ids, int32_t activeFlag);
