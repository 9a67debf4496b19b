// The header walk on an open database file: visiting each header in turn, streaming the current
// record's content, finding a record by File ID and rewriting its header in place. It opens no
// file itself and writes nothing but one header at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "database/record_engine.h"

enum class Visit { Continue, Stop };

// The header walk: reads each 500-byte header into CurrentHeader and hands it to visit, then
// moves to the record's end whatever visit did. The walk ends at the end of the file, after a
// header whose FileSize is negative or points past the end, or when visit returns Stop.
// visit may read the content with ReadContent.
// A header read that fails (an error, or fewer bytes than the file's length holds there) ends
// the walk before visit sees it, and its cause is returned: it is never an end of the file.
// Returns None otherwise.
IoError ScanRecords(Database& db, const std::function<Visit()>& visit);

// Inside a ScanRecords visit: streams the current record's content from the position to the
// record's end - all FileSize bytes when called right after the header was read, with zero bytes
// in place of any part cut off by the end of the file - to sink. Only the part inside the file is
// read. Returns the first read or sink failure; a read that delivers fewer bytes than the file
// holds there is a failure (IoError::Other), never zeros.
IoError ReadContent(Database& db, const ContentSink& sink);

// A ScanRecords that stops at the first header whose FileID equals id; CurrentHeader then holds
// it and the position is the first byte after it. Returns None when a header matched, NotFound
// when the walk ended without one, or the cause of a read that failed before either was known.
IoError FindRecord(Database& db, int32_t id);

// Right after FindRecord matched (or inside a ScanRecords visit): writes CurrentHeader over the
// 500 header bytes of the record read last, in one write, and flushes. The position is left
// after that header. Refused (AccessDenied) on a database opened read-only, and (NotFound) when
// no header has been read.
IoError RewriteHeader(Database& db);

// RewriteHeader without its flush, for a walk that rewrites many headers and flushes once at its
// end.
IoError WriteHeaderInPlace(Database& db);
