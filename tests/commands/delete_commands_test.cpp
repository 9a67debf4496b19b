// The marking commands (Delete and UnDelete, checked and selected) and the two clean-ups of the
// data folder, run with the fake host: what they mark, remove and reload, and every message they
// show, with its caption and flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/deleting.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "tests/commands/support/command_test.h"
#include "tests/unit/support/read_back.h"

namespace {

class DeleteCommandTest : public CommandTest {
 protected:
  // Active records 1 to count (c:\docs\file<id>.txt), and their backup copies in the data folder.
  void WriteActiveRecords(int32_t count) {
    std::vector<RecordSpec> records;
    for (int32_t id = 1; id <= count; ++id) {
      records.push_back(
          {id, 1, "content " + std::to_string(id), "c:\\docs\\file" + std::to_string(id) + ".txt"});
    }
    WriteDatabase(records);
    for (const FakeHost::Row& row : host.rows) WriteBytes(ToUtf8(CopyOf(row.header)), "copy");
  }
  std::wstring CopyOf(const FileHeader& header) { return files.BackupCopyName(header); }
  std::wstring CopyOf(int32_t id) { return CopyOf(MakeHeader(id, 1, 0)); }
  std::wstring PathOf(int32_t id) { return L"c:\\docs\\file" + std::to_wstring(id) + L".txt"; }
};

TEST_F(DeleteCommandTest, DeleteCheckedMarksTheCheckedRecordsReloadsAndSaysNothing) {
  WriteActiveRecords(4);
  host.Check({2, 4});
  DeleteCheckedFilesCommand(env);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(host.reloads, 1);
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1, 3})) << "the reload shows the active rest";
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Deleting"}));
}

// The backup copies of the records marked go only with DeleteOriginal, in one Recycle Bin request
// or one by one for good; a copy that is not there is left out of the request.
TEST_F(DeleteCommandTest, DeleteCheckedRemovesBackupCopiesAsTheSettingsSay) {
  struct Case {
    const char* what;
    int32_t deleteOriginal, useRecycleBin;
    bool recycled, removed;
  };
  const Case cases[] = {
      {"copies kept", 0, 1, false, false},
      {"to the Recycle Bin", 1, 1, true, false},
      {"deleted for good", 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.rows.clear();
    files.recycled.clear();
    files.removedPermanently.clear();
    WriteActiveRecords(3);
    ASSERT_EQ(RemoveDiskFile(ToUtf8(CopyOf(3))), IoError::None);
    settings.DeleteOriginal = c.deleteOriginal;
    settings.UseRecycleBin = c.useRecycleBin;
    host.Check({1, 3});
    DeleteCheckedFilesCommand(env);
    const std::vector<std::wstring> expected{CopyOf(1)};
    EXPECT_EQ(files.recycled, c.recycled ? expected : std::vector<std::wstring>());
    EXPECT_EQ(files.removedPermanently, c.removed ? expected : std::vector<std::wstring>());
    EXPECT_EQ(files.Exists(CopyOf(2)), true) << "an unchecked record keeps its copy";
  }
}

TEST_F(DeleteCommandTest, RefusalsAndAMissingCheckSayOrBeepAndChangeNothing) {
  WriteActiveRecords(2);
  const std::string before = ReadBytes(Database());

  DeleteCheckedFilesCommand(env);
  EXPECT_EQ(host.beeps, 1) << "no checked row";
  EXPECT_EQ(host.reloads, 0);

  UndeleteCheckedFilesCommand(env);
  settings.ViewDeleted = 1;
  host.Check({1});
  DeleteCheckedFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, L"Cannot undelete. Files are already undeleted!");
  EXPECT_EQ(host.boxes[0].caption, L"UnDelete");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[1].text, L"Cannot delete. Files are already deleted!");
  EXPECT_EQ(host.boxes[1].caption, L"Delete");
  EXPECT_EQ(host.boxes[1].flags, 0x2030u);
  EXPECT_EQ(ReadBytes(Database()), before);
}

// With ConfirmationRequired each marking command asks under its own caption; only OK goes on.
TEST_F(DeleteCommandTest, EachMarkingCommandAsksUnderItsCaptionWhenConfirmationIsRequired) {
  struct Case {
    void (*command)(CommandEnv&);
    int32_t viewDeleted;
    const wchar_t* caption;
  };
  const Case cases[] = {
      {DeleteCheckedFilesCommand, 0, L"Delete Checked Files"},
      {UndeleteCheckedFilesCommand, 1, L"UnDelete Checked Files"},
      {DeleteSelectedFileCommand, 0, L"Delete Selected File"},
      {UndeleteSelectedFileCommand, 1, L"UnDelete Selected File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.caption));
    WriteDatabase({{1, c.viewDeleted == 0 ? 1 : 0, "a", "c:\\a.txt"}});
    const std::string before = ReadBytes(Database());
    settings.ConfirmationRequired = 1;
    settings.ViewDeleted = c.viewDeleted;
    ASSERT_EQ(host.LoadRows(), IoError::None);
    host.Check({1});
    host.selected = 1;
    host.boxes.clear();
    host.boxAnswers = {box::kAnswerCancel};
    c.command(env);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"Are you sure?");
    EXPECT_EQ(host.boxes[0].caption, c.caption);
    EXPECT_EQ(host.boxes[0].flags, 0x2021u);
    EXPECT_EQ(ReadBytes(Database()), before) << "Cancel changes nothing";

    host.boxAnswers = {box::kAnswerOk};
    c.command(env);
    EXPECT_EQ(ListedIds(c.viewDeleted == 0 ? 1 : 0), (std::vector<int32_t>{1})) << "OK marks";
  }
}

// A database file held by another program is said once, with every file not marked, and the
// list is not reloaded (nothing changed).
TEST_F(DeleteCommandTest, AHeldDatabaseIsReportedOnceWithTheFilesNotMarked) {
  WriteActiveRecords(3);
  host.Check({1, 3});
  const std::wstring held = FromUtf8(DatabaseInUseText());
  {
    HeldFile other(Database());
    ASSERT_TRUE(other.Held());
    DeleteCheckedFilesCommand(env);
    host.selected = 2;
    DeleteSelectedFileCommand(env);
  }
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].caption, L"Delete Checked Files");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[0].text,
            held +
                L"\r\n\r\nThese files could not be marked deleted (held open by another "
                L"program):\r\n" +
                PathOf(1) + L"\r\n" + PathOf(3));
  EXPECT_EQ(host.boxes[1].caption, L"Delete Selected File");
  EXPECT_EQ(host.boxes[1].text,
            held +
                L"\r\n\r\nThese files could not be marked deleted (held open by another "
                L"program):\r\n" +
                PathOf(2));
  EXPECT_EQ(host.reloads, 0);
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1, 2, 3})) << "the selected row stays";
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(files.Exists(CopyOf(2))) << "a record not marked keeps its copy";
}

// However many files a report names, it names 20 and counts the rest, so that it fits the screen.
TEST_F(DeleteCommandTest, AReportOfManyFilesNamesTwentyAndCountsTheRest) {
  WriteActiveRecords(25);
  std::vector<int32_t> all;
  for (int32_t id = 1; id <= 25; ++id) all.push_back(id);
  host.Check(all);
  HeldFile other(Database());
  DeleteCheckedFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 1u);
  std::wstring lines;
  for (int32_t id = 1; id <= 20; ++id) lines += PathOf(id) + L"\r\n";
  const std::wstring& text = host.boxes[0].text;
  EXPECT_EQ(text.substr(text.size() - lines.size() - 14), lines + L"... and 5 more");
}

// Marking goes in slices of 16, 32, ... File IDs; Cancel stops between two slices and says how
// far the command got. The report names no file: none failed.
TEST_F(DeleteCommandTest, CancelStopsBetweenSlicesAndSaysHowManyWereMarked) {
  WriteActiveRecords(40);
  std::vector<int32_t> all;
  for (int32_t id = 1; id <= 40; ++id) all.push_back(id);
  host.Check(all);
  settings.DeleteOriginal = 1;
  settings.UseRecycleBin = 0;
  host.cancelAt = 2;  // the safe point before the second slice
  DeleteCheckedFilesCommand(env);
  std::vector<int32_t> first16(all.begin(), all.begin() + 16);
  EXPECT_EQ(ListedIds(1), first16);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Delete Checked Files");
  EXPECT_EQ(host.boxes[0].flags, 0x2040u);
  EXPECT_EQ(host.boxes[0].text,
            L"Marked 16 of 40 files deleted; cancelled. 16 of their backup copies stay.");
  EXPECT_TRUE(files.removedPermanently.empty());
  EXPECT_EQ(host.reloads, 1);
}

TEST_F(DeleteCommandTest, DeleteSelectedRemovesTheRowAndItsCopyForGoodWhateverTheSettings) {
  WriteActiveRecords(3);
  settings.DeleteOriginal = 0;
  settings.UseRecycleBin = 1;
  host.selected = 2;
  DeleteSelectedFileCommand(env);
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{2}));
  EXPECT_EQ(files.removedPermanently, (std::vector<std::wstring>{CopyOf(2)}));
  EXPECT_EQ(host.reloads, 0) << "only the row goes";
  EXPECT_TRUE(host.boxes.empty());

  host.selected = 0;
  DeleteSelectedFileCommand(env);
  UndeleteSelectedFileCommand(env);
  EXPECT_EQ(host.beeps, 2);
}

TEST_F(DeleteCommandTest, UndeleteMakesTheCheckedOrSelectedDeletedRecordsActive) {
  WriteDatabase({{1, 0, "a", "c:\\a.txt"}, {2, 0, "b", "c:\\b.txt"}, {3, 0, "c", "c:\\c.txt"}});
  settings.ViewDeleted = 1;
  ASSERT_EQ(host.LoadRows(), IoError::None);
  host.Check({1, 3});
  UndeleteCheckedFilesCommand(env);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{2}));
  host.selected = 1;
  UndeleteSelectedFileCommand(env);
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(host.reloads, 2);
  EXPECT_TRUE(host.boxes.empty());
}

// Delete All Files empties the data folder and starts File IDs again; a database file that stays
// gets its MaxFileID back, so that no File ID is issued twice, and the user is told.
TEST_F(DeleteCommandTest, DeleteAllFilesStartsFileIdsAgainOnlyWhenTheDatabaseFileWent) {
  for (const bool databaseStays : {false, true}) {
    SCOPED_TRACE(databaseStays ? "the database file stays" : "everything goes");
    WriteActiveRecords(2);
    settings.MaxFileID = 9;
    host.saves.clear();
    host.savedMaxFileIds.clear();
    host.boxes.clear();
    files.keep.clear();
    if (databaseStays) files.keep.insert(DatabaseName());
    DeleteAllFilesCommand(env);
    ASSERT_GE(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"Are you sure?");
    EXPECT_EQ(host.boxes[0].caption, L"Delete All Files");
    EXPECT_EQ(host.boxes[0].flags, 0x2121u) << "Cancel is the default button";
    EXPECT_TRUE(host.rows.empty());
    EXPECT_FALSE(files.Exists(CopyOf(1)));
    EXPECT_EQ(host.counters.back(), std::make_pair(0, 0));
    if (databaseStays) {
      EXPECT_EQ(host.saves,
                (std::vector<MaxFileIdRule>{MaxFileIdRule::AsInMemory, MaxFileIdRule::NeverLower}));
      EXPECT_EQ(host.savedMaxFileIds, (std::vector<int32_t>{0, 9}));
      EXPECT_EQ(settings.MaxFileID, 9);
      ASSERT_EQ(host.boxes.size(), 2u);
      EXPECT_EQ(host.boxes[1].text, L"The database file could not be removed:\r\n" +
                                        DatabaseName() +
                                        L"\r\nThe files stored in it stay, with their File IDs.");
      EXPECT_EQ(host.boxes[1].caption, L"Delete All Files");
      EXPECT_EQ(host.boxes[1].flags, 0x2030u);
    } else {
      EXPECT_EQ(host.saves, (std::vector<MaxFileIdRule>{MaxFileIdRule::AsInMemory}));
      EXPECT_EQ(settings.MaxFileID, 0);
      EXPECT_EQ(host.boxes.size(), 1u);
      EXPECT_FALSE(files.Exists(DatabaseName()));
    }
  }
}

// A cancel before the database file was reached leaves it, and with it its File IDs.
TEST_F(DeleteCommandTest, DeleteAllFilesCancelledLeavesTheRestAndSaysHowFarItGot) {
  WriteActiveRecords(2);  // the database file and two copies: three files
  settings.MaxFileID = 5;
  host.cancelAt = 1;
  DeleteAllFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].caption, L"Delete All Files");
  EXPECT_EQ(host.boxes[1].flags, 0x2040u);
  EXPECT_EQ(host.boxes[1].text,
            L"Deleted 0 of 3 files of the data folder; cancelled.\r\nThe database file stays, "
            L"with the files stored in it.");
  EXPECT_EQ(settings.MaxFileID, 5);
  EXPECT_EQ(host.savedMaxFileIds, (std::vector<int32_t>{0, 5}));
  EXPECT_TRUE(files.Exists(CopyOf(1)));
}

TEST_F(DeleteCommandTest, DeleteBackupFilesRemovesOnlyTheBakFiles) {
  WriteActiveRecords(2);
  WriteBytes(folder.File("notes.txt"), "not a copy");
  DeleteBackupFilesCommand(env);
  EXPECT_EQ(files.removed, (std::vector<std::wstring>{CopyOf(1), CopyOf(2)}));
  EXPECT_TRUE(files.Exists(DatabaseName()));
  EXPECT_TRUE(files.Exists(FromUtf8(folder.File("notes.txt"))));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Delete Backup Files");

  WriteActiveRecords(2);
  host.boxes.clear();
  host.safePoints = 0;
  host.cancelAt = 1;
  DeleteBackupFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, L"Deleted 0 of 2 backup files; cancelled.");
  EXPECT_EQ(host.boxes[1].flags, 0x2040u);
}

}  // namespace
