// libFuzzer target: arbitrary bytes as a database file, walked, listed, reported, read back,
// marked, rewritten and compacted by the database core, checking its promises after every step:
//  - nothing crashes and the walk never moves backwards or visits more headers than fit;
//  - content comes back exactly FileSize bytes long: the file's bytes, then zeros past its end;
//  - the reports list every header of the walk, in order, and their counts and byte totals agree
//    with it (for a sound file the database size is the file's length);
//  - reading and reporting never change the file;
//  - marking changes only the record's 4-byte ActiveFlag, a header rewrite only its 500 bytes;
//  - compaction of a sound file (its walk ends exactly at its length) keeps exactly the records
//    whose ActiveFlag is not 0, in order, byte for byte, with the old file in ".cpt"; with a
//    write or flush failing from any one on, or the disk full at chosen bytes, it does that or
//    leaves the file byte-identical; no run leaves a temporary file;
//  - compaction of a damaged file is refused and leaves it byte-identical;
//  - Verify Database judges every header of the walk once and changes nothing; sealing a sound
//    file changes only the Reserved bytes of the records that were not sealed, which then verify
//    intact, and is refused on a damaged file, which it leaves byte-identical;
//  - the list shows the records found past the damage after those of the walk; Repair Database
//    leaves a sound file as it is, and turns a damaged one into a sound one, with every byte of
//    it in the new file or the salvage file and the damaged file kept byte for byte.
// It runs on the in-memory disk of platform/memory, so a run makes no system calls; the engine's
// sources are built into it with coverage, so the fuzzer sees their branches.
//
// The test suite runs it briefly over tests/fuzz/corpus. For a longer run, after
// scripts/build.sh native, from the repository's folder:
//   mkdir -p /tmp/qb-corpus && build/native/database_fuzz -max_len=8192 -runs=10000000 \
//       -artifact_prefix=/tmp/qb-corpus/ /tmp/qb-corpus tests/fuzz/corpus
// New inputs and findings go to the first folder, so the committed corpus stays as it is;
// -max_total_time=SECONDS bounds the run by time instead of by count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/record_finding.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/repair.h"
#include "database/reports.h"
#include "database/seal_mending.h"
#include "database/verification.h"
#include "platform/memory/memory_disk.h"
#include "platform/test_hooks.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
// Content checks and file writes are done for records up to this size; larger ones are counted.
constexpr int64_t kCheckedContent = 1 << 16;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The data folder on the in-memory disk (whose paths are plain names) and the restore target.
constexpr char kFolder[] = "data/";
constexpr char kRestored[] = "restored";

void WriteFile(const std::string& path, const std::string& bytes) { PutMemoryFile(path, bytes); }

std::string ReadFile(const std::string& path) {
  const std::string* bytes = MemoryFileBytes(path);
  Require(bytes != nullptr, "the file is there");
  return *bytes;
}

struct Seen {
  int64_t offset;
  FileHeader header;
};

// The walk, with its own checks of the position and of the bytes each header reads as.
std::vector<Seen> Walk(const std::string& file) {
  const int64_t length = int64_t(file.size());
  std::vector<Seen> seen;
  Database db;
  Require(OpenDatabase(db), "the database opens");
  Require(db.length == length, "the length is measured right");
  int64_t last = -1;
  Require(ScanRecords(db,
                      [&](const RecordCursor& record) {
                        Require(record.headerAt > last, "each header lies after the one before");
                        Require(record.headerAt < length, "headers start inside the file");
                        Require(db.position == record.headerAt + kHeader,
                                "the position follows the header");
                        Require(record.ContentAt() == record.headerAt + kHeader,
                                "the content follows the header");
                        Require(record.End() >= record.ContentAt(),
                                "a record never ends before its header does");
                        last = record.headerAt;
                        seen.push_back({record.headerAt, record.header});
                        return Visit::Continue;
                      }) == IoError::None,
          "the walk reads");
  Require(db.position >= last, "the walk ends at or after its last header");
  CloseDatabase(db);
  Require(int64_t(seen.size()) <= length / kHeader + 1, "no more headers than fit");
  for (const Seen& record : seen) {
    std::string expected = file.substr(size_t(record.offset), size_t(kHeader));
    expected.resize(size_t(kHeader), '\0');
    Require(std::memcmp(record.header.bytes.data(), expected.data(), size_t(kHeader)) == 0,
            "a header reads as the file's bytes, zero past the end");
  }
  return seen;
}

// The bytes a record's content must read as: the file's bytes up to its end, then zeros.
void CheckContent(const std::string& file, const Seen& record) {
  const int64_t size = std::max<int32_t>(record.header.FileSize(), 0);
  const int64_t start = record.offset + kHeader;
  int64_t at = 0;
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  const IoError matched =
      GetFileContent(record.header.FileID(), [&](const uint8_t* data, size_t n) {
        Require(n > 0 && n <= kContentChunkSize, "chunks are bounded");
        const int64_t inFile =
            std::clamp<int64_t>(int64_t(file.size()) - (start + at), 0, int64_t(n));
        if (inFile > 0) {
          Require(std::memcmp(data, file.data() + start + at, size_t(inFile)) == 0,
                  "content equals the file's bytes");
        }
        // Zeros past the end; beyond kCheckedContent only the ends of each chunk, to keep huge
        // sizes quick.
        const size_t zeroPart = n - size_t(inFile);
        const uint8_t* zeroStart = data + inFile;
        if (at + int64_t(n) <= kCheckedContent || zeroPart <= 128) {
          Require(std::memcmp(zeroStart, zeros.data(), zeroPart) == 0, "zeros past the end");
        } else {
          Require(std::memcmp(zeroStart, zeros.data(), 64) == 0 &&
                      std::memcmp(zeroStart + zeroPart - 64, zeros.data(), 64) == 0,
                  "zeros past the end");
        }
        at += int64_t(n);
        return IoError::None;
      });
  Require(matched == IoError::None, "a seen ID is found and read whole");
  Require(at == size, "content is exactly FileSize bytes");
  Database db;
  RecordCursor found;
  Require(OpenDatabase(db) && FindRecord(db, record.header.FileID(), found) == IoError::None,
          "a seen ID is found");
  CloseDatabase(db);
  Require(found.headerAt == record.offset && found.header.bytes == record.header.bytes,
          "the found header is the first with its ID");
}

void CheckWrittenContent(const std::string& file, const Seen& record) {
  const int64_t size = std::max<int32_t>(record.header.FileSize(), 0);
  if (size > kCheckedContent) return;
  const IoError result = WriteContentToFile(record.header.FileID(), kRestored);
  // A sealed record that no longer matches its seal is refused, fully written or not at all.
  if (result == IoError::StoredCopyChanged &&
      HeaderSealState(record.header) != SealState::NotSealed) {
    return;
  }
  Require(result == IoError::None, "content writes");
  const std::string written = ReadFile(kRestored);
  Require(int64_t(written.size()) == size, "the written file is FileSize bytes");
  const int64_t start = record.offset + kHeader;
  const size_t inFile = size_t(std::clamp<int64_t>(int64_t(file.size()) - start, 0, size));
  const std::string expected = (inFile > 0 ? file.substr(size_t(start), inFile) : std::string()) +
                               std::string(size_t(size) - inFile, '\0');
  Require(written == expected, "the written file equals the content");
}

// After writing a header over the record at offset: only [offset, offset + 500) may differ, and
// it must hold exactly `header`; a header cut short by the end is now whole.
void CheckOnlyHeaderChanged(const std::string& before, int64_t offset, const FileHeader& header) {
  const std::string after = ReadFile(DatabaseFileName());
  const int64_t end = offset + kHeader;
  Require(int64_t(after.size()) == std::max<int64_t>(int64_t(before.size()), end),
          "a rewrite changes the length only to complete a cut-short header");
  Require(after.compare(0, size_t(offset), before, 0, size_t(offset)) == 0,
          "bytes before the header are unchanged");
  Require(std::memcmp(after.data() + offset, header.bytes.data(), size_t(kHeader)) == 0,
          "the header holds what was written");
  if (end < int64_t(before.size())) {
    Require(after.compare(size_t(end), std::string::npos, before, size_t(end)) == 0,
            "bytes after the header are unchanged");
  }
}

void CheckMark(const std::string& file, const Seen& record, bool active) {
  WriteFile(DatabaseFileName(), file);
  FileHeader expected = record.header;
  expected.SetActiveFlag(active ? 1 : 0);
  const IoError result =
      active ? MarkRecordActive(record.header.FileID()) : MarkRecordDeleted(record.header.FileID());
  Require(result == IoError::None, "a seen record can be marked");
  // The header read equals the file's bytes (see Walk), so only the flag's 4 bytes can differ.
  CheckOnlyHeaderChanged(file, record.offset, expected);
}

void CheckDescriptionRewrite(const std::string& file, const Seen& record, const uint8_t* data,
                             size_t size) {
  WriteFile(DatabaseFileName(), file);
  Database db;
  Require(OpenDatabase(db), "the database opens");
  RecordCursor found;
  Require(FindRecord(db, record.header.FileID(), found) == IoError::None, "a seen ID is found");
  Require(found.headerAt == record.offset, "FindRecord stops at the first header with the ID");
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 120));
  found.header.SetDescription(text);
  Require(RewriteHeader(db, found) == IoError::None, "the header can be rewritten");
  CloseDatabase(db);
  CheckOnlyHeaderChanged(file, record.offset, found.header);
}

// Reads a report's text from the front: literal parts, and numbers as the reports write them.
struct TextReader {
  const std::string& text;
  size_t at = 0;

  bool Take(const std::string& part) {
    if (text.compare(at, part.size(), part) != 0) return false;
    at += part.size();
    return true;
  }

  // Decimal digits with a comma between groups of three from the right, no leading zeros, and a
  // leading "-" when negative.
  bool Number(int64_t& value) {
    const bool negative = Take("-");
    const size_t start = at;
    int64_t magnitude = 0;
    size_t group = 0;  // digits since the last comma
    bool firstGroup = true;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (c == ',') {
        if (group == 0 || group > 3 || (!firstGroup && group != 3)) return false;
        firstGroup = false;
        group = 0;
      } else if (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + (c - '0');
        ++group;
      } else {
        break;
      }
    }
    if (group == 0 || group > 3 || (!firstGroup && group != 3)) return false;
    if (text[start] == '0' && at - start > 1) return false;
    value = negative ? -magnitude : magnitude;
    return !(negative && magnitude == 0);
  }

  bool AtEnd() const { return at == text.size(); }
};

// Whether the walk ends exactly at the file's length: no header has a negative FileSize (which
// ends the walk wherever it is) and the last record, header and content, ends where the file does.
// Only such a file is sound enough to append to or compact.
bool WalkEndsAtLength(const std::string& file, const std::vector<Seen>& seen) {
  for (const Seen& record : seen) {
    if (record.header.FileSize() < 0) return false;
  }
  const int64_t end =
      seen.empty() ? 0 : seen.back().offset + kHeader + seen.back().header.FileSize();
  return end == int64_t(file.size());
}

void CheckSummary(const std::string& file, const std::vector<Seen>& seen) {
  const std::string text = DatabaseSummaryText();
  if (seen.empty()) {
    Require(text == kNoFilesText, "the summary of no headers says there are no files");
    return;
  }
  // Active files and bytes, deleted files and bytes, files and bytes of damaged flags, headers
  // and bytes.
  int64_t expected[8] = {};
  for (const Seen& record : seen) {
    const int32_t flag = record.header.ActiveFlag();
    const int kind = flag == 1 ? 0 : flag == 0 ? 2 : 4;
    expected[kind] += 1;
    expected[kind + 1] += record.header.FileSize();
    expected[6] += 1;
    expected[7] += kHeader;
  }
  const bool damagedLine = expected[4] > 0;
  int64_t got[9] = {};
  TextReader reader{text};
  bool parsed = true;
  const char* labels[4] = {
      "Active Files:  ", "Deleted Files: ", "Damaged Flags: ", "Headers:       "};
  for (int line = 0; line < 4; ++line) {
    if (line == 2 && !damagedLine) continue;
    parsed = parsed && reader.Take(std::string(line == 0 ? "" : "\r\n") + labels[line] + "\t") &&
             reader.Number(got[2 * line]) && reader.Take("\t") &&
             reader.Number(got[2 * line + 1]) && reader.Take(" bytes");
  }
  parsed = parsed && reader.Take("\r\n\r\nDatabase Size: ") && reader.Number(got[8]) &&
           reader.Take(" bytes") && reader.AtEnd();
  Require(parsed, "the summary has its five lines, and one more only for damaged flags");
  Require(std::equal(expected, expected + 8, got), "the summary's counts agree with the walk");
  Require(got[8] == expected[1] + expected[3] + expected[5] + expected[7],
          "the database size is the sum");
  if (WalkEndsAtLength(file, seen)) {
    Require(got[8] == int64_t(file.size()), "a sound file's database size is its length");
  }
}

// "Active" for every flag but 0, with a damaged flag's value; "Inactive" for 0.
std::string StateInListing(const FileHeader& header) {
  const int32_t flag = header.ActiveFlag();
  if (flag == 0) return "Inactive";
  return flag == 1 ? "Active" : "Active (flag " + std::to_string(flag) + ")";
}

void CheckHeaderReport(const std::vector<Seen>& seen) {
  const std::string text = HeaderSummaryText();
  if (seen.empty()) {
    Require(text == kNoFilesText, "the header report of no headers says there are no files");
    return;
  }
  TextReader reader{text};
  bool parsed = reader.Take("File Headers");
  for (const Seen& record : seen) {
    const FileHeader& header = record.header;
    const std::string path = header.OriginalPath();
    int64_t size = 0;
    parsed = parsed &&
             reader.Take("\r\n\r\n" + path.substr(path.find_last_of("\\:") + 1) + "\r\n") &&
             reader.Number(size) && size == header.FileSize() &&
             reader.Take(" bytes\r\n" + header.FileDate() + "\r\n" + header.StorageDate() + "\r\n" +
                         std::to_string(header.FileID()) + "\r\n" + StateInListing(header));
  }
  Require(parsed && reader.AtEnd(), "the header report lists every header of the walk, in order");
}

// The records whose ActiveFlag is not 0, in file order, byte for byte, and where each ends in
// that sequence.
struct Kept {
  std::string bytes;
  std::vector<int64_t> ends;
};
Kept KeptRecords(const std::string& file, const std::vector<Seen>& seen) {
  Kept kept;
  for (const Seen& record : seen) {
    if (record.header.ActiveFlag() != 0) {
      kept.bytes += file.substr(size_t(record.offset), size_t(kHeader + record.header.FileSize()));
      kept.ends.push_back(int64_t(kept.bytes.size()));
    }
  }
  return kept;
}

// What a compaction run meets: a disk with freeSpace bytes free, and write or flush number failAt
// failing with "disk full" (and every later one; none when 0).
struct DiskTrouble {
  int64_t freeSpace;
  int failAt = 0;
};

// One compaction of `file` on a disk without ".cpt" or ".tmp" (kept: its kept records when the
// file is sound). Returns the writes and flushes the run made.
int CheckCompaction(const std::string& file, const Kept* kept, DiskTrouble trouble) {
  WriteFile(DatabaseFileName(), file);
  (void)RemoveDiskFile(CompactionCopyName());  // may not be there
  (void)RemoveDiskFile(CompactionTempName());  // may not be there
  SetMemoryDiskFreeSpace(trouble.freeSpace);
  FailWriteNumber(trouble.failAt);
  const CompactionResult result =
      RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); });
  const int writes = WritesSeen();
  FailWriteNumber(0);
  const std::string database = ReadFile(DatabaseFileName());
  // Removing and renaming closed files never fails on this disk, so no run leaves a temporary file.
  Require(!IsExistingFile(CompactionTempName()), "no temporary file remains");
  if (result.outcome == CompactionOutcome::Compacted) {
    Require(kept != nullptr, "a damaged database is never compacted");
    Require(ReadFile(CompactionCopyName()) == file, "the old database file is kept in .cpt");
    Require(!kept || database == kept->bytes,
            "compaction keeps exactly the active records, in order, byte for byte");
  } else {
    Require(database == file, "a compaction that did not finish leaves the file byte-identical");
    const bool room =
        trouble.freeSpace >= int64_t(file.size()) + int64_t(kept ? kept->bytes.size() : 0);
    Require(!kept || trouble.failAt > 0 || !room, "a sound database is compacted when it can be");
  }
  return writes;
}

// Compaction on a disk with room for it. For a sound file, then with each write and flush failing
// in turn, and with the disk full during the copy to ".cpt", inside each kept header and at the
// last byte of each kept record. (A damaged file is run once: its records may claim far more than
// the file holds, and copying that until the disk is full would make every run slow.)
void CheckCompactions(const std::string& file, const std::vector<Seen>& seen) {
  const int64_t length = int64_t(file.size());
  const int64_t room = 2 * length + kCheckedContent;
  if (!WalkEndsAtLength(file, seen)) {
    CheckCompaction(file, nullptr, {room});
    return;
  }
  const Kept kept = KeptRecords(file, seen);
  const int writes = CheckCompaction(file, &kept, {room});
  for (int failAt = 1; failAt <= writes; ++failAt) CheckCompaction(file, &kept, {room, failAt});
  if (length > 0) CheckCompaction(file, &kept, {length - 1});
  int64_t start = 0;
  for (const int64_t end : kept.ends) {
    CheckCompaction(file, &kept, {length + start + 1});
    CheckCompaction(file, &kept, {length + end - 1});
    start = end;
  }
}

}  // namespace

void CheckVerifyAndSeal(const std::string& file, const std::vector<Seen>& seen) {
  WriteFile(DatabaseFileName(), file);
  const VerifyReport report = VerifyDatabase();
  Require(ReadFile(DatabaseFileName()) == file, "verifying never changes the database file");
  Require(report.outcome == VerifyOutcome::Verified, "a file on the memory disk verifies");
  int64_t headers = 0;
  for (const Seen& record : seen) headers += record.header.FileSize() != kPendingFileSize;
  const int64_t judged =
      report.intact + report.notSealed + report.laterLayout + int64_t(report.mismatches.size());
  Require(report.records == judged, "every record verified is counted once");
  Require(report.records <= headers && report.records + 1 >= headers,
          "every header of the walk up to a pending mark is verified");

  const SealingResult sealed = SealUnsealedRecords();
  const std::string after = ReadFile(DatabaseFileName());
  if (!WalkEndsAtLength(file, seen)) {
    Require(sealed.outcome == SealingOutcome::DatabaseDamaged && after == file,
            "a damaged file is not sealed");
    return;
  }
  Require(sealed.outcome == SealingOutcome::Done, "a sound file is sealed");
  Require(sealed.sealed == report.notSealed, "every record not sealed is sealed");
  Require(after.size() == file.size(), "sealing keeps the length");
  size_t next = 0;
  for (size_t at : [&] {
         std::vector<size_t> changed;
         for (size_t i = 0; i < file.size(); ++i) {
           if (file[i] != after[i]) changed.push_back(i);
         }
         return changed;
       }()) {
    while (next + 1 < seen.size() && seen[next + 1].offset <= int64_t(at)) ++next;
    const int64_t inHeader = int64_t(at) - seen[next].offset;
    Require(inHeader >= header_layout::kReserved.offset && inHeader < kHeader &&
                HeaderSealState(seen[next].header) == SealState::NotSealed,
            "sealing changes only the Reserved bytes of records not sealed");
  }
  const VerifyReport again = VerifyDatabase();
  Require(again.notSealed == 0 && again.intact == report.intact + report.notSealed,
          "the records sealed verify intact");
}

// The records the finding of records finds past the damage that the walk did not read (none for
// a walk that reaches the file's end); each is a trusted header that lies inside the file, after
// the one before.
std::vector<Seen> FoundPastTheWalk(const std::string& file, const std::vector<Seen>& seen) {
  const int64_t length = int64_t(file.size());
  int64_t walkedTo = 0;
  for (const Seen& record : seen) {
    walkedTo = record.offset + kHeader + std::max<int32_t>(record.header.FileSize(), 0);
  }
  const bool whole =
      seen.empty() ? length == 0 : walkedTo == length && seen.back().header.FileSize() >= 0;
  std::vector<Seen> found;
  if (whole) return found;
  Database db;
  Require(OpenDatabase(db), "the database opens");
  int64_t last = -1;
  FindingVisits visits;
  visits.record = [&](const FoundRecord& record) {
    Require(record.record.headerAt > last, "each record found lies after the one before");
    Require(record.record.headerAt + kHeader <= length, "a record found has its whole header");
    Require(record.present >= 0 && record.record.ContentAt() + record.present <= length,
            "a record found keeps only bytes of the file");
    Require(!record.pastDamage || SealVouchesFor(record.record.header) ||
                PlausibleHeader(record.record.header),
            "past the damage only trusted headers are found");
    last = record.record.headerAt;
    const bool walked = std::any_of(seen.begin(), seen.end(), [&](const Seen& other) {
      return other.offset == record.record.headerAt;
    });
    if (record.pastDamage && !walked)
      found.push_back({record.record.headerAt, record.record.header});
    return Visit::Continue;
  };
  FindingSummary summary;
  Require(FindRecords(db, visits, &summary) == IoError::None, "finding records reads the file");
  CloseDatabase(db);
  return found;
}

// Repair Database: on a sound file it writes nothing; on a damaged one the new database is sound,
// every byte of the old one is in it or in the salvage file, the kept file equals the old one,
// and every record found past the damage is in the new one, header and content.
void CheckRepair(const std::string& file, const std::vector<Seen>& pastDamage) {
  const CalendarTime when{2027, 1, 4, 15, 30, 0};
  WriteFile(DatabaseFileName(), file);  // as it was before the steps that write it
  const RepairResult result = RunRepair(when);
  if (result.outcome == RepairOutcome::NotDamaged) {
    Require(ReadFile(DatabaseFileName()) == file, "a repair of a sound file changes nothing");
    return;
  }
  if (result.outcome != RepairOutcome::Repaired) {
    // The disk is sized for the file and its companions, not always for a repair's three files.
    Require(result.io == IoError::DiskFull && ReadFile(DatabaseFileName()) == file,
            "a repair that fails leaves the database file as it was");
    return;
  }
  const std::string repaired = ReadFile(DatabaseFileName());
  const std::string salvage = result.salvageName.empty() ? "" : ReadFile(result.salvageName);
  Require(ReadFile(result.keptName) == file, "the damaged file is kept byte for byte");
  Require(repaired.size() + salvage.size() == file.size(), "no byte is lost by repairing");
  Require(Walk(repaired).size() == size_t(result.kept), "the repaired file is walked whole");
  for (const Seen& record : pastDamage) {
    const std::string header(reinterpret_cast<const char*>(record.header.bytes.data()),
                             size_t(kHeader));
    const bool cutShort = record.offset + kHeader + record.header.FileSize() > int64_t(file.size());
    Require(cutShort || repaired.find(header) != std::string::npos,
            "a whole record found past the damage is in the repaired file");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Room for the file, its ".cpt" copy, a compacted file, a restored record and a little more:
  // a sound file always fits, while a FileSize past the end fills the disk quickly.
  ResetMemoryDisk(4 * int64_t(size) + 2 * kCheckedContent);
  SetDataFolder(kFolder);
  const std::string file(reinterpret_cast<const char*>(data), size);
  WriteFile(DatabaseFileName(), file);

  const std::vector<Seen> seen = Walk(file);
  const std::vector<Seen> pastDamage = FoundPastTheWalk(file, seen);
  for (int32_t view : {0, 1}) {
    std::vector<decltype(FileHeader::bytes)> rows;
    Require(LoadList({[] {}, [&](const FileHeader& header) { rows.push_back(header.bytes); }},
                     view) == IoError::None,
            "the list loads");
    std::vector<decltype(FileHeader::bytes)> expected;
    for (const std::vector<Seen>* part : {&seen, &pastDamage}) {
      for (const Seen& record : *part) {
        const bool active = record.header.ActiveFlag() == 1;
        if (active == (view == 0)) expected.push_back(record.header.bytes);
      }
    }
    Require(rows == expected,
            "the normal view lists flag 1, the deleted view every other flag, in file order, the "
            "records found past the damage after those the walk reaches");
  }

  // The first record of each of the first few IDs.
  std::vector<const Seen*> firsts;
  for (const Seen& record : seen) {
    if (firsts.size() == 4) break;
    const bool known = std::any_of(firsts.begin(), firsts.end(), [&](const Seen* first) {
      return first->header.FileID() == record.header.FileID();
    });
    if (!known) firsts.push_back(&record);
  }
  for (const Seen* record : firsts) {
    CheckContent(file, *record);
    CheckWrittenContent(file, *record);
  }
  CheckSummary(file, seen);
  CheckHeaderReport(seen);
  Require(ReadFile(DatabaseFileName()) == file, "reading never changes the database file");

  if (!firsts.empty()) {
    const Seen& target = *firsts[size % firsts.size()];
    CheckMark(file, target, false);
    CheckMark(file, target, true);
    CheckDescriptionRewrite(file, target, data, size);
  }
  CheckCompactions(file, seen);
  CheckVerifyAndSeal(file, seen);
  CheckRepair(file, pastDamage);
  return 0;
}
