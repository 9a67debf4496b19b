// Compaction: rewrites the database file without its deleted records, building the new file under
// a temporary name (database file name + ".tmp"), which then takes the database file's place in
// one step that moves the former file to the name of the copy kept of it (+ ".cpt"); and the
// start-up recovery of a compaction that was interrupted. Portable: it shows no messages, and how
// a file is removed (Recycle Bin or a permanent delete) is left to the caller.
//
// Invariants:
//  1. The database file itself is never written: the kept records go to the temporary file, and
//     the former file becomes the ".cpt" copy as it is.
//  2. Nothing is compacted unless the header walk ends exactly at the database file's length, so
//     damage is never welded into a new file (records after it dropped or buried in a record).
//  3. The ".cpt" copy is the former database file itself, byte for byte, under a new name: it
//     costs no copy, and it exists once the compacted file is in place. The ".cpt" of an earlier
//     run is removed (the user's way) only after the temporary file is finished and just before
//     the replacement; a run that stops before leaves it as it was, and one that it outlives
//     stops there (FormerCopyNotRemoved): the replacement never writes over a file of that name.
//  4. The temporary file replaces the database file only once it holds every kept record, has
//     been cut at its end and flushed, and in one step (ReplaceHeldDiskFile, the former file
//     kept): at every moment there is a database file holding every record, the old one or the
//     compacted one. (Between the two renames of that step there is only the finished ".tmp"; the
//     former file is the ".cpt" already, still held. Start-up recovery and every open of the
//     database file see that moment by that hold, CompactionReplaceInProgress: neither creates a
//     database file nor puts the ".tmp" in place then. A crash in that moment leaves the same
//     files, held by no one: start-up recovery puts the ".tmp" in place, which completes the
//     run.) A replacement that fails between its renames and cannot move the former file back
//     leaves no database file (DatabaseLeftAside): the finished ".tmp" is then kept, for start-up
//     recovery to put in place, and the former file is the ".cpt".
//  5. The database file is held, with no other handle let in, for the whole run: from the walk
//     that checks it and its companions until the replacement. No other copy of the program can
//     append a record that the replacement would then drop, nor compact it meanwhile.
//  6. Kept records are copied unchanged (all 500 header bytes, then FileSize content bytes) and in
//     file order; content moves in chunks of at most kContentChunkSize bytes. A sealed record is
//     checked against its seal from the same read, and copied as it is whatever the check says:
//     the run never drops or mends a record on its own, it names the ones that did not match.
//
// The companion rule. A ".tmp" or ".cpt" file may be replaced (or removed to make way for the
// replacement) only when every record that a walk of it reaches and that is not marked deleted is
// also in the database file: a record with the same File ID, the same FileSize and the same
// content bytes (a record cut short by the end of the companion compares the bytes it has; its
// header and flag may differ, since marking and descriptions rewrite them). Such a file holds
// nothing the database file lacks but the deleted records that the last compaction removed at the
// user's word. Any other ".tmp" or ".cpt" may be the only place left of some records (an
// interrupted compaction, a database file lost or replaced), and the compaction refuses, naming
// it. A file in which the walk finds no record at all (its first header has a negative FileSize,
// or is cut short) holds nothing, and is replaced. A read of either file that fails refuses the
// run (TemporaryFailed or CopyUnreadable with the cause).
//
// Start-up recovery. When the database file is missing or empty, no compaction or repair is
// replacing it (CompactionReplaceInProgress) and a ".tmp" file holds at least one record and its
// walk ends exactly at its length, it is a finished compaction whose last step did not happen,
// and it takes the database file's place; the ".cpt" is then the former file already. A ".tmp" in
// any other state
// stays where it is (the companion rule keeps it from being overwritten); one that a compaction
// holds or is replacing is left to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include "database/record_engine.h"
#include "database/record_seal.h"
#include "platform/file.h"

enum class CompactionOutcome {
  Compacted,              // the database file holds the kept records; no temporary file is left;
                          // io: None once the new name is on the disk, else why it may not be
  DatabaseDamaged,        // the walk stops at damagedAt, before the end of the file
  CompanionHoldsRecords,  // companion holds records the database file does not (the rule above)
  CopyUnreadable,         // the ".cpt" of an earlier run could not be read to check it
  FormerCopyNotRemoved,   // the ".cpt" of an earlier run was still there after removeFile; the
                          // finished temporary file was removed again
  DatabaseUnreadable,     // the database file could not be opened (io SharingViolation: held by
                          // another process) or read to its end
  TemporaryFailed,        // the temporary file could not be opened, written, cut or flushed
  ReplaceFailed,          // the temporary file could not take the database file's place
  DatabaseLeftAside,      // the replacement failed half way and the former database file could
                          // not be moved back (io: MoveBack, its path where that file now is):
                          // there is no database file, and the finished temporary file is kept
                          // for start-up recovery to put in place
  Cancelled,              // progress asked to stop; no temporary file is left
};

struct CompactionResult {
  CompactionOutcome outcome = CompactionOutcome::Compacted;
  IoError io = IoError::None;  // the cause, where a platform call failed
  int64_t damagedAt = -1;      // DatabaseDamaged: the offset of the header where the walk stops
  std::string companion;       // CompanionHoldsRecords: the ".tmp" or ".cpt" file
  // Compacted: the kept records whose seal did not hold as they were copied (each is copied as
  // it is all the same), in file order; headerAt is where the record was in the former file.
  std::vector<SealMismatch> mismatches;

  // Every outcome but these two leaves the database file exactly as it was before the run.
  bool DatabaseUnchanged() const {
    return outcome != CompactionOutcome::Compacted &&
           outcome != CompactionOutcome::DatabaseLeftAside;
  }
};

// Removes a disk file the way the user's options ask; failures are not reported: the run checks
// afterwards whether the file is gone (FormerCopyNotRemoved when it is not).
using RemoveFileProcedure = std::function<void(const std::string& path)>;

// What a run is doing when it tells its progress: comparing a ".tmp" or ".cpt" with the
// database file (bytes of that companion), writing the kept records (bytes of the database file
// walked).
enum class CompactionStep { Checking, Writing };
// Told at every record and after every chunk; returning true stops the run there.
using CompactionProgress = std::function<bool(CompactionStep step, int64_t done, int64_t total)>;

// The whole run after the user agreed, with the database file held throughout: the walk and the
// companion rule are checked; every record whose ActiveFlag is not 0 is copied to the temporary
// file from its first byte, which is then cut at its end (so a longer leftover loses its tail)
// and flushed; an old ".cpt" is removed with removeFile; the temporary file then replaces the
// database file, and the former database file takes the name ".cpt". A missing database file is
// made empty first, and the run then ends with an empty database file and an empty ".cpt". The
// run stops at the first failure and says which; a temporary file this run wrote is removed
// again (every record in it is still in the database file), except after DatabaseLeftAside,
// when it is the only database file with the kept records under a name. MaxFileID is not
// touched. A run that progress stops (Cancelled) leaves the database file and the ".cpt" as they
// were and no temporary file.
CompactionResult RunCompaction(const RemoveFileProcedure& removeFile,
                               const CompactionProgress& progress = nullptr);

enum class CompactionRecoveryOutcome {
  NothingToDo,          // no ".tmp", the database file holds records, or a compaction is at work
  TemporaryPutInPlace,  // the finished ".tmp" is now the database file
  TemporaryIncomplete,  // the database file is missing or empty and ".tmp" is not whole; it stays
  ReplaceFailed,        // the finished ".tmp" could not take the database file's place (see io)
};
struct CompactionRecovery {
  CompactionRecoveryOutcome outcome = CompactionRecoveryOutcome::NothingToDo;
  IoError io = IoError::None;
};

// The start-up recovery above; run before the first LoadList creates an empty database file.
CompactionRecovery RecoverInterruptedCompaction();
// The same for another finished file that was to take the database file's place in one step
// (Repair Database's): tempName instead of the ".tmp".
CompactionRecovery RecoverInterruptedReplacement(const std::string& tempName);
