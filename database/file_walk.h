// How a walk of the whole database file ends (at its end, at an unfinished store command, at
// damage, at a failed read), the pending mark by which it knows an unfinished store command, and
// cutting that command off. It writes nothing else: damage is reported, never repaired.
#pragma once

#include <cstdint>

#include "database/file_header.h"
#include "database/record_engine.h"

// The FileSize of the pending mark. A store command keeps the records behind its mark shorter
// than that (store_command.h: CommitFirst), so every walk ends at the mark.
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
  int64_t stopsAt = 0;         // where the last header read starts (the length when AtEnd)
  int32_t highestFileId = 0;   // the highest File ID of the headers read; 0 when none is above 0
  IoError io = IoError::None;  // ReadFailed: the cause; UnfinishedStore (RecoverDatabase): why
                               // the cut failed, None when the store was cut off
  // The headers read whose ActiveFlag is neither 0 nor 1 (IsDamagedActiveFlag), and where the
  // first of them starts. Such damage is of one record, not of the walk: it leaves end as it is.
  int64_t damagedFlags = 0;
  int32_t firstDamagedFlagId = 0;
  int64_t firstDamagedFlagAt = -1;
};

// Walks every header from the start and says how the walk ended.
WalkSummary WalkWholeFile(Database& db);

// Cuts an UnfinishedStore off (the file then ends at summary.stopsAt) and flushes; does nothing
// for any other end.
IoError RemoveUnfinishedStore(Database& db, const WalkSummary& summary);

// Start-up recovery of the database file, before the first LoadList: an unfinished store command
// (what a crash during a store leaves) is cut off; a cut that fails gives UnfinishedStore with its
// cause in io (stores then try the cut again and refuse the file while it fails). A missing file
// is not created; a damaged one is left exactly as it is (stores and compaction then refuse it,
// and the caller says so once), and so are damaged ActiveFlags (the caller says those too).
// Returns how the walk ended; a file that cannot be opened gives AtEnd with its cause in io.
WalkSummary RecoverDatabase();
