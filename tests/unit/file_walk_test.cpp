// The walk of the whole database file and start-up recovery: damaged flags noted before the damage
// where the walk stops, and only an unfinished store cut off.
#include "database/file_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;

using FileWalkTest = EngineTest;

// The walk notes a damaged flag without taking it for the end of the walk: a file that also
// stops making sense later says both.
TEST_F(FileWalkTest, WalkNotesDamagedFlagsBeforeTheDamageWhereItStops) {
  const std::string first = RecordBytes(1, 1, "one");
  WriteBytes(Database(), first + RecordBytes(2, 5, "two") + HeaderBytes(MakeHeader(3, 1, -4)) +
                             RecordBytes(4, 9, "x"));

  const WalkSummary walk = RecoverDatabase();
  EXPECT_EQ(walk.end, WalkEnd::Damaged);
  EXPECT_EQ(walk.stopsAt, int64_t(first.size()) + kHeader + 3);
  EXPECT_EQ(walk.damagedFlags, 1) << "the record after the damage is not reached";
  EXPECT_EQ(walk.firstDamagedFlagId, 2);
  EXPECT_EQ(walk.firstDamagedFlagAt, int64_t(first.size()));
}

TEST_F(FileWalkTest, StartUpRecoveryCutsOnlyAnUnfinishedStore) {
  const std::string first = RecordBytes(1, 1, "first");
  const std::string damaged = first + HeaderBytes(MakeHeader(2, 1, 700)) + RecordBytes(3, 1, "x");
  WriteBytes(Database(), damaged);
  EXPECT_EQ(RecoverDatabase().end, WalkEnd::Damaged);
  EXPECT_EQ(ReadBytes(Database()), damaged);

  WriteBytes(Database(), first + HeaderBytes(PendingMarkAt(int64_t(first.size()))) + "partial");
  const WalkSummary recovered = RecoverDatabase();
  EXPECT_EQ(recovered.end, WalkEnd::UnfinishedStore);
  EXPECT_EQ(recovered.stopsAt, int64_t(first.size()));
  EXPECT_EQ(ReadBytes(Database()), first);

  std::filesystem::remove(Database());
  EXPECT_EQ(RecoverDatabase().end, WalkEnd::AtEnd);
  EXPECT_FALSE(FileIsThere(Database())) << "recovery creates no database file";
}

// A cut that fails is said (the store that comes next tries it again), never taken for done.
TEST_F(FileWalkTest, StartUpRecoverySaysWhyAnUnfinishedStoreCouldNotBeCutOff) {
  const std::string first = RecordBytes(1, 1, "first");
  WriteBytes(Database(), first + HeaderBytes(PendingMarkAt(int64_t(first.size()))) + "partial");
  FailWriteNumber(1);  // the cut's flush
  const WalkSummary failed = RecoverDatabase();
  FailWriteNumber(0);
  EXPECT_EQ(failed.end, WalkEnd::UnfinishedStore);
  EXPECT_EQ(failed.io, IoError::DiskFull);
  EXPECT_EQ(failed.io.operation, IoError::Operation::Flush);
  EXPECT_EQ(failed.io.path, Database());

  const WalkSummary again = RecoverDatabase();
  EXPECT_EQ(again.end, WalkEnd::AtEnd) << "the cut was made, only its flush failed";
  EXPECT_EQ(again.io, IoError::None);
  EXPECT_EQ(ReadBytes(Database()), first);
}

}  // namespace
