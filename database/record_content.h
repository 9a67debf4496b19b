// A stored record's content read out: streamed to a sink, or written to a disk file so that it
// equals the content byte for byte. It only reads the database file.
#pragma once

#include <cstdint>
#include <string>

#include "database/record_engine.h"
#include "database/record_scan.h"

// The first record with this File ID: its FileSize content bytes are streamed to sink
// (zero-filled past the end of the file). ActiveFlag is not looked at. Returns None when the whole
// content was streamed, NotFound when no record matched, otherwise the cause (the database could
// not be opened, a read failed: the content is then not whole, or the sink's own failure).
IoError GetFileContent(int32_t id, const ContentSink& sink);

// The content of record (found on db, which is still held) written to target, an open disk file,
// at its position (a new, empty file: from its start); target stays open and is not flushed, so
// the caller decides what else the file gets before it is closed. A target opened
// read-only is left as it was (AccessDenied). progress (when given) is told the content bytes
// written after every chunk; when it returns true the write stops there with IoError::Cancelled,
// leaving target part written (the caller, which asked for the stop, removes it). A sealed
// record is checked as it is written: when its fields no longer match their check nothing is
// written, and when the content written does not match the sealed hash the result is
// StoredCopyChanged with target fully written (the caller removes it, or keeps the file it was
// to replace). Returns the first failure.
IoError WriteContentTo(Database& db, const RecordCursor& record, DiskFile& target,
                       const CopyProgress& progress = nullptr);

// GetFileContent(id) written to the disk file at path: opened without sharing (created when
// missing), written from offset 0 and cut to the content's length, so it equals the content byte
// for byte. The target is touched only once the record has been found: an ID that matches nothing
// (NotFound) or a database that cannot be opened (its cause) leaves the target as it was, and so
// does a target that cannot be opened for writing (a read-only file gives AccessDenied). Returns
// the first failure.
IoError WriteContentToFile(int32_t id, const std::string& path);
// The same into target, a new, empty disk file the caller has opened for writing and still holds
// afterwards (WriteContentTo), whether or not the record was found; progress as for
// WriteContentTo. found (when given) receives the record's header once it was found, so that the
// caller can give the written file what the record says of it (its FileDate).
IoError WriteContentToFile(int32_t id, DiskFile& target, const CopyProgress& progress = nullptr,
                           FileHeader* found = nullptr);
