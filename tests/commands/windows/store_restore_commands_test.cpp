// Storing and restoring run with the fake host: the Add dialog, drops and the command line come
// down to one store command, and Restore to its original paths or through Save As. Storing still
// reaches the disk through Windows code of its own (commands/backup.h), so these tests run under
// Wine (without a window); what they store, write and say is checked here, with every message's
// caption and flags. Restoring alone runs natively too (tests/commands/restore_commands_test.cpp).
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/file_id_issuer.h"
#include "commands/restoring.h"
#include "commands/storing.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/commands/windows/support/program_folder_command_test.h"
#include "tests/unit/support/found_records.h"
#include "tests/unit/support/read_back.h"

namespace {

class StoreRestoreTest : public ProgramFolderCommandTest {
 protected:
  void SetUp() override {
    ProgramFolderCommandTest::SetUp();
    settings.UseRecycleBin = 1;
    RunAddCount = 0;
  }

  // A file of the program's files folder with these bytes; its full path as the disk spells it.
  std::wstring Source(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = program + L"files\\" + name;
    WriteBytes(ToUtf8(path), bytes);
    return path;
  }

  // Stores paths in one store command and loads the list from the file (when it can be opened).
  CommandOutcome StoreAll(const std::vector<std::wstring>& paths) {
    CommandOutcome outcome = RunStoreCommand(env, [&](StoreRun& run) {
      ExpectStoreItems(run, int64_t(paths.size()));
      for (const std::wstring& path : paths) AddNewFile(run, path);
    });
    (void)host.LoadRows();  // a database held by another program leaves the rows as they were
    return outcome;
  }

  std::vector<std::string> StoredPaths() {
    std::vector<std::string> paths;
    for (const std::string& record : WalkDatabase().records) {
      paths.push_back(HeaderOf(record).OriginalPath());
    }
    return paths;
  }
};

TEST_F(StoreRestoreTest, TheAddDialogStoresTheChosenFileAndCountsIt) {
  const std::wstring chosen = Source(L"Report.TXT", "report");
  dialogs.openAnswers = {{}, {chosen}};
  SelectAndAddFile(env);  // cancelled
  EXPECT_EQ(RunAddCount, 0) << "a cancelled dialog counts nothing";
  EXPECT_TRUE(StoredPaths().empty());

  SelectAndAddFile(env);
  EXPECT_EQ(dialogs.openFolders, (std::vector<std::wstring>{program, program}));
  EXPECT_EQ(RunAddCount, 1);
  EXPECT_EQ(host.counters, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(chosen))}));
  ASSERT_EQ(host.rows.size(), 1u) << "the new row is added without a reload";
  EXPECT_EQ(host.reloads, 0);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Storing"}));
}

// Several files chosen at once are stored in one command; the next Add starts in their folder, and
// in the program's folder again once that folder is gone.
TEST_F(StoreRestoreTest, TheAddDialogStoresSeveralFilesAndStartsNextInTheirFolder) {
  const std::wstring one = Source(L"one.txt", "1");
  const std::wstring two = Source(L"Two.TXT", "22");
  const std::wstring folder = one.substr(0, one.find_last_of(L'\\') + 1);
  dialogs.openAnswers = {{one, two}, {}};
  SelectAndAddFile(env);
  EXPECT_EQ(RunAddCount, 2);
  EXPECT_EQ(host.counters, (std::vector<std::pair<int, int>>{{2, 2}}));
  EXPECT_EQ(StoredPaths(),
            (std::vector<std::string>{ToAnsi(LowerCase(one)), ToAnsi(LowerCase(two))}));
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Storing"})) << "one store command";
  EXPECT_EQ(settings.AddFolder, folder);

  SelectAndAddFile(env);  // cancelled
  settings.AddFolder = folder + L"gone\\";
  SelectAndAddFile(env);
  EXPECT_EQ(dialogs.openFolders, (std::vector<std::wstring>{program, folder, program}));
  EXPECT_EQ(StoredPaths().size(), 2u);
}

// A drop counts its items before anything is stored; a folder stands for the visible files
// directly in it; the data folder and a name too long for a record are refused with their reasons.
TEST_F(StoreRestoreTest, ADropCountsItsItemsAndStoresTheVisibleFilesOfAFolder) {
  const std::wstring a = Source(L"a.txt", "a");
  const std::wstring folderName = program + L"files\\Folder";
  CreateDirectoryW(folderName.c_str(), nullptr);
  CreateDirectoryW((folderName + L"\\sub").c_str(), nullptr);
  WriteBytes(ToUtf8(folderName + L"\\in.txt"), "in");
  WriteBytes(ToUtf8(folderName + L"\\sub\\deeper.txt"), "deeper");
  WriteBytes(ToUtf8(folderName + L"\\hidden.txt"), "hidden");
  files.hidden.insert(folderName + L"\\hidden.txt");
  const std::wstring tooLong = program + std::wstring(260, L'n') + L".txt";
  RunAddCount = 4;
  AddDroppedItems(env, {a, folderName, program + L"data", tooLong});
  EXPECT_EQ(host.counters, (std::vector<std::pair<int, int>>{{4, 8}}));
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a)),
                                                     ToAnsi(LowerCase(folderName + L"\\in.txt"))}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Store Files");
  EXPECT_EQ(host.boxes[0].text,
            L"These files were not stored:\r\n\r\n" + program +
                L"data  (it is the program's data folder, which holds the database file and the "
                L"program's own copies)\r\n" +
                tooLong + L"  (the path is longer than 259 characters)\r\n");
}

// A file that cannot be read is named with its reason in the one report of the command; the
// others are stored, get their rows, and only they lose their originals (DeleteOriginal).
TEST_F(StoreRestoreTest, FilesNotStoredAreReportedOnceAndKeepTheirOriginals) {
  const std::wstring a = Source(L"a.txt", "a");
  const std::wstring heldSource = Source(L"held.txt", "held");
  settings.DeleteOriginal = 1;
  HeldFile other(ToUtf8(heldSource));
  const CommandOutcome outcome = StoreAll({a, heldSource});
  ReportStoreOutcome(host, outcome);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Store Files");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[0].text, L"These files were not stored:\r\n\r\n" + LowerCase(heldSource) +
                                    L"  (could not be read: held open by another program)\r\n");
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a))}));
  EXPECT_EQ(files.removed, (std::vector<std::wstring>{a})) << "removed by the disk's spelling";
  EXPECT_EQ(StoreReportLines(outcome),
            LowerCase(heldSource) + L"  (could not be read: held open by another program)\r\n");
}

TEST_F(StoreRestoreTest, ACancelledStoreKeepsWhatItStoredAndSaysHowFarItGot) {
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b"),
                     c = Source(L"c.txt", "c");
  host.cancelAt = 3;  // a's step, a's bytes, then the step before b
  const CommandOutcome outcome = StoreAll({a, b, c});
  ReportStoreOutcome(host, outcome);
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a))}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Stored 1 of 3 files; cancelled.");
  EXPECT_EQ(host.boxes[0].flags, 0x2040u) << "nothing failed";
}

// A database file held by another program is said once for the command, above its files.
TEST_F(StoreRestoreTest, AHeldDatabaseIsSaidOnceAboveTheFilesNotStored) {
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b");
  WriteBytes(Database(), "");
  HeldFile other(Database());
  const CommandOutcome outcome = StoreAll({a, b});
  ReportStoreOutcome(host, outcome);
  ASSERT_EQ(host.boxes.size(), 1u);
  const std::wstring reason = L"  (the database file is in use)";
  EXPECT_EQ(host.boxes[0].text, FromUtf8(DatabaseInUseText()) +
                                    L"\r\n\r\nThese files were not stored:\r\n\r\n" + LowerCase(a) +
                                    reason + L"\r\n" + LowerCase(b) + reason + L"\r\n");
}

TEST_F(StoreRestoreTest, NoFileIdIsIssuedWhenTheSettingsCannotReserveIt) {
  const std::wstring a = Source(L"a.txt", "a");
  host.saveSucceeds = false;
  const CommandOutcome outcome = StoreAll({a});
  EXPECT_TRUE(StoredPaths().empty());
  ASSERT_EQ(outcome.Entries(kNotStored).size(), 1u);
  EXPECT_EQ(outcome.Entries(kNotStored)[0].reason,
            L"no File ID could be reserved for it: the settings file " + SettingsFile() +
                L" could not be written");
  EXPECT_FALSE(host.saves.empty()) << "the reservation is a settings save";
}

TEST_F(StoreRestoreTest, WithViewDeletedTheStoredFileGetsNoRow) {
  settings.ViewDeleted = 1;
  CommandOutcome outcome(0, L"");
  EXPECT_TRUE(StoreOneFile(env, Source(L"a.txt", "a"), outcome));
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(StoredPaths().size(), 1u);
}

// Restore writes each checked record to its free original path without asking, and asks with
// Save As where a file is in the way; the name chosen gets the content.
TEST_F(StoreRestoreTest, RestoreCheckedWritesFreePathsAndAsksWhereAFileIsInTheWay) {
  const std::wstring free = Source(L"free.txt", "free content");
  const std::wstring taken = Source(L"taken.txt", "taken content");
  StoreAll({free, taken});
  DeleteFileW(free.c_str());
  WriteBytes(ToUtf8(taken), "a newer file");
  const std::wstring chosen = program + L"files\\chosen.txt";
  dialogs.saveAsAnswers = {{SaveAsAnswer::Chosen, chosen, 0}};
  host.Check({1, 2});
  RestoreCheckedFilesCommand(env);
  EXPECT_EQ(ReadBytes(ToUtf8(LowerCase(free))), "free content");
  EXPECT_EQ(ReadBytes(ToUtf8(taken)), "a newer file") << "nothing is written over it unasked";
  EXPECT_EQ(ReadBytes(ToUtf8(chosen)), "taken content");
  ASSERT_EQ(dialogs.saveAsShown.size(), 1u);
  EXPECT_EQ(dialogs.saveAsShown[0].first, LowerCase(taken));
  EXPECT_EQ(dialogs.saveAsShown[0].second, LowerCase(taken)) << "it starts at the file there";
  EXPECT_EQ(host.reloads, 1);
  EXPECT_TRUE(host.boxes.empty());
}

// DeleteOnRestore marks a record restored, or whose Save As was cancelled, deleted; a dialog that
// failed writes and marks nothing and is reported; "stop" ends the run.
TEST_F(StoreRestoreTest, SaveAsAnswersDecideWhatIsWrittenAndMarked) {
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b"),
                     c = Source(L"c.txt", "c"), d = Source(L"d.txt", "d");
  StoreAll({a, b, c, d});
  settings.DeleteOnRestore = 1;
  settings.AutoOverWrite = 0;
  dialogs.saveAsAnswers = {{SaveAsAnswer::Cancelled, L"", 0},
                           {SaveAsAnswer::Failed, L"", 0x3003},
                           {SaveAsAnswer::Chosen, program + L"files\\STOP", 0}};
  host.Check({1, 2, 3, 4});
  RestoreCheckedFilesCommand(env);
  EXPECT_EQ(dialogs.saveAsShown.size(), 3u) << "every original is there, so each row asks";
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{1})) << "the cancelled one is marked";
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{2, 3, 4}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Restore");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[0].text, L"These files could not be restored:\r\n" + LowerCase(b) +
                                    L" (the Save As dialog failed with error 0x3003)");
}

TEST_F(StoreRestoreTest, RestoreRefusesTheDeletedViewAndSaysHowFarACancelGot) {
  settings.ViewDeleted = 1;
  RestoreCheckedFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Cannot restored deleted files!");
  EXPECT_EQ(host.boxes[0].caption, L"Restore");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);

  settings.ViewDeleted = 0;
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b");
  StoreAll({a, b});
  DeleteFileW(a.c_str());
  DeleteFileW(b.c_str());
  host.boxes.clear();
  host.Check({1, 2});
  host.safePoints = 0;
  host.cancelAt = 3;  // a's step, a's bytes, then the step before b
  RestoreCheckedFilesCommand(env);
  EXPECT_EQ(ReadBytes(ToUtf8(LowerCase(a))), "a");
  EXPECT_FALSE(files.Exists(LowerCase(b)));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Restored 1 of 2 files; cancelled.");
  EXPECT_EQ(host.boxes[0].flags, 0x2040u);
}

// Restore Selected marks its record deleted (DeleteOnRestore) only when it wrote the original
// path without asking; a name chosen in Save As is written but leaves the record active.
TEST_F(StoreRestoreTest, RestoreSelectedMarksOnlyAWriteToTheOriginalPath) {
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(host.reloads, 1) << "the list is loaded again all the same";

  const std::wstring free = Source(L"free.txt", "free"), taken = Source(L"taken.txt", "taken");
  StoreAll({free, taken});
  DeleteFileW(free.c_str());
  settings.DeleteOnRestore = 1;
  host.selected = 1;
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(ReadBytes(ToUtf8(LowerCase(free))), "free");
  const std::wstring chosen = program + L"files\\elsewhere.txt";
  dialogs.saveAsAnswers = {{SaveAsAnswer::Chosen, chosen, 0}};
  ASSERT_EQ(host.LoadRows(), IoError::None);
  host.selected = host.RowOf(2);
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(ReadBytes(ToUtf8(chosen)), "taken");
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{1}));
  EXPECT_EQ(ListedIds(0), (std::vector<int32_t>{2}));
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
