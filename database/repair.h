// Repair Database's engine: a new database file of every record that the finding of records
// (record_finding.h) keeps, before the damage and after it, which then takes the database file's
// place in one step; the damaged file kept whole beside it, and the bytes of no record found in a
// salvage file. Portable: it shows no messages.
//
// Invariants:
//  1. The damaged database file itself is never written.
//  2. Before anything else is written, the damaged file's bytes are copied to the kept file
//     (KeptDamagedName) and flushed; the kept file is never removed once the new database has
//     taken the database file's name.
//  3. The new database (database file name + ".repairing" while it is written) takes the database
//     file's name only once it holds every record found, has been cut at its end and flushed, and
//     in one step (ReplaceHeldDiskFile, as compaction replaces it): at every moment, a crash
//     included, the name holds the damaged file or the whole new one.
//  4. The database file is held, with no other handle let in, from the first read until the
//     replacement, so that no other running copy can use it meanwhile.
//  5. A record found is copied unchanged, all 500 header bytes and its content, except a record
//     cut short by the end of the file: it keeps the bytes it has, its FileSize says so, and its
//     seal (which vouches for the whole content) is cleared, so that it reads as not sealed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/record_finding.h"
#include "database/record_seal.h"
#include "platform/file.h"

// Why a record kept by the repair is named as damaged in its report.
enum class RecordDamage {
  CutShort,        // its content ran past the end of the file; the bytes it had are kept
  Unconfirmed,     // no record follows where it ends, so its FileSize could not be confirmed
  FieldsDamaged,   // its header fields do not make sense (or no longer match its seal)
  ContentChanged,  // its content no longer matches its seal
  ActiveFlag,      // its ActiveFlag is neither 0 nor 1 (kept as it is)
};

struct DamagedRecord {
  FileHeader header;      // as the new database holds it
  int64_t formerAt = -1;  // where its header was in the damaged file
  int64_t newAt = -1;     // where its header is in the new database
  RecordDamage damage = RecordDamage::CutShort;
  int64_t missingBytes = 0;  // CutShort: the content bytes the file did not have
};

// Which damage a report names for a record found whose seal state (judged against its content
// as it reads) is state: the first of cut short, unconfirmed, fields damaged, content changed,
// active flag that applies; false for none.
bool DamageOf(const FoundRecord& found, SealState state, RecordDamage* damage);

// What is wrong with a kept record, for a report: "cut short, 1,234 bytes missing".
std::string RecordDamageText(const DamagedRecord& record);

enum class RepairOutcome {
  Repaired,            // the new database file is in place (io: None once it is on the disk)
  NotDamaged,          // the header walk reaches the end of the file: nothing was written
  DatabaseUnreadable,  // the database file could not be opened (SharingViolation: held) or read
  KeptCopyFailed,      // the damaged file could not be copied to the kept name
  SalvageFailed,       // the salvage file could not be written
  TemporaryFailed,     // the new database could not be written, cut or flushed
  ReplaceFailed,       // the new database could not take the database file's place
  Cancelled,           // progress asked to stop
};

struct RepairResult {
  RepairOutcome outcome = RepairOutcome::Repaired;
  IoError io = IoError::None;
  int64_t kept = 0;                    // records in the new database
  std::vector<DamagedRecord> damaged;  // kept records named as damaged, in file order
  int64_t salvageBytes = 0;            // bytes of no record found, written to salvageName
  int64_t firstDamageAt = -1;          // where the first of them was
  std::string keptName;                // Repaired: the damaged file, kept whole
  std::string salvageName;             // Repaired with salvageBytes > 0: the salvage file

  // Every outcome but Repaired leaves the database file as it was and no file of the run behind.
  bool DatabaseUnchanged() const { return outcome != RepairOutcome::Repaired; }
};

// The names the repair keeps in the data folder for a repair at `when`: the damaged file
// ("_torveldata.damaged-2027-01-04-1530.bin") and the salvage file (".salvage-" the same way).
// attempt 1 is the plain name; 2, 3, ... add "-2", "-3", ... for a name already taken.
std::string KeptDamagedName(const CalendarTime& when, int attempt);
std::string SalvageFileName(const CalendarTime& when, int attempt);
// The repaired database while it is written.
std::string RepairTempName();

enum class RepairStep { Copying, Writing };
// Told at every record and chunk; returning true stops the run there.
using RepairProgress = std::function<bool(RepairStep step, int64_t done, int64_t total)>;

// The whole run, at local time `when`: the walk checked (NotDamaged when it reaches the end), the
// damaged file copied to the kept name, the records found written to the new database and the
// bytes of no record to the salvage file, then the replacement. A run that fails or is stopped
// removes every file it made and leaves the database file as it was.
RepairResult RunRepair(const CalendarTime& when, const RepairProgress& progress = nullptr);

// Start-up recovery, as compaction's (RecoverInterruptedCompaction): when the database file is
// missing or empty and a finished ".repairing" is there (a crash between the two renames of the
// replacement), it takes the database file's place.
CompactionRecovery RecoverInterruptedRepair();

// Puts description (cut to the field) over the Description of each record of the database file
// at newAt whose header is still the one given (the repair's report, offered afterwards; the seal
// leaves Description out), and flushes once. Returns how many were marked, or the cause of the
// first failure.
IoError MarkRecordsDamaged(const std::vector<DamagedRecord>& records,
                           const std::function<std::string(const DamagedRecord&)>& description,
                           int64_t* marked);
