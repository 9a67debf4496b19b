// Power cuts while records are sealed in place and while a changed content is mended, on the
// in-memory disk (memory_disk.h): cut after every change the operation makes, for several seeds
// of what the cut keeps. A new start must find every record where it was, each byte outside the
// rewritten part as it was, and each record in its old state or its new one: not sealed or
// intact (never a half seal that reads as changed), changed content or intact.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/record_engine.h"
#include "database/record_seal.h"
#include "database/seal_mending.h"
#include "database/sha256.h"
#include "database/verification.h"
#include "platform/memory/memory_disk.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);
constexpr uint32_t kSeeds = 12;
constexpr char kCopy[] = "data/copy.bak";

std::string Bytes(const std::string& path) {
  const std::string* bytes = MemoryFileBytes(path);
  return bytes ? *bytes : std::string();
}

std::string SealedRecord(int32_t id, const std::string& content, const std::string& path) {
  FileHeader header = MakeHeader(id, 1, int32_t(content.size()), path);
  SealHeader(header, Sha256Of(content.data(), content.size()));
  return HeaderBytes(header) + content;
}

class SealPowerCutTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDataFolder("");
    ResetMemoryDisk(0);
  }

  // Runs run on a fresh disk holding `database` (and the copy), once to count its changes, then
  // with the cut after each of them, and hands check whether run acknowledged and what a new
  // start finds.
  void CutEverywhere(const std::string& database, const std::string& copy,
                     const std::function<bool()>& run,
                     const std::function<void(bool acknowledged, const std::string& found,
                                              const VerifyReport& report)>& check) {
    const auto fresh = [&] {
      ResetMemoryDisk(int64_t(1) << 24);
      SetDataFolder("data/");
      PutMemoryFile(DatabaseFileName(), database);
      PutMemoryFile(kCopy, copy);
    };
    fresh();
    PowerCutAt(-1, 0);
    ASSERT_TRUE(run()) << "the operation succeeds without a cut";
    const int64_t changes = MemoryDiskChanges();
    ASSERT_GT(changes, 0);
    for (int64_t n = 0; n <= changes; ++n) {
      for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("cut after change " + std::to_string(n) + " of " + std::to_string(changes) +
                     ", seed " + std::to_string(seed));
        fresh();
        PowerCutAt(n, seed);
        const bool acknowledged = run();
        RestartAfterPowerCut();
        check(acknowledged, Bytes(DatabaseFileName()), VerifyDatabase());
        if (HasFailure()) return;
      }
    }
  }
};

// The third record's header starts at 1,608, so that the sector boundary at 2,048 falls inside
// its seal (at byte 440 of the header, inside the hash).
TEST_F(SealPowerCutTest, SealingInPlaceLeavesEachRecordNotSealedOrIntact) {
  const std::string first = RecordBytes(1, 1, PatternBytes(12, 1), "c:\\a\\one.txt");
  const std::string second = SealedRecord(2, PatternBytes(1608 - 512 - 500, 2), "c:\\b.txt");
  const std::string third = RecordBytes(3, 0, PatternBytes(777, 3), "c:\\a\\three.txt");
  const std::string before = first + second + third;
  CutEverywhere(
      before, "", [] { return SealUnsealedRecords().outcome == SealingOutcome::Done; },
      [&](bool acknowledged, const std::string& found, const VerifyReport& report) {
        ASSERT_EQ(found.size(), before.size());
        for (size_t at : Differences(before, found)) {
          const bool inFirst = at >= size_t(header_layout::kReserved.offset) && at < kHeader;
          const size_t third0 = first.size() + second.size();
          const bool inThird =
              at >= third0 + size_t(header_layout::kReserved.offset) && at < third0 + kHeader;
          EXPECT_TRUE(inFirst || inThird) << "byte " << at << " changed";
        }
        EXPECT_TRUE(report.mismatches.empty()) << "a half seal reads as a change";
        EXPECT_EQ(report.intact + report.notSealed, 3);
        if (acknowledged) EXPECT_EQ(report.intact, 3);
      });
}

TEST_F(SealPowerCutTest, MendingLeavesTheContentChangedOrIntact) {
  const std::string lead = SealedRecord(1, PatternBytes(300, 1), "c:\\a.txt");
  const std::string good = PatternBytes(1500, 2);
  std::string changed = SealedRecord(2, good, "c:\\b.txt");
  changed[kHeader + 700] ^= 0x10;
  const std::string tail = SealedRecord(3, PatternBytes(100, 3), "c:\\c.txt");
  const std::string before = lead + changed + tail;
  const int64_t headerAt = int64_t(lead.size());
  CutEverywhere(
      before, good,
      [&] { return MendRecordContent(2, headerAt, kCopy).outcome == MendOutcome::Mended; },
      [&](bool acknowledged, const std::string& found, const VerifyReport& report) {
        ASSERT_EQ(found.size(), before.size());
        for (size_t at : Differences(before, found)) {
          EXPECT_TRUE(at >= lead.size() + kHeader && at < lead.size() + changed.size())
              << "byte " << at << " changed";
        }
        EXPECT_EQ(report.intact + int64_t(report.mismatches.size()), 3);
        for (const SealMismatch& mismatch : report.mismatches) {
          EXPECT_EQ(mismatch.header.FileID(), 2);
          EXPECT_EQ(mismatch.state, SealState::ContentChanged);
        }
        if (acknowledged) EXPECT_EQ(report.intact, 3);
      });
}

}  // namespace
