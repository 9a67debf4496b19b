// Opening the database file: one that another process holds is waited for and then reported held,
// and one that is read-only is read but never written; every operation leaves either exactly as it
// was.
#include "database/record_engine.h"

#include "database/header_creation.h"
#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_marking.h"
#include "database/store_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/read_back.h"

namespace {

using RecordEngineTest = NewRecordTest;

// A database file that another process keeps holding is waited for, a bounded time, and then
// reported held: never read as an empty database, and left exactly as it was.
TEST_F(RecordEngineTest, DatabaseHeldOpenElsewhereIsReportedHeldAndIsNotChanged) {
  WriteBytes(Database(), RecordBytes(1, 1, "one") + RecordBytes(2, 0, "two"));
  const std::string before = ReadBytes(Database());
  const std::string target = MakeSourceFile("target.txt", "keep me");
  const std::string source = MakeSourceFile("new.txt", "new");
  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  SetHeldDatabaseWait(150);

  ResetOpensRefused();
  ListResult list;
  EXPECT_EQ(LoadList({[&] { ++list.clears; },
                      [&](const FileHeader& header) { list.ids.push_back(header.FileID()); }},
                     0),
            IoError::SharingViolation);
  EXPECT_EQ(list.clears, 0) << "the list stays as it was";
  EXPECT_GT(OpensRefused(), 1) << "the open was tried again while it waited";
  EXPECT_EQ(GetFileContent(1, nullptr), IoError::SharingViolation);
  EXPECT_EQ(MarkRecordDeleted(1), IoError::SharingViolation);
  EXPECT_EQ(WriteContentToFile(1, target), IoError::SharingViolation);
  EXPECT_EQ(CreateHeader(source, header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  EXPECT_EQ(status.outcome, AppendOutcome::DatabaseUnavailable);
  EXPECT_EQ(status.io, IoError::SharingViolation);

  FileClose(holder);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(ReadBytes(target), "keep me");
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1}));
  EXPECT_NE(DatabaseInUseText().find(Database() + " is in use by another running copy of Quillbay"),
            std::string::npos);
}

// A store that finds the database file held waits for it and then stores: the holder lets go as
// soon as the store has been refused once, which the test sees by the count of refused opens.
TEST_F(RecordEngineTest, StoreWaitsForADatabaseHeldForAMoment) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  maxFileId = 1;
  const std::string source = MakeSourceFile("new.txt", "new");
  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  SetHeldDatabaseWait(60000);
  ResetOpensRefused();
  std::thread release([&] {
    while (OpensRefused() == 0) std::this_thread::yield();
    FileClose(holder);
  });
  ASSERT_EQ(CreateHeader(source, header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  release.join();
  EXPECT_TRUE(status.Appended());
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2}));
}

TEST_F(RecordEngineTest, ReadOnlyDatabaseIsReadButNeverWritten) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  const std::string before = ReadBytes(Database());
  std::filesystem::permissions(Database(),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  DiskFile probe;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, probe), IoError::None);
  const bool readOnly = probe.readOnly;
  FileClose(probe);
  if (!readOnly) GTEST_SKIP() << "this user may write read-only files (root)";

  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(ContentOf(1), "one");
  EXPECT_EQ(MarkRecordDeleted(1), IoError::AccessDenied);
  EXPECT_EQ(CreateHeader(MakeSourceFile("new.txt", "new"), header), IoError::None);
  const AppendStatus status = AppendRecord(header);
  EXPECT_EQ(status.outcome, AppendOutcome::DatabaseUnavailable);
  EXPECT_EQ(status.io, IoError::AccessDenied);
  EXPECT_EQ(ReadBytes(Database()), before);
}

}  // namespace
