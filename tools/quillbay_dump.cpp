// quillbay_dump: prints every header of a database file, walked with the record engine's own
// scan, says where a damaged file stops making sense and what Quillbay does with it (cut off the
// mark of a store command that never finished, or keep every byte and refuse to store into it and
// to compact it), which records have a damaged ActiveFlag, each record's seal (the SHA-256 of its
// content, the check of its fixed fields, and whether both still match), and for a damaged file
// what Repair Database keeps of it and puts into its salvage file. It only reads.
//
// Usage: quillbay_dump <database file>
// Exit status: 0 when every record is whole and plausible, 1 when damage was found, 2 when the
// file could not be read.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "database/file_header.h"
#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_finding.h"
#include "database/record_scan.h"
#include "database/record_seal.h"
#include "database/repair.h"
#include "database/verification.h"

namespace {

// Looks only at the field's own width bytes. A zero in the field after it does not count, so a
// text that fills its field completely is reported even when a reader would stop one byte later.
bool FieldHasTerminator(const FileHeader& header, header_layout::Field field) {
  for (int i = 0; i < field.width; ++i) {
    if (header.bytes[size_t(field.offset + i)] == 0) return true;
  }
  return false;
}

// Pairs a field's position in the header with the name the problem line prints for it.
struct TextField {
  const char* name;
  header_layout::Field field;
};
// ProblemsOf checks these fields for a terminator in this order; a text field missing from the
// table would go unchecked.
constexpr TextField kTextFields[] = {
    {"OriginalPath", header_layout::kOriginalPath}, {"FileExt", header_layout::kFileExt},
    {"FileDate", header_layout::kFileDate},         {"StorageDate", header_layout::kStorageDate},
    {"Description", header_layout::kDescription},
};

// Everything wrong with the record the scan just read, one line each; the scan decides where to
// go next, these lines say why.
std::vector<std::string> ProblemsOf(const Database& db, const RecordCursor& record,
                                    const std::map<int32_t, int64_t>& firstOffsetOfId) {
  std::vector<std::string> problems;
  char line[256];
  const FileHeader& header = record.header;
  const int64_t start = record.headerAt;
  // With a file of 1200 bytes and a header at 1000, the header would end at 1500, so the line
  // reports only 200 of 500 bytes. The checks below still run on the partly zero header.
  if (start + header_layout::kHeaderSize > db.length) {
    std::snprintf(line, sizeof line,
                  "header cut short: only %" PRId64
                  " of 500 bytes before the end of the file; "
                  "the missing bytes read as zero",
                  db.length - start);
    problems.push_back(line);
  }
  const int32_t size = header.FileSize();
  // The mark is built for this offset, so a header with the bytes of a mark made for another place
  // need not match.
  const FileHeader mark = PendingMarkAt(start);
  // Clipped to the end of the file, so that a mark which was itself cut short is compared over the
  // bytes that exist and not over the zeros read in their place.
  const int64_t present = std::min<int64_t>(db.length - start, header_layout::kHeaderSize);
  // The lower bound keeps a short tail from passing as a mark on too few bytes. The mark is tested
  // before FileSize because its size field describes no stored content; the chain gives at most
  // one of these three explanations.
  if (present >= int64_t(kPendingMarkKnownBytes) &&
      std::equal(header.bytes.begin(), header.bytes.begin() + present, mark.bytes.begin())) {
    problems.push_back("the pending mark of a store command that never finished");
  } else if (size < 0) {
    std::snprintf(line, sizeof line,
                  "FileSize %" PRId32 " is negative: the scan ends after this header", size);
    problems.push_back(line);
  } else if (record.End() > db.length && start + header_layout::kHeaderSize <= db.length) {
    // Reached only with a whole header, since a cut header has its own line above. A record whose
    // End() is 1600 in a file of 1500 bytes reports 100 missing content bytes.
    std::snprintf(line, sizeof line,
                  "FileSize %s points past the end of the file: %s content bytes are missing "
                  "(they read as zero) and the scan ends here",
                  GroupedNumber(size).c_str(), GroupedNumber(record.End() - db.length).c_str());
    problems.push_back(line);
  }
  const int32_t flag = header.ActiveFlag();
  // Tested apart from the size chain: a record can have a bad flag as well as a bad size, and then
  // gets a line for both.
  if (IsDamagedActiveFlag(flag)) {
    std::snprintf(line, sizeof line,
                  "ActiveFlag %" PRId32
                  " is neither 0 nor 1: damage; the record is shown among the deleted files, "
                  "where UnDelete makes it active again (writes 1)",
                  flag);
    problems.push_back(line);
  }
  const auto first = firstOffsetOfId.find(header.FileID());
  // The caller has already entered this record in the map, so finding the ID is not enough: the
  // offset must differ too. If ID 5 stands at offsets 0 and 3000, the first record finds itself
  // and passes, and the second one names offset 0.
  if (first != firstOffsetOfId.end() && first->second != start) {
    std::snprintf(line, sizeof line,
                  "File ID %" PRId32
                  " was already used by the record at offset %s: every "
                  "operation by this ID acts on that one",
                  header.FileID(), GroupedNumber(first->second).c_str());
    problems.push_back(line);
  }
  for (const TextField& text : kTextFields) {
    // One line for each unterminated field, so a single record can add several.
    if (!FieldHasTerminator(header, text.field)) {
      std::snprintf(line, sizeof line, "%s has no terminating NUL inside its %d bytes", text.name,
                    text.field.width);
      problems.push_back(line);
    }
  }
  return problems;
}

// Control bytes of a damaged field are shown as \xNN so they cannot garble the terminal.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fall below 0x20.
    // As unsigned values they pass unchanged, so accented or multibyte text stays readable while
    // byte 0x07 becomes \x07.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

// Prints the fields as they were read, plausible or not. The number is the record's place in the
// scan, counted from 1 by main, and not its File ID. Text goes through Printable because a damaged
// header can hold control bytes.
void PrintHeader(int64_t number, const RecordCursor& record) {
  const FileHeader& header = record.header;
  // The third state covers every value other than 0 and 1, the same values ProblemsOf explains in
  // its own line.
  const char* state = header.ActiveFlag() == 1   ? "active"
                      : header.ActiveFlag() == 0 ? "deleted"
                                                 : "damaged";
  std::printf("record %" PRId64 " at offset %s\n", number, GroupedNumber(record.headerAt).c_str());
  std::printf("  OriginalPath  %s\n", Printable(header.OriginalPath()).c_str());
  std::printf("  FileExt       %s\n", Printable(header.FileExt()).c_str());
  std::printf("  FileSize      %s\n", GroupedNumber(header.FileSize()).c_str());
  std::printf("  FileDate      %s\n", Printable(header.FileDate()).c_str());
  std::printf("  StorageDate   %s\n", Printable(header.StorageDate()).c_str());
  std::printf("  FileID        %" PRId32 "\n", header.FileID());
  std::printf("  ActiveFlag    %" PRId32 " (%s)\n", header.ActiveFlag(), state);
  std::printf("  Description   %s\n", Printable(header.Description()).c_str());
}

// The seal line; returns whether the seal does not hold (content or fields changed).
bool PrintSeal(Database& db, const RecordCursor& record) {
  const Seal seal = ReadSeal(record.header);
  SealState state = SealState::NotSealed;
  const IoError read = CheckRecordSeal(db, record, &state);
  // A record without a seal has nothing to compare, so it returns false and does not count as a
  // problem.
  if (!seal.tagged) {
    std::printf("  Seal          not sealed\n");
    return false;
  }
  // When the content could not be read, the error text takes the place of the state, which then
  // says nothing about the record.
  std::printf("  Seal          %s check %08X (%s)\n", Sha256Hex(seal.hash).c_str(), seal.check,
              read == IoError::None ? SealStateText(state) : IoErrorText(read));
  // Only a completed check that found a difference counts as a mismatch; a failed read proves no
  // change.
  return read == IoError::None &&
         (state == SealState::ContentChanged || state == SealState::FieldsChanged);
}

// What Repair Database makes of a file that stops making sense: the records it keeps (those
// found past the damage and those it names as damaged, one line each), and the ranges of bytes
// that belong to no record, which go to its salvage file.
IoError RepairPreview(Database& db, std::string* text) {
  // The heading carries totals that are known only after the walk, yet it is printed first. The
  // callbacks therefore count and collect their lines, and the text is put together at the end.
  int64_t kept = 0, pastDamage = 0, damaged = 0;
  std::vector<std::string> lines;
  // One buffer serves both callbacks and the heading; each text is copied into a string before the
  // next one overwrites it.
  char line[512];
  FindingVisits visits;
  IoError failure = IoError::None;
  visits.record = [&](const FoundRecord& found) {
    ++kept;
    SealState state = SealState::NotSealed;
    if (IoError error = CheckRecordSeal(db, found.record, &state); error != IoError::None) {
      // Kept outside the callback, which can only answer with a Visit: Stop ends the walk but does
      // not carry the reason.
      failure = error;
      return Visit::Stop;
    }
    const FileHeader& header = found.record.header;
    DamagedRecord record{header, found.record.headerAt, -1, RecordDamage::CutShort,
                         found.MissingBytes()};
    // DamageOf receives the address of the damage kind, so the CutShort above is only a starting
    // value. RecordDamageText below describes the record from what stands there afterwards.
    const bool isDamaged = DamageOf(found, state, &record.damage);
    // An intact record before the damage is counted in kept but gets no line of its own.
    if (!isDamaged && !found.pastDamage) return Visit::Continue;
    // The two counts overlap: a damaged record found past the damage adds to both, so they need
    // not sum to the records listed.
    pastDamage += found.pastDamage ? 1 : 0;
    damaged += isDamaged ? 1 : 0;
    // The separators depend on both conditions. A record that is both reads ": found past the
    // damage; " and then its damage text; one that is only damaged reads ": " and the damage text.
    std::snprintf(line, sizeof line, "  record at offset %s, File ID %" PRId32 ", %s%s%s%s",
                  GroupedNumber(found.record.headerAt).c_str(), header.FileID(),
                  Printable(FileNameOfPath(header.OriginalPath())).c_str(),
                  found.pastDamage ? ": found past the damage" : "",
                  isDamaged ? (found.pastDamage ? "; " : ": ") : "",
                  isDamaged ? RecordDamageText(record).c_str() : "");
    lines.push_back(line);
    return Visit::Continue;
  };
  visits.unclaimed = [&](int64_t at, int64_t size) {
    // The end shown is the last byte of the range: 500 bytes from offset 1000 are bytes 1000 to
    // 1499.
    std::snprintf(line, sizeof line, "  bytes %s to %s (%s bytes) belong to no record found",
                  GroupedNumber(at).c_str(), GroupedNumber(at + size - 1).c_str(),
                  GroupedNumber(size).c_str());
    lines.push_back(line);
    return Visit::Continue;
  };
  FindingSummary summary;
  const IoError read = FindRecords(db, visits, &summary);
  // An error from the record callback came first and stopped the walk, so the walk's own result
  // must not replace it.
  if (failure == IoError::None) failure = read;
  std::snprintf(
      line, sizeof line,
      "\nRepair Database keeps %s record%s (%s found past the damage, %s named as damaged) and "
      "puts %s byte%s into its salvage file; the damaged file is kept whole beside the new one:\n",
      GroupedNumber(kept).c_str(), kept == 1 ? "" : "s", GroupedNumber(pastDamage).c_str(),
      GroupedNumber(damaged).c_str(), GroupedNumber(summary.unclaimedBytes).c_str(),
      summary.unclaimedBytes == 1 ? "" : "s");
  *text = line;
  for (const std::string& each : lines) *text += each + "\n";
  return failure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: quillbay_dump <database file>\n");
    return 2;
  }
  // The narrow arguments are ANSI text on Windows; the platform layer takes UTF-8 paths.
  const std::string path = PathFromAnsi(argv[1]);
  if (!IsExistingFile(path)) {
    std::fprintf(stderr, "%s: no such file\n", path.c_str());
    return 2;
  }
  Database db;
  if (!OpenDatabaseFile(db, path, OpenMode::MustExist)) {
    std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(),
                 IoErrorDescription(db.openError).c_str());
    return 2;
  }
  std::printf("%s: %s bytes\n", path.c_str(), GroupedNumber(db.length).c_str());

  int64_t records = 0;
  int64_t damaged = 0;
  int64_t endOfLastRecord = 0;
  std::map<int32_t, int64_t> firstOffsetOfId;
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    ++records;
    // emplace leaves an existing entry alone, so the map holds the first offset of each ID, which
    // ProblemsOf relies on to name the earlier record.
    firstOffsetOfId.emplace(record.header.FileID(), record.headerAt);
    PrintHeader(records, record);
    std::vector<std::string> problems = ProblemsOf(db, record, firstOffsetOfId);
    // PrintSeal writes its line at once, while the problems wait until the loop below, so a
    // record's "!" lines follow all of its fields.
    if (PrintSeal(db, record)) {
      problems.push_back(
          "the seal does not match: the record has changed since it was stored (Verify Database "
          "names it, and mends it from a backup copy that has the sealed hash)");
    }
    for (const std::string& problem : problems) std::printf("  ! %s\n", problem.c_str());
    // Counts records, not problems: one with three lines adds one.
    if (!problems.empty()) ++damaged;
    endOfLastRecord = record.End();
    return Visit::Continue;
  });
  // Taken before the second walk, which works on the same Database. It is where the scan ended,
  // and the messages below measure from it.
  const int64_t stoppedAt = db.position;
  const WalkSummary walk = WalkWholeFile(db);
  std::string preview;
  // The preview reads the database again, so it has to run before the file is closed, though its
  // text is printed much later.
  const IoError previewRead =
      walk.end == WalkEnd::Damaged ? RepairPreview(db, &preview) : IoError::None;
  CloseDatabase(db);

  std::printf("\n%" PRId64 " record%s, %" PRId64 " with problems\n", records,
              records == 1 ? "" : "s", damaged);
  // A failed read ends with 2 before any verdict on damage, since the part not read could hold
  // anything.
  if (read != IoError::None) {
    std::printf("! reading the header at offset %s failed (%s)\n", GroupedNumber(stoppedAt).c_str(),
                IoErrorDescription(read).c_str());
    return 2;
  }
  if (stoppedAt < db.length) {
    std::printf("! the scan stopped at offset %s; the %s bytes after it are not reachable\n",
                GroupedNumber(stoppedAt).c_str(), GroupedNumber(db.length - stoppedAt).c_str());
    // The number of records with problems is already printed; from here on the variable only
    // decides the exit status.
    ++damaged;
  } else if (endOfLastRecord > db.length) {
    // Nothing is added here: a record reaching past the end already got a line from ProblemsOf,
    // for its cut header or its missing content, and was counted.
    std::printf("! the file ends %s bytes before the last record does\n",
                GroupedNumber(endOfLastRecord - db.length).c_str());
  }
  if (walk.damagedFlags > 0) {
    std::printf(
        "! %s record%s an ActiveFlag that is neither 0 nor 1, the first File ID %" PRId32
        " at offset %s: damage of those records only; Quillbay says so at start, shows them "
        "among the deleted files, where UnDelete makes them active again, and keeps them in a "
        "compaction\n",
        GroupedNumber(walk.damagedFlags).c_str(), walk.damagedFlags == 1 ? " has" : "s have",
        walk.firstDamagedFlagId, GroupedNumber(walk.firstDamagedFlagAt).c_str());
  }
  switch (walk.end) {
    case WalkEnd::AtEnd:
      break;
    case WalkEnd::UnfinishedStore:
      std::printf(
          "! a store command that never finished begins at offset %s: Quillbay cuts the file "
          "back to that offset at its next start or store; nothing stored is lost\n",
          GroupedNumber(walk.stopsAt).c_str());
      break;
    case WalkEnd::Damaged:
      std::printf(
          "! the file stops making sense at offset %s: Quillbay keeps every byte of it, lists "
          "the records up to there and those found past it, and stores nothing into it and does "
          "not compact it until Repair Database (Actions menu) has mended it\n",
          GroupedNumber(walk.stopsAt).c_str());
      std::printf("%s", preview.c_str());
      if (previewRead != IoError::None) {
        std::printf("! reading the file failed (%s)\n", IoErrorDescription(previewRead).c_str());
        // A failed read outranks the damage found, so the status is 2 and not 1.
        return 2;
      }
      break;
    case WalkEnd::ReadFailed:
      std::printf("! reading the file failed at offset %s (%s)\n",
                  GroupedNumber(walk.stopsAt).c_str(), IoErrorDescription(walk.io).c_str());
      return 2;
  }
  return damaged == 0 ? 0 : 1;
}
