// The fixture of the power-cut runs (power_cut_test.cpp, command_power_cut_test.cpp): a fresh
// in-memory disk with a data folder and a database file, the run of an operation with the power cut
// after each of its changes for several seeds, and what a new start then finds. Header only: the
// runs link the in-memory disk, which the other unit tests do not.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/repair.h"
#include "platform/memory/memory_disk.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

inline constexpr size_t kHeader = size_t(header_layout::kHeaderSize);
inline constexpr uint32_t kSeeds = 12;
// 99 bytes, the most a Description holds, so that it reaches the header's byte 424.
inline const std::string kLongDescription(99, 'd');

inline std::string Bytes(const std::string& path) {
  const std::string* bytes = MemoryFileBytes(path);
  return bytes ? *bytes : std::string();
}

// What a new start finds: its recovery's verdicts, then the records.
struct NewStart {
  WalkSummary recovered;
  CompactionRecovery compaction;
  FoundFile found;
};

inline NewStart StartAgain() {
  NewStart start;
  start.compaction = RecoverInterruptedCompaction();
  start.recovered = RecoverDatabase();
  start.found = WalkDatabase();
  return start;
}

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const CalendarTime fixed{2024, 5, 6, 7, 8, 9};
    FixLocalClock(&fixed);
    FixFileTimes(&fixed);
    SetHeldDatabaseWait(0);
    SetFileIdIssuer([this](int32_t highestInDatabase) {
      return maxFileId = std::max(maxFileId, highestInDatabase) + 1;
    });
  }
  void TearDown() override {
    SetFileIdIssuer(nullptr);
    SetHeldDatabaseWait(kDefaultHeldDatabaseWait);
    FixLocalClock(nullptr);
    FixFileTimes(nullptr);
    SetDataFolder("");
    ResetMemoryDisk(0);
  }

  // The records before each operation; the size of the first record's content moves every
  // header after it to another place in its sectors.
  static std::string RecordsBefore(size_t leadSize) {
    return RecordBytes(1, 1, PatternBytes(leadSize, 1)) + RecordBytes(2, 0, PatternBytes(3000, 2)) +
           RecordBytes(3, 1, PatternBytes(1234, 3));
  }

  // The records of `before` that a compaction keeps (record 2 is deleted).
  std::string KeptRecords() const {
    const std::vector<std::string> old = RecordsOf(before);
    return old[0] + old[2];
  }

  // A fresh disk holding the database file `database` (flushed) and nothing else.
  void FreshDisk(const std::string& database) {
    ResetMemoryDisk(int64_t(1) << 26);
    SetDataFolder("data/");
    PutMemoryFile(DatabaseFileName(), database);
    maxFileId = 3;
  }

  // Runs setUp and then run once without a cut to count its changes, then again for the cut after
  // every number of them and every seed, and hands check what run returned (acknowledged) and
  // what the new start found.
  // Each test runs for every lead size: with the headers that a write tears at every kind of
  // place (a 500-byte header at P is split at 512 - P % 512 when it does not fit in one sector):
  //  12: record 2 fits its sector, record 3 is split in its path, a store's first header in its
  //      Description;
  // 100: record 2 is split in its Description, a store's first header between FileSize and
  //      FileID;
  // 300: record 2 is split in its path, a store's first header in its path.
  void CutEverywhere(const std::function<void()>& setUp, const std::function<bool()>& run,
                     const std::function<void(bool acknowledged, const NewStart&)>& check) {
    for (size_t leadSize : {12, 100, 300}) {
      SCOPED_TRACE("lead size " + std::to_string(leadSize));
      before = RecordsBefore(leadSize);
      CutAtEveryChange(setUp, run, check);
      if (HasFailure()) return;
    }
  }

  void CutAtEveryChange(const std::function<void()>& setUp, const std::function<bool()>& run,
                        const std::function<void(bool acknowledged, const NewStart&)>& check) {
    setUp();
    PowerCutAt(-1, 0);
    ASSERT_TRUE(run()) << "the operation succeeds without a cut";
    const int64_t changes = MemoryDiskChanges();
    ASSERT_GT(changes, 0);
    for (int64_t n = 0; n <= changes; ++n) {
      for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("cut after change " + std::to_string(n) + " of " + std::to_string(changes) +
                     ", seed " + std::to_string(seed));
        setUp();
        PowerCutAt(n, seed);
        const bool acknowledged = run();
        RestartAfterPowerCut();
        check(acknowledged, StartAgain());
        if (HasFailure()) return;
      }
    }
  }

  std::string before;
  int32_t maxFileId = 0;
};

// Whether the header of found, a record at offset `at`, holds in each 512-byte sector of the
// file the bytes of header a or of header b there: a header write that the cut tore.
inline bool TornBetween(const std::string& found, const std::string& a, const std::string& b,
                        int64_t at) {
  for (size_t i = 0; i < kHeader;) {
    const size_t piece =
        std::min(kHeader - i, size_t(kMemoryDiskSector - (at + int64_t(i)) % kMemoryDiskSector));
    const std::string bytes = found.substr(i, piece);
    if (bytes != a.substr(i, piece) && bytes != b.substr(i, piece)) return false;
    i += piece;
  }
  return true;
}

// The verdict on header rewrites in place (marking, descriptions): the records found are old's,
// each content and every other header as it was; a header being changed (changed(record) differs
// from the record) is, in each of its sectors, old or new (the one write of a header may be torn
// by the cut where the header spans two sectors; its FileSize is the same in both, so the walk is
// not disturbed); acknowledged, every header is new.
inline void ExpectHeadersOldOrChanged(
    bool acknowledged, const FoundFile& found, const std::vector<std::string>& old,
    const std::function<std::string(const std::string& record)>& changed) {
  EXPECT_TRUE(found.endsAtLength);
  ASSERT_EQ(found.records.size(), old.size());
  int64_t at = 0;
  for (size_t i = 0; i < old.size(); ++i) {
    const std::string& record = found.records[i];
    const std::string now = changed(old[i]);
    if (acknowledged) {
      EXPECT_TRUE(record == now) << "record " << i;
    } else {
      EXPECT_EQ(record.substr(kHeader), old[i].substr(kHeader)) << "record " << i;
      EXPECT_TRUE(TornBetween(record, old[i], now, at)) << "record " << i;
    }
    at += int64_t(old[i].size());
  }
}
