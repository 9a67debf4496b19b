// The header walk on an open database file: visiting each record in turn through a cursor that
// owns the header it read, streaming a record's content, finding a record by File ID and
// rewriting its header in place. It opens no file itself and writes nothing but one header at a
// time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "database/record_engine.h"

enum class Visit { Continue, Stop };

// One record as the walk read it: its header and where it lies in the file. The cursor owns what
// it read: nothing another call does changes it, so a caller may keep it (a copy of the header,
// the offsets) as long as it likes; the offsets stay true while the file is held and unchanged.
// A caller that changes the header writes it back with RewriteHeader.
struct RecordCursor {
  FileHeader header;
  int64_t headerAt = -1;  // where the header starts in the file; -1: no record was read
  // Where the content starts: right after the header.
  int64_t ContentAt() const { return headerAt + header_layout::kHeaderSize; }
  // Where the record ends: FileSize bytes after ContentAt (a negative FileSize counts as none).
  int64_t End() const { return ContentAt() + std::max<int32_t>(header.FileSize(), 0); }
};

// The header walk: reads each 500-byte header, from the position on, into a cursor and hands it
// to visit, then moves to the record's end whatever visit did. The walk ends at the end of the
// file, after a header whose FileSize is negative or points past the end, or when visit returns
// Stop; the position is then after the last header read (Stop, a negative FileSize) or at the
// last record's end. visit may read the content with ReadContent.
// The headers are read ahead in blocks of at most 1 MiB, read at the first header each holds;
// what visit writes through the engine (WriteAt, WriteHeaderInPlace, RewriteHeader, CutBackTo)
// or a change of db.length drops the block, so the walk never reads bytes older than such a write.
// A block read that fails is not the walk's failure (a block holds content too, which the walk
// does not need): the headers in its span are then read one at a time. A header read that fails
// (an error, or fewer bytes than the file's length holds there) ends the walk before visit sees
// it, and its cause is returned: it is never an end of the file. Returns None otherwise.
IoError ScanRecords(Database& db, const std::function<Visit(const RecordCursor&)>& visit);

// Streams record's content - all FileSize bytes, with zero bytes in place of any part cut off by
// the end of the file - to sink. Only the part inside the file is read. Returns the first read or
// sink failure; a read that delivers fewer bytes than the file holds there is a failure
// (IoError::Other), never zeros.
IoError ReadContent(Database& db, const RecordCursor& record, const ContentSink& sink);

// A ScanRecords from the position on that stops at the first header whose FileID equals id;
// found then holds it and the position is the first byte after its header. Returns None when a
// header matched, NotFound when the walk ended without one, or the cause of a read that failed
// before either was known; found is left as it was unless a header matched.
IoError FindRecord(Database& db, int32_t id, RecordCursor& found);

// Writes record's header (as the caller changed it) over the 500 header bytes it was read from,
// in one write, and flushes. The position is left after that header. Refused (AccessDenied) on a
// database opened read-only, and (NotFound) for a cursor that read no record.
IoError RewriteHeader(Database& db, const RecordCursor& record);

// RewriteHeader without its flush, for a walk that rewrites many headers and flushes once at its
// end.
IoError WriteHeaderInPlace(Database& db, const RecordCursor& record);
