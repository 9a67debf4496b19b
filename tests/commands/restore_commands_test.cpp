// Restore Checked and Restore Selected with the fake host, on both targets: a record written to a
// free original path and over an existing file (asked through Save As, or not with AutoOverWrite),
// targets that cannot be written (said once for the command, with why), the records marked and
// the copies removed with DeleteOnRestore, and the texts, captions and flags of their messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/restoring.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "platform/file.h"
#include "state/ansi_text.h"
#include "tests/commands/support/command_test.h"
#include "tests/unit/support/found_records.h"

namespace {

class RestoreCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    files_ = folder.Path() + "files" + kPathSeparator;
    ASSERT_EQ(CreateDiskFolder(files_), IoError::None);
  }

  // A path in the test's folder of restored files (UTF-8, as the platform layer takes it).
  std::string Target(const std::string& name) const { return files_ + name; }
  // The same path as the list and the dialogs show it.
  std::wstring Shown(const std::string& name) const { return FromUtf8(Target(name)); }

  // Records with these File IDs and contents, stored from the targets of these names.
  void StoreRecords(const std::vector<std::pair<std::string, std::string>>& namesAndContents) {
    std::vector<RecordSpec> records;
    int32_t id = 0;
    for (const auto& [name, content] : namesAndContents) {
      records.push_back({++id, 1, content, ToAnsi(Shown(name))});
    }
    WriteDatabase(records);
  }

  // The File IDs of the records with this ActiveFlag, in file order.
  std::vector<int32_t> IdsWithFlag(int32_t activeFlag) {
    std::vector<int32_t> ids;
    for (const std::string& record : WalkDatabase().records) {
      const FileHeader header = HeaderOf(record);
      if (header.ActiveFlag() == activeFlag) ids.push_back(header.FileID());
    }
    return ids;
  }

  std::string files_;
};

// Every record written gets its stored FileDate (MakeHeader's) as its last-write time.
void ExpectStoredFileDate(const std::string& path) {
  FileEntry entry;
  ASSERT_EQ(FileEntryOf(path, entry), IoError::None) << path;
  const CalendarTime& time = entry.lastWrite;
  EXPECT_EQ(
      (std::vector<int>{time.year, time.month, time.day, time.hour, time.minute, time.second}),
      (std::vector<int>{2010, 3, 5, 14, 7, 9}))
      << path;
}

// A free original path is written without asking; where a file is in the way, Save As asks,
// starting at that file, and the name chosen (here that very file) gets the content in its place.
TEST_F(RestoreCommandTest, RestoreCheckedWritesAFreePathAndAsksBeforeReplacingAFile) {
  StoreRecords({{"free.txt", "free content"}, {"taken.txt", "taken content"}});
  WriteBytes(Target("taken.txt"), "the user's newer file, longer than the stored one");
  dialogs.saveAsAnswers = {{SaveAsAnswer::Chosen, Shown("taken.txt"), 0}};
  host.Check({1, 2});
  RestoreCheckedFilesCommand(env);

  EXPECT_EQ(ReadBytes(Target("free.txt")), "free content");
  EXPECT_EQ(ReadBytes(Target("taken.txt")), "taken content") << "replaced whole, not overwritten";
  ExpectStoredFileDate(Target("free.txt"));
  ExpectStoredFileDate(Target("taken.txt"));
  ASSERT_EQ(dialogs.saveAsShown.size(), 1u);
  EXPECT_EQ(dialogs.saveAsShown[0].first, Shown("taken.txt"));
  EXPECT_EQ(dialogs.saveAsShown[0].second, Shown("taken.txt")) << "it starts at the file there";
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.reloads, 1);
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Restoring"}));
  EXPECT_EQ(IdsWithFlag(1), (std::vector<int32_t>{1, 2})) << "DeleteOnRestore 0 marks nothing";
  EXPECT_FALSE(FileIsThere(Target("taken.txt") + own_names::kPartSuffix)) << "no temporary left";
}

TEST_F(RestoreCommandTest, AutoOverWriteReplacesAnExistingFileWithoutAsking) {
  StoreRecords({{"taken.txt", "stored"}});
  WriteBytes(Target("taken.txt"), "the user's file");
  settings.AutoOverWrite = 1;
  host.Check({1});
  RestoreCheckedFilesCommand(env);
  EXPECT_EQ(ReadBytes(Target("taken.txt")), "stored");
  EXPECT_TRUE(dialogs.saveAsShown.empty());
  EXPECT_TRUE(host.boxes.empty());
}

// Restore Selected: to a free original path without asking, and through Save As where a file is
// in the way, to a new name; a cancelled Save As writes nothing and says nothing.
TEST_F(RestoreCommandTest, RestoreSelectedWritesANewFileOrAsksForAName) {
  StoreRecords({{"free.txt", "free"}, {"taken.txt", "taken"}});
  WriteBytes(Target("taken.txt"), "the user's file");
  host.selected = 1;
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(ReadBytes(Target("free.txt")), "free");
  EXPECT_TRUE(dialogs.saveAsShown.empty());

  host.selected = 2;
  RestoreSelectedFileCommand(env);  // no answer left: Cancel
  EXPECT_EQ(ReadBytes(Target("taken.txt")), "the user's file");
  dialogs.saveAsAnswers = {{SaveAsAnswer::Chosen, Shown("elsewhere.txt"), 0}};
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(ReadBytes(Target("elsewhere.txt")), "taken");
  EXPECT_EQ(ReadBytes(Target("taken.txt")), "the user's file");
  ExpectStoredFileDate(Target("elsewhere.txt"));
  EXPECT_EQ(dialogs.saveAsShown.size(), 2u);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.reloads, 3);
}

// Targets chosen in Save As that cannot be written: each keeps what it was, its record stays
// active, and the command says them all in one box, each with why.
TEST_F(RestoreCommandTest, TargetsThatCannotBeWrittenAreSaidOnceWithWhy) {
  StoreRecords({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}, {"d.txt", "d"}});
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) WriteBytes(Target(name), "there");
  WriteBytes(Target("read-only.txt"), "read-only");
  ASSERT_EQ(SetDiskFileAttributes(Target("read-only.txt"), disk_attribute::kReadOnly),
            IoError::None);
  WriteBytes(Target("held.txt"), "held");
  auto held = std::make_unique<HeldFile>(Target("held.txt"));
  ASSERT_TRUE(held->Held());
  const std::wstring missingFolder = Shown("missing") + wchar_t(kPathSeparator) + L"new.txt";
  struct Case {
    std::wstring chosen;
    std::wstring reason;
  } cases[] = {
      {Shown("read-only.txt"), L"access denied"},
      {Shown("held.txt"), L"held open by another program"},
      {DatabaseName(), L"it is the database file"},
      {missingFolder, L"not found"},
  };
  std::wstring lines;
  for (const Case& c : cases) {
    dialogs.saveAsAnswers.push_back({SaveAsAnswer::Chosen, c.chosen, 0});
    lines += L"\r\n" + c.chosen + L" (" + c.reason + L")";
  }
  settings.DeleteOnRestore = 1;
  host.Check({1, 2, 3, 4});
  const std::string database = ReadBytes(Database());
  RestoreCheckedFilesCommand(env);

  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"These files could not be restored:" + lines);
  EXPECT_EQ(host.boxes[0].caption, L"Restore");
  EXPECT_EQ(host.boxes[0].flags, kRefusalFlags);
  EXPECT_EQ(ReadBytes(Database()), database) << "no record is marked";
  held.reset();
  EXPECT_EQ(ReadBytes(Target("held.txt")), "held");
  (void)SetDiskFileAttributes(Target("read-only.txt"), disk_attribute::kNormal);
  EXPECT_EQ(ReadBytes(Target("read-only.txt")), "read-only");
  EXPECT_EQ(DiskEntryKindOf(ToUtf8(missingFolder)), DiskEntryKind::Missing);
}

// DeleteOnRestore marks the restored records deleted in one walk, and DeleteOriginal then removes
// their backup copies through the command's files (the Recycle Bin as UseRecycleBin says).
TEST_F(RestoreCommandTest, DeleteOnRestoreMarksTheRestoredRecordsAndRemovesTheirCopies) {
  for (const int32_t deleteOriginal : {0, 1}) {
    SCOPED_TRACE("DeleteOriginal " + std::to_string(deleteOriginal));
    StoreRecords({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    files.removed.clear();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) (void)RemoveDiskFile(Target(name));
    settings.DeleteOnRestore = 1;
    settings.DeleteOriginal = deleteOriginal;
    std::vector<std::wstring> copies;
    for (const FakeHost::Row& row : host.rows) {
      copies.push_back(files.BackupCopyName(row.header));
      WriteBytes(ToUtf8(copies.back()), "copy");
    }
    host.Check({1, 3});
    RestoreCheckedFilesCommand(env);
    EXPECT_EQ(ReadBytes(Target("c.txt")), "c");
    EXPECT_EQ(IdsWithFlag(0), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(IdsWithFlag(1), (std::vector<int32_t>{2}));
    const std::vector<std::wstring> removed = {copies[0], copies[2]};
    EXPECT_EQ(files.removed, deleteOriginal == 1 ? removed : std::vector<std::wstring>());
    EXPECT_TRUE(FileIsThere(ToUtf8(copies[1]))) << "the copy of the record not restored stays";
    EXPECT_TRUE(host.boxes.empty());
  }
}

// Content that the database file cuts short is written whole, the missing bytes as zeros, and the
// report says so.
TEST_F(RestoreCommandTest, ContentCutShortByTheDatabaseEndIsWrittenAndSaid) {
  StoreRecords({{"short.txt", std::string(1000, 's')}});
  std::string bytes = ReadBytes(Database());
  bytes.resize(bytes.size() - 400);
  WriteBytes(Database(), bytes);
  host.Check({1});
  RestoreCheckedFilesCommand(env);
  EXPECT_EQ(ReadBytes(Target("short.txt")), std::string(600, 's') + std::string(400, '\0'));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            L"These restored files are incomplete: the database file ends before their stored "
            L"content does, so the missing bytes were written as zeros (Repair Database keeps "
            L"such records with the bytes they have):\r\n" +
                Shown("short.txt") + L" (400 bytes missing)");
  EXPECT_EQ(host.boxes[0].caption, L"Restore");
}

}  // namespace
