// Storing with the fake host, on both targets: the Add dialog, drops and the command line come
// down to one store command; files that cannot be read and the program's own files are reported
// once beside the files stored; backup copies are written whole under their storage-time names;
// Cancel keeps what was stored before it; and files stored are restored to their original paths
// or through Save As. What they store, write and say is checked here, with every message's caption
// and flags.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/restoring.h"
#include "commands/storing.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "platform/file.h"
#include "platform/path_parts.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/commands/support/program_folder_command_test.h"
#include "tests/unit/support/found_records.h"
#include "tests/unit/support/read_back.h"

namespace {

class StoreCommandTest : public ProgramFolderCommandTest {
 protected:
  void SetUp() override {
    ProgramFolderCommandTest::SetUp();
    settings.UseRecycleBin = 1;
    RunAddCount = 0;
  }

  // A path in the program's files folder, as the disk spells it.
  std::wstring InFiles(const std::wstring& name) const {
    return program + L"files" + Separator() + name;
  }
  // A file of the program's files folder with these bytes; its full path as the disk spells it.
  std::wstring Source(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = InFiles(name);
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

  // Every file of the data folder, by its name alone, in order.
  std::vector<std::wstring> DataFolderFiles() {
    const std::optional<std::vector<std::wstring>> paths = files.ListFiles(DataFolderPath(), L"");
    std::vector<std::wstring> names;
    for (const std::wstring& path : paths.value_or(std::vector<std::wstring>())) {
      names.push_back(NameOfPath(path));
    }
    return names;
  }
};

// The storage time every test of backup copies stores at, and the text a copy's name makes of it.
constexpr CalendarTime kStoredAt{2024, 3, 5, 14, 7, 9};
constexpr wchar_t kStoredAtInNames[] = L"2024.03.05_14.07.09";

TEST_F(StoreCommandTest, TheAddDialogStoresTheChosenFileAndCountsIt) {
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
TEST_F(StoreCommandTest, TheAddDialogStoresSeveralFilesAndStartsNextInTheirFolder) {
  const std::wstring one = Source(L"one.txt", "1");
  const std::wstring two = Source(L"Two.TXT", "22");
  const std::wstring folder = FolderOfPath(one);
  dialogs.openAnswers = {{one, two}, {}};
  SelectAndAddFile(env);
  EXPECT_EQ(RunAddCount, 2);
  EXPECT_EQ(host.counters, (std::vector<std::pair<int, int>>{{2, 2}}));
  EXPECT_EQ(StoredPaths(),
            (std::vector<std::string>{ToAnsi(LowerCase(one)), ToAnsi(LowerCase(two))}));
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Storing"})) << "one store command";
  EXPECT_EQ(settings.AddFolder, folder);

  SelectAndAddFile(env);  // cancelled
  settings.AddFolder = folder + L"gone" + Separator();
  SelectAndAddFile(env);
  EXPECT_EQ(dialogs.openFolders, (std::vector<std::wstring>{program, folder, program}));
  EXPECT_EQ(StoredPaths().size(), 2u);
}

// A drop counts its items before anything is stored; a folder stands for the visible files
// directly in it; the data folder and a name too long for a record are refused with their reasons.
TEST_F(StoreCommandTest, ADropCountsItsItemsAndStoresTheVisibleFilesOfAFolder) {
  const std::wstring a = Source(L"a.txt", "a");
  const std::wstring folderName = InFiles(L"Folder");
  const std::wstring in = folderName + Separator();
  ASSERT_EQ(CreateDiskFolder(ToUtf8(folderName)), IoError::None);
  ASSERT_EQ(CreateDiskFolder(ToUtf8(in + L"sub")), IoError::None);
  WriteBytes(ToUtf8(in + L"in.txt"), "in");
  WriteBytes(ToUtf8(in + L"sub" + Separator() + L"deeper.txt"), "deeper");
  WriteBytes(ToUtf8(in + L"hidden.txt"), "hidden");
  files.hidden.insert(in + L"hidden.txt");
  const std::wstring tooLong = program + std::wstring(260, L'n') + L".txt";
  RunAddCount = 4;
  AddDroppedItems(env, {a, folderName, program + L"data", tooLong});
  EXPECT_EQ(host.counters, (std::vector<std::pair<int, int>>{{4, 8}}));
  EXPECT_EQ(StoredPaths(),
            (std::vector<std::string>{ToAnsi(LowerCase(a)), ToAnsi(LowerCase(in + L"in.txt"))}));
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
TEST_F(StoreCommandTest, FilesNotStoredAreReportedOnceAndKeepTheirOriginals) {
  const std::wstring a = Source(L"a.txt", "a");
  const std::wstring heldSource = Source(L"held.txt", "held");
  settings.DeleteOriginal = 1;
  HeldFile other(ToUtf8(heldSource));
  ASSERT_TRUE(other.Held());
  const CommandOutcome outcome = StoreAll({a, heldSource});
  ReportStoreOutcome(host, outcome);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Store Files");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[0].text, L"These files were not stored:\r\n\r\n" + LowerCase(heldSource) +
                                    L"  (could not be read: held open by another program)\r\n");
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a))}));
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1}));
  EXPECT_EQ(files.removed, (std::vector<std::wstring>{a})) << "removed by the disk's spelling";
  EXPECT_EQ(StoreReportLines(outcome),
            LowerCase(heldSource) + L"  (could not be read: held open by another program)\r\n");
}

// The database file and the settings file, chosen beside other files, are refused before anything
// is done for them: no File ID, no backup copy; the files beside them are stored with theirs.
TEST_F(StoreCommandTest, TheProgramsOwnFilesAreRefusedBesideTheFilesStored) {
  FixLocalClock(&kStoredAt);
  settings.EnableBackup = 1;
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b");
  WriteBytes(Database(), "");
  const std::wstring settingsFile = SettingsFile();
  WriteBytes(ToUtf8(settingsFile), "[All]\r\n");
  const CommandOutcome outcome = StoreAll({a, DatabaseName(), settingsFile, b});
  ReportStoreOutcome(host, outcome);
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a)), ToAnsi(LowerCase(b))}));
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1, 2})) << "no File ID went to a refused file";
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Store Files");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[0].text, L"These files were not stored:\r\n\r\n" +
                                    LowerCase(DatabaseName()) + L"  (it is the database file)\r\n" +
                                    LowerCase(settingsFile) + L"  (it is the settings file)\r\n");
  const std::wstring at = kStoredAtInNames;
  EXPECT_EQ(DataFolderFiles(),
            (std::vector<std::wstring>{FromUtf8(own_names::kDatabaseFile),
                                       L"quillbay_000001_" + at + L"_a.txt.bak",
                                       L"quillbay_000002_" + at + L"_b.txt.bak"}));
}

// With EnableBackup each stored file gets its copy in the data folder, whole (a large one too,
// beyond what the copies' threads may have waiting, and an empty one), named after its File ID,
// its storage time and its name, with "-" and ":" as "." over the whole name; nothing else is
// left there.
TEST_F(StoreCommandTest, BackupCopiesAreWrittenWholeUnderTheirStorageTimeNames) {
  FixLocalClock(&kStoredAt);
  settings.EnableBackup = 1;
  const std::string large = PatternBytes((size_t(9) << 20) + 123);
  const std::vector<std::pair<std::wstring, std::string>> sources = {
      {L"one.txt", "one"},
      {L"Large.Data", large},
      {L"empty", ""},
      {L"my notes-v2.txt", "notes"},
  };
  std::vector<std::wstring> paths;
  for (const auto& [name, bytes] : sources) paths.push_back(Source(name, bytes));
  const CommandOutcome outcome = StoreAll(paths);
  ReportStoreOutcome(host, outcome);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(StoredPaths().size(), sources.size());

  const std::wstring at = kStoredAtInNames;
  const std::vector<std::wstring> copies = {
      L"quillbay_000001_" + at + L"_one.txt.bak",
      L"quillbay_000002_" + at + L"_large.data.bak",
      L"quillbay_000003_" + at + L"_empty.bak",
      L"quillbay_000004_" + at + L"_my notes.v2.txt.bak",
  };
  std::vector<std::wstring> expected = copies;
  expected.insert(expected.begin(), FromUtf8(own_names::kDatabaseFile));
  EXPECT_EQ(DataFolderFiles(), expected);
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_TRUE(ReadBytes(ToUtf8(DataFolderPath() + copies[i])) == sources[i].second)
        << ToUtf8(copies[i]);
  }
}

TEST_F(StoreCommandTest, ACancelledStoreKeepsWhatItStoredAndSaysHowFarItGot) {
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

// A Cancel in the middle of a large file stores none of it and leaves no part of its backup copy;
// the file before it is stored with its copy, and the one after it is not tried.
TEST_F(StoreCommandTest, ACancelInsideAFileStoresNoneOfItNorItsCopy) {
  FixLocalClock(&kStoredAt);
  settings.EnableBackup = 1;
  const std::wstring a = Source(L"a.txt", "a"), c = Source(L"c.txt", "c");
  const std::wstring large = Source(L"large.bin", PatternBytes(size_t(3) << 20));
  host.cancelAtBytes = int64_t(1) << 20;
  const CommandOutcome outcome = StoreAll({a, large, c});
  ReportStoreOutcome(host, outcome);
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{ToAnsi(LowerCase(a))}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Stored 1 of 3 files; cancelled.");
  EXPECT_EQ(host.boxes[0].flags, 0x2040u) << "nothing failed";
  const std::wstring copyOfA = L"quillbay_000001_" + std::wstring(kStoredAtInNames) + L"_a.txt.bak";
  EXPECT_EQ(DataFolderFiles(),
            (std::vector<std::wstring>{FromUtf8(own_names::kDatabaseFile), copyOfA}));
  EXPECT_EQ(ReadBytes(ToUtf8(DataFolderPath() + copyOfA)), "a");
}

// A database file held by another program is said once for the command, above its files.
TEST_F(StoreCommandTest, AHeldDatabaseIsSaidOnceAboveTheFilesNotStored) {
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b");
  WriteBytes(Database(), "");
  HeldFile other(Database());
  ASSERT_TRUE(other.Held());
  const CommandOutcome outcome = StoreAll({a, b});
  ReportStoreOutcome(host, outcome);
  ASSERT_EQ(host.boxes.size(), 1u);
  const std::wstring reason = L"  (the database file is in use)";
  EXPECT_EQ(host.boxes[0].text, FromUtf8(DatabaseInUseText()) +
                                    L"\r\n\r\nThese files were not stored:\r\n\r\n" + LowerCase(a) +
                                    reason + L"\r\n" + LowerCase(b) + reason + L"\r\n");
}

TEST_F(StoreCommandTest, NoFileIdIsIssuedWhenTheSettingsCannotReserveIt) {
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

TEST_F(StoreCommandTest, WithViewDeletedTheStoredFileGetsNoRow) {
  settings.ViewDeleted = 1;
  CommandOutcome outcome(0, L"");
  EXPECT_TRUE(StoreOneFile(env, Source(L"a.txt", "a"), outcome));
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(StoredPaths().size(), 1u);
}

// Restore writes each checked record to its free original path without asking, and asks with
// Save As where a file is in the way; the name chosen gets the content.
TEST_F(StoreCommandTest, RestoreCheckedWritesFreePathsAndAsksWhereAFileIsInTheWay) {
  const std::wstring free = Source(L"free.txt", "free content");
  const std::wstring taken = Source(L"taken.txt", "taken content");
  StoreAll({free, taken});
  ASSERT_EQ(RemoveDiskFile(ToUtf8(free)), IoError::None);
  WriteBytes(ToUtf8(taken), "a newer file");
  const std::wstring chosen = InFiles(L"chosen.txt");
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
TEST_F(StoreCommandTest, SaveAsAnswersDecideWhatIsWrittenAndMarked) {
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b"),
                     c = Source(L"c.txt", "c"), d = Source(L"d.txt", "d");
  StoreAll({a, b, c, d});
  settings.DeleteOnRestore = 1;
  settings.AutoOverWrite = 0;
  dialogs.saveAsAnswers = {{SaveAsAnswer::Cancelled, L"", 0},
                           {SaveAsAnswer::Failed, L"", 0x3003},
                           {SaveAsAnswer::Chosen, InFiles(L"STOP"), 0}};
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

TEST_F(StoreCommandTest, RestoreRefusesTheDeletedViewAndSaysHowFarACancelGot) {
  settings.ViewDeleted = 1;
  RestoreCheckedFilesCommand(env);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Cannot restored deleted files!");
  EXPECT_EQ(host.boxes[0].caption, L"Restore");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);

  settings.ViewDeleted = 0;
  const std::wstring a = Source(L"a.txt", "a"), b = Source(L"b.txt", "b");
  StoreAll({a, b});
  ASSERT_EQ(RemoveDiskFile(ToUtf8(a)), IoError::None);
  ASSERT_EQ(RemoveDiskFile(ToUtf8(b)), IoError::None);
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
TEST_F(StoreCommandTest, RestoreSelectedMarksOnlyAWriteToTheOriginalPath) {
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(host.reloads, 1) << "the list is loaded again all the same";

  const std::wstring free = Source(L"free.txt", "free"), taken = Source(L"taken.txt", "taken");
  StoreAll({free, taken});
  ASSERT_EQ(RemoveDiskFile(ToUtf8(free)), IoError::None);
  settings.DeleteOnRestore = 1;
  host.selected = 1;
  RestoreSelectedFileCommand(env);
  EXPECT_EQ(ReadBytes(ToUtf8(LowerCase(free))), "free");
  const std::wstring chosen = InFiles(L"elsewhere.txt");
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
