// Repair Database on a corpus of damage made from databases written by the store command, some
// records sealed and some as records stored before sealing: cuts at every offset class of every
// record, a bit flip in every header field of every record, zeroed and garbage ranges in the
// middle, two damaged places, and a damaged last record. For each: every record whose own bytes
// are intact is in the repaired database byte for byte (a record that is not sealed also needs
// the header after it, by which it is recognised past the damage), the kept file equals the
// damaged one, every byte of the damaged file is in a kept record or in the salvage file, and a
// store works again. The test prints how many intact records came back.
#include "database/repair.h"

#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
const CalendarTime kWhen{2027, 1, 4, 15, 30, 0};

struct Record {
  int64_t at;
  int64_t end;
  bool sealed;
};

struct DamageCase {
  std::string name;
  std::string bytes;  // the damaged file
};

struct Tally {
  int64_t sealedIntact = 0, sealedBack = 0, unsealedIntact = 0, unsealedBack = 0;
  int64_t cases = 0, repaired = 0;
  // Before the repair: the intact records that the walk of the damaged file reaches whole.
  int64_t sealedBefore = 0, unsealedBefore = 0;
};

class RepairCorpusTest : public EngineTest {
 protected:
  // A database of records stored by the store command from real files (contents of 0 bytes to
  // several chunks' worth), with every record whose index is in unsealed turned into one stored
  // before sealing (Reserved zero).
  void BuildDatabase(const std::vector<size_t>& sizes, const std::vector<bool>& unsealed) {
    (void)RemoveDiskFile(Database());  // from the variant before, or not there
    StoreCommand command;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string source =
          MakeSourceFile("f" + std::to_string(i), PatternBytes(sizes[i], unsigned(i + 3)));
      FileHeader header;
      const std::string stored = "c:\\docs\\report " + std::to_string(i) + ".txt";
      ASSERT_EQ(CreateHeader(stored, header, command.highestFileId, source), IoError::None);
      ASSERT_TRUE(AppendToStore(command, header, source).Appended());
    }
    ASSERT_EQ(FinishStore(command), IoError::None);
    original = ReadBytes(Database());
    records.clear();
    for (int64_t at = 0; at < int64_t(original.size());) {
      const FileHeader header = HeaderOf(original.substr(size_t(at)));
      const int64_t end = at + kHeader + header.FileSize();
      const bool plain = unsealed[records.size()];
      if (plain) {
        std::fill(original.begin() + at + header_layout::kReserved.offset,
                  original.begin() + at + kHeader, '\0');
      }
      records.push_back({at, end, !plain});
      at = end;
    }
  }

  std::vector<DamageCase> Corpus() const {
    std::vector<DamageCase> corpus;
    const int64_t length = int64_t(original.size());
    // Cuts at every offset class of every record.
    for (const Record& r : records) {
      const int64_t size = r.end - r.at - kHeader;
      for (const int64_t cut : {r.at, r.at + 1, r.at + 270, r.at + kHeader - 1, r.at + kHeader,
                                r.at + kHeader + size / 2, r.end - 1}) {
        if (cut <= 0 || cut >= length) continue;
        corpus.push_back({"cut at " + std::to_string(cut), original.substr(0, size_t(cut))});
      }
    }
    // A bit flip in every header field of every record.
    const int fieldBytes[] = {0,   7,   261, 270, 272, 273, 280, 300,
                              318, 320, 322, 330, 426, 440, 463, 480};
    for (const Record& r : records) {
      for (const int field : fieldBytes) {
        for (const int bit : {0, 6}) {
          std::string bytes = original;
          bytes[size_t(r.at + field)] ^= char(1 << bit);
          corpus.push_back(
              {"flip " + std::to_string(r.at + field) + " bit " + std::to_string(bit), bytes});
        }
      }
    }
    // Zeroed and garbage ranges in the middle, from inside one record into the next ones.
    std::mt19937 random(7);
    for (size_t i = 0; i + 1 < records.size(); ++i) {
      for (const int64_t span : {int64_t(16), int64_t(600), records[i + 1].end - records[i].at}) {
        const int64_t from = records[i].at + 100;
        const int64_t to = std::min(from + span, length);
        std::string zeroed = original, garbage = original;
        for (int64_t at = from; at < to; ++at) {
          zeroed[size_t(at)] = 0;
          garbage[size_t(at)] = char(random());
        }
        corpus.push_back({"zeroed " + std::to_string(from) + "+" + std::to_string(span), zeroed});
        corpus.push_back({"garbage " + std::to_string(from) + "+" + std::to_string(span), garbage});
      }
    }
    // Two damaged places: a FileSize and a later path, two records or more apart.
    for (size_t i = 0; i + 3 < records.size(); ++i) {
      std::string bytes = original;
      bytes[size_t(records[i].at + 272)] ^= 0x10;
      bytes[size_t(records[i + 3].at + 5)] = '\x01';
      corpus.push_back({"two places from record " + std::to_string(i), bytes});
    }
    // A damaged last record: its FileSize grown past the end, its header garbled, and a crafted
    // claim of 2 GiB.
    const Record& last = records.back();
    for (const auto& [offset, value] :
         std::vector<std::pair<int, char>>{{273, '\x10'}, {3, '\x02'}, {273, '\x7F'}}) {
      std::string bytes = original;
      bytes[size_t(last.at + offset)] = value;
      corpus.push_back({"last record byte " + std::to_string(offset), bytes});
    }
    return corpus;
  }

  // Whether record r's own bytes are the same in damaged; for a record that is not sealed, also
  // the header that follows it (or the file ends right after it).
  bool Intact(const Record& r, const std::string& damaged) const {
    const int64_t length = int64_t(damaged.size());
    if (r.end > length || damaged.compare(size_t(r.at), size_t(r.end - r.at), original,
                                          size_t(r.at), size_t(r.end - r.at)) != 0) {
      return false;
    }
    if (r.sealed || r.end == length) return true;
    return r.end + kHeader <= length && damaged.compare(size_t(r.end), size_t(kHeader), original,
                                                        size_t(r.end), size_t(kHeader)) == 0;
  }

  void RepairEach(const std::vector<DamageCase>& corpus, Tally* tally) {
    for (const DamageCase& damage : corpus) {
      SCOPED_TRACE(damage.name);
      for (const std::string& name : {KeptDamagedName(kWhen, 1), SalvageFileName(kWhen, 1)}) {
        (void)RemoveDiskFile(name);  // left by the case before, or not there
      }
      WriteBytes(Database(), damage.bytes);
      const FoundFile before = WalkDatabase();
      const RepairResult result = RunRepair(kWhen);
      ASSERT_TRUE(result.outcome == RepairOutcome::Repaired ||
                  result.outcome == RepairOutcome::NotDamaged);
      const std::string repaired = ReadBytes(Database());
      ++tally->cases;
      if (result.outcome == RepairOutcome::Repaired) {
        ++tally->repaired;
        EXPECT_EQ(result.io, IoError::None);
        EXPECT_EQ(ReadBytes(result.keptName), damage.bytes);
        const std::string salvage = result.salvageName.empty() ? "" : ReadBytes(result.salvageName);
        EXPECT_EQ(int64_t(salvage.size()), result.salvageBytes);
        EXPECT_EQ(repaired.size() + salvage.size(), damage.bytes.size());
        EXPECT_FALSE(FileIsThere(RepairTempName()));
      } else {
        EXPECT_EQ(repaired, damage.bytes);
      }
      const FoundFile found = WalkDatabase();
      EXPECT_TRUE(found.endsAtLength);
      for (const Record& r : records) {
        if (!Intact(r, damage.bytes)) continue;
        const std::string expected = original.substr(size_t(r.at), size_t(r.end - r.at));
        const bool back =
            std::find(found.records.begin(), found.records.end(), expected) != found.records.end();
        EXPECT_TRUE(back) << "the record at " << r.at << " did not come back";
        (r.sealed ? tally->sealedIntact : tally->unsealedIntact) += 1;
        (r.sealed ? tally->sealedBack : tally->unsealedBack) += back ? 1 : 0;
        const bool reached = std::find(before.records.begin(), before.records.end(), expected) !=
                             before.records.end();
        (r.sealed ? tally->sealedBefore : tally->unsealedBefore) += reached ? 1 : 0;
      }
      StoreCommand command;
      EXPECT_TRUE(BeginStore(command).Appended());
      CloseDatabase(command.db);
    }
  }

  std::string original;
  std::vector<Record> records;
};

TEST_F(RepairCorpusTest, EveryIntactRecordComesBackAndNothingIsLost) {
  const std::vector<size_t> sizes = {1234, 0, 700, 70000, 1, 5000, 60, 2000};
  Tally tally;
  for (const std::vector<bool>& unsealed :
       {std::vector<bool>(sizes.size(), false), std::vector<bool>(sizes.size(), true),
        std::vector<bool>{false, true, true, false, true, false, false, true}}) {
    BuildDatabase(sizes, unsealed);
    RepairEach(Corpus(), &tally);
  }
  std::printf(
      "damage cases: %lld, of which the walk stopped short and Repair wrote a new "
      "database: %lld\n",
      static_cast<long long>(tally.cases), static_cast<long long>(tally.repaired));
  std::printf(
      "sealed records with intact bytes: %lld; reached before the repair: %lld; in the "
      "database after it: %lld\n",
      static_cast<long long>(tally.sealedIntact), static_cast<long long>(tally.sealedBefore),
      static_cast<long long>(tally.sealedBack));
  std::printf(
      "unsealed records with intact header and content: %lld; reached before the repair: "
      "%lld; in the database after it: %lld\n",
      static_cast<long long>(tally.unsealedIntact), static_cast<long long>(tally.unsealedBefore),
      static_cast<long long>(tally.unsealedBack));
  EXPECT_EQ(tally.sealedBack, tally.sealedIntact);
  EXPECT_EQ(tally.unsealedBack, tally.unsealedIntact);
}

}  // namespace
