// Finding the records of a database file that stops making sense part way: the walk from the
// first header as far as its records hold together, and past each damaged place a search for
// the next header that can be trusted, from which the walk goes on. It only reads; what becomes
// of the records and of the bytes between them is the caller's (repair, the list, the dump tool).
//
// Which headers are trusted:
//  - A sealed header whose check matches (record_seal.h): the check covers FileSize, so the record
//    ends where the header says.
//  - Past a damaged place, a header that is not sealed (or whose check does not match) only when
//    it follows the strict rules (PlausibleHeader) and the record it describes ends at another
//    header of either kind or exactly at the file's end.
//  - Before the first damaged place, the walk from offset 0 keeps a record that is not sealed
//    when it fits in the file and ends at a trusted header or at the file's end, as above, or,
//    failing that, when no trusted header starts inside it (so that a FileSize grown by damage
//    never hides the records behind it); such a record is Unconfirmed.
//  - A trusted header whose content runs past the end of the file is kept, cut short; a header
//    cut short by the end of the file is not.
// Every byte belongs either to a found record or to an unclaimed range, in file order.
#pragma once

#include <cstdint>
#include <functional>

#include "database/record_scan.h"

// The strict rules for a header that no seal vouches for: OriginalPath, FileExt, FileDate,
// StorageDate and Description end in a NUL inside their fields; OriginalPath is a full path
// (a drive letter, a colon and a backslash, or two backslashes, a host and a share) of printable
// bytes with no character that no file name holds; FileExt is the extension of that path; both
// dates are date-and-time text of a real calendar time; FileSize is not negative and FileID is
// at least 1. ActiveFlag is not looked at (a damaged flag is damage of that record only).
bool PlausibleHeader(const FileHeader& header);

// Whether a header's seal vouches for it: the tag of this layout and a check that matches.
bool SealVouchesFor(const FileHeader& header);

// One record the finding kept.
struct FoundRecord {
  RecordCursor record;
  int64_t present = 0;       // content bytes in the file: FileSize, or fewer when cut short
  bool cutShort = false;     // FileSize runs past the end of the file
  bool unconfirmed = false;  // no trusted header follows it, nor does one start inside it
  bool pastDamage = false;   // found by the search past a damaged place
  int64_t MissingBytes() const { return int64_t(record.header.FileSize()) - present; }
};

struct FindingSummary {
  int64_t records = 0;
  int64_t unclaimedBytes = 0;
  int64_t unclaimedRanges = 0;
  int64_t firstDamageAt = -1;  // where the first unclaimed range starts; -1 when there is none
  bool stopped = false;        // a visit or progress asked to stop
};

struct FindingVisits {
  // Each found record, in file order; Stop ends the finding there.
  std::function<Visit(const FoundRecord&)> record;
  // Each range of bytes that belongs to no found record, in file order; Stop ends the finding.
  std::function<Visit(int64_t at, int64_t size)> unclaimed;
  // Told how far the finding is (bytes of the file); returning true stops it.
  std::function<bool(int64_t done, int64_t total)> progress;
};

// Whether a header walk of the whole file (ScanRecords from offset 0) whose last record read is
// last stopped short of the file's end: at a negative FileSize, or where the last record does
// not end exactly at the file's length. Then records may lie past the damage.
bool WalkStoppedShort(const Database& db, const RecordCursor& last);

// FindRecord from offset 0, and when no record the walk reaches has this File ID, the first
// record with it that the finding finds past the damage (the list shows those too); found and
// the position are then as FindRecord leaves them. Returns as FindRecord does.
IoError FindRecordAlsoPastDamage(Database& db, int32_t id, RecordCursor& found);

// Finds the records of the open database from offset 0 to its end, as above, and hands each
// record and each unclaimed range to visits. Returns the cause of a read that failed (the
// finding ends there); summary says what was found until then.
IoError FindRecords(Database& db, const FindingVisits& visits, FindingSummary* summary);
