// Power cuts while Repair Database runs, on the in-memory disk (memory_disk.h): cut after every
// change the repair makes, for several seeds of what the cut keeps. A new start must find the
// database file whole, as the damaged file or as the repaired one (acknowledged: the repaired
// one), the kept copy of the damaged file whole whenever the repaired one is in place, and a
// repair run again after the cut must end with the same repaired database.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/repair.h"
#include "database/sha256.h"
#include "platform/memory/memory_disk.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr uint32_t kSeeds = 12;
const CalendarTime kWhen{2027, 1, 4, 15, 30, 0};

std::string Bytes(const std::string& path) {
  const std::string* bytes = MemoryFileBytes(path);
  return bytes ? *bytes : std::string();
}

class RepairPowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHeldDatabaseWait(0); }
  void TearDown() override {
    SetHeldDatabaseWait(kDefaultHeldDatabaseWait);
    SetDataFolder("");
    ResetMemoryDisk(0);
  }

  void FreshDisk() {
    ResetMemoryDisk(int64_t(1) << 24);
    SetDataFolder("data/");
    PutMemoryFile(DatabaseFileName(), damaged);
  }

  static bool Repair() {
    const RepairResult result = RunRepair(kWhen);
    return result.outcome == RepairOutcome::Repaired && result.io == IoError::None;
  }

  std::string damaged;
};

// A sealed record, one stored before sealing whose header is garbled, a sealed one and one not
// sealed after it; the lead's size moves the headers to other places in their sectors.
TEST_F(RepairPowerCutTest, TheDatabaseIsTheDamagedFileOrTheRepairedOneWhole) {
  for (size_t leadSize : {12, 300}) {
    SCOPED_TRACE("lead size " + std::to_string(leadSize));
    std::string lost = RecordBytes(2, 1, PatternBytes(900, 2), "c:\\b\\lost.txt");
    for (size_t at = 10; at < 280; ++at) lost[at] = char(at * 7);
    damaged = SealedRecordBytes(1, PatternBytes(leadSize, 1), "c:\\a\\one.txt") + lost +
              SealedRecordBytes(3, PatternBytes(1500, 3), "c:\\a\\three.txt") +
              RecordBytes(4, 0, PatternBytes(700, 4), "c:\\a\\four.txt");
    FreshDisk();
    PowerCutAt(-1, 0);
    ASSERT_TRUE(Repair());
    const std::string repaired = Bytes(DatabaseFileName());
    ASSERT_LT(repaired.size(), damaged.size());
    const int64_t changes = MemoryDiskChanges();
    for (int64_t n = 0; n <= changes; ++n) {
      for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("cut after change " + std::to_string(n) + " of " + std::to_string(changes) +
                     ", seed " + std::to_string(seed));
        FreshDisk();
        PowerCutAt(n, seed);
        const bool acknowledged = Repair();
        RestartAfterPowerCut();
        RecoverInterruptedCompaction();
        RecoverDatabase();
        const std::string now = Bytes(DatabaseFileName());
        EXPECT_TRUE(now == damaged || now == repaired) << "the database file is torn";
        if (acknowledged) EXPECT_TRUE(now == repaired);
        if (now == repaired) {
          EXPECT_EQ(Bytes(KeptDamagedName(kWhen, 1)), damaged) << "the kept copy is not whole";
        }
        // A repair after the cut ends as the uncut one did.
        if (now == damaged) EXPECT_TRUE(Repair());
        EXPECT_TRUE(Bytes(DatabaseFileName()) == repaired);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
