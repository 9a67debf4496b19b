// "Compact Database", "Display Database Summary" and "Display Headers" through the real main
// window: the question, what the data folder holds afterwards, what the user is told when the
// compaction cannot finish, and the exact texts of both reports.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/command_line_store.h"
#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "tests/support/wine_trash.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"

namespace {

// "caption: 0x...." for each box, in the order they came up.
std::vector<std::wstring> CaptionsAndFlags(const std::vector<BoxSeen>& boxes) {
  std::vector<std::wstring> described;
  for (const BoxSeen& box : boxes) {
    wchar_t hex[16];
    swprintf(hex, 16, L"0x%04X", box.flags);
    described.push_back(box.caption + L": " + hex);
  }
  return described;
}

class DatabaseCommandsTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    Settings.UseRecycleBin = 0;
  }

  std::wstring CopyPath() const { return DatabasePath() + L".cpt"; }
  std::wstring TempPath() const { return DatabasePath() + L".tmp"; }

  // Four records of 10 bytes each, the second and the fourth deleted. Returns the bytes of the
  // first and third records as the file holds them.
  std::string StoreFourDeleteTwo() {
    for (int i = 1; i <= 4; ++i)
      Store(L"src\\file" + std::to_wstring(i) + L".txt", "content #" + std::to_string(i));
    Check(2);
    Check(4);
    SendCommand(ID_TB_DELETE);
    const std::string bytes = DatabaseBytes();
    const size_t record = header_layout::kHeaderSize + 10;
    EXPECT_EQ(bytes.size(), 4 * record);
    return bytes.substr(0, record) + bytes.substr(2 * record, record);
  }

  // A new start of the program on a database file of these bytes, quiet or with a window (whose
  // offer to repair is answered with Cancel): the boxes its start-up showed.
  std::vector<DialogSeen> StartUpOn(const std::string& bytes, bool quiet) {
    EXPECT_TRUE(WriteFileBytes(DatabasePath(), bytes));
    if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
    if (!quiet) ExpectDialog(Answer::Press(IDCANCEL));
    SetCommandLineTail(quiet ? L"quiet" : L"");
    RecoverDatabaseAtStartup();
    if (!quiet) EXPECT_TRUE(OpenWindow());
    return TakeDialogs();
  }

  // Answers the question with OK and runs the command; returns the dialogs that came up.
  std::vector<DialogSeen> CompactWithOk() {
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_COMPACT_DATABASE);
    return TakeDialogs();
  }

  // The single report box that command shows.
  DialogSeen Report(int command) {
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(command);
    std::vector<DialogSeen> dialogs = TakeDialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    return dialogs.empty() ? DialogSeen{} : dialogs[0];
  }
};

void ExpectOkOnly(const DialogSeen& box) {
  ASSERT_EQ(box.buttons.size(), 1u);
  EXPECT_EQ(box.buttons[0].id, IDOK);
}

void ExpectOkCancel(const DialogSeen& box) {
  ASSERT_EQ(box.buttons.size(), 2u);
  EXPECT_EQ(box.buttons[0].id, IDOK);
  EXPECT_EQ(box.buttons[1].id, IDCANCEL);
}

TEST_F(DatabaseCommandsTest, CancelAtTheQuestionChangesNoFile) {
  StoreFourDeleteTwo();
  ASSERT_TRUE(WriteFileBytes(CopyPath(), "an older copy"));
  ASSERT_TRUE(WriteFileBytes(TempPath(), "an older temporary file"));
  const std::string before = DatabaseBytes();

  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_MENU_COMPACT_DATABASE);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Compact Database");
  EXPECT_EQ(dialogs[0].text, L"Are you sure?");
  ASSERT_EQ(dialogs[0].buttons.size(), 2u);
  EXPECT_EQ(dialogs[0].buttons[0].id, IDOK);
  EXPECT_EQ(dialogs[0].buttons[1].id, IDCANCEL);
  EXPECT_TRUE(DatabaseBytes() == before);
  EXPECT_EQ(ReadFileBytes(CopyPath()), "an older copy");
  EXPECT_EQ(ReadFileBytes(TempPath()), "an older temporary file");
}

TEST_F(DatabaseCommandsTest, CompactionPurgesDeletedRecordsKeepsACopyAndTheListIsReloaded) {
  const std::string kept = StoreFourDeleteTwo();
  const std::string before = DatabaseBytes();

  EXPECT_EQ(CompactWithOk().size(), 1u);  // the question only

  EXPECT_TRUE(DatabaseBytes() == kept);
  EXPECT_TRUE(ReadFileBytes(CopyPath()) == before);
  EXPECT_FALSE(PathExists(TempPath()));
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3}));

  // MaxFileID is untouched: the next file still gets a new ID.
  Store(L"src\\after.txt", "after");
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3, 5}));
}

TEST_F(DatabaseCommandsTest, WithTheRecycleBinOnTheFormerCopyGoesThere) {
  StoreFourDeleteTwo();
  ASSERT_EQ(CompactWithOk().size(), 1u);
  const std::string firstCopy = ReadFileBytes(CopyPath());
  Settings.UseRecycleBin = 1;

  EXPECT_EQ(CompactWithOk().size(), 1u);

  EXPECT_TRUE(ReadFileBytes(CopyPath()) == DatabaseBytes()) << "nothing was deleted since";
  const std::wstring trashFolder = WineTrashPathOf(L"");
  if (trashFolder.empty()) return;
  bool found = false;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((trashFolder + L"_torveldata*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (ReadFileBytes(trashFolder + entry.cFileName) != firstCopy) continue;
      found = true;
      RemoveFromWineTrash(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  EXPECT_TRUE(found) << "the copy of the first compaction is in the Recycle Bin";
}

// A database whose walk stops before its end is never compacted: the user is told where it stops
// and which tool shows it.
TEST_F(DatabaseCommandsTest, DamagedDatabaseIsRefusedWithTheOffsetAndTheDumpTool) {
  WriteDatabase({{"c:\\a.txt", 10, 1}, {"c:\\b.txt", 10, 2, 0}, {"c:\\c.txt", 10, 3}});
  std::string damaged = DatabaseBytes();
  damaged[510 + header_layout::kFileSize.offset + 3] = 0x40;  // FileSize past the end
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), damaged));
  ExpectDialog(Answer::Press(IDOK));

  const std::vector<DialogSeen> dialogs = CompactWithOk();

  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Compact Database");
  EXPECT_TRUE(Contains(dialogs[1].text, L"damaged at byte offset 510,")) << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"quillbay_dump " + DatabasePath()));
  EXPECT_TRUE(Contains(dialogs[1].text, L"The database was left unchanged."));
  ExpectOkOnly(dialogs[1]);
  EXPECT_TRUE(DatabaseBytes() == damaged);
  EXPECT_FALSE(PathExists(CopyPath()));
  EXPECT_FALSE(PathExists(TempPath()));
}

// Start-up puts a finished compaction in place of an empty database file and says so once; a
// quiet run says nothing but recovers the same.
TEST_F(DatabaseCommandsTest, StartUpRecoversAFinishedCompactionAndSaysSoOnce) {
  WriteDatabase({{"c:\\a.txt", 10, 1}, {"c:\\c.txt", 20, 3}});
  const std::string compacted = DatabaseBytes();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with a window");
    ASSERT_TRUE(WriteFileBytes(TempPath(), compacted));
    ASSERT_TRUE(WriteFileBytes(DatabasePath(), ""));
    if (!quiet) ExpectDialog(Answer::Press(IDOK));

    SetCommandLineTail(quiet ? L"quiet" : L"");
    RecoverDatabaseAtStartup();

    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), quiet ? 0u : 1u);
    if (!quiet) {
      EXPECT_EQ(dialogs[0].caption, L"Compact Database");
      EXPECT_TRUE(Contains(dialogs[0].text, DatabasePath())) << ToAnsi(dialogs[0].text);
      ExpectOkOnly(dialogs[0]);
    }
    EXPECT_TRUE(DatabaseBytes() == compacted);
    EXPECT_FALSE(PathExists(TempPath()));
    SetCommandLineTail(L"");
    RecoverDatabaseAtStartup();
    EXPECT_TRUE(TakeDialogs().empty()) << "said once";
  }
}

// A database file whose walk stops short of its end for any reason but an unfinished store is
// damage: start-up keeps every byte, says so once in the window, and puts it on the report of a
// quiet run (whose exit code is then 1). Here one FileSize grew from 3,000 to 3,064, so the walk
// lands in the last record's header with fewer than 500 bytes left.
TEST_F(DatabaseCommandsTest, StartUpSaysOnceThatTheDatabaseIsDamagedAndKeepsEveryByte) {
  WriteDatabase({{"c:\\a.txt", 10, 1}, {"c:\\b.txt", 3000, 2}, {"c:\\c.txt", 40, 3}});
  std::string damaged = DatabaseBytes();
  damaged[510 + 270] = char(0xF8);  // 3,064 = 0x0BF8
  damaged[510 + 271] = char(0x0B);
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with a window");
    const std::vector<DialogSeen> dialogs = StartUpOn(damaged, quiet);
    ASSERT_EQ(dialogs.size(), quiet ? 0u : 1u);
    if (!quiet) {
      EXPECT_EQ(dialogs[0].caption, kProgramTitle);
      EXPECT_TRUE(Contains(dialogs[0].text, L"The database file " + DatabasePath() +
                                                L" is damaged at byte offset 4,074"))
          << ToAnsi(dialogs[0].text);
      EXPECT_TRUE(Contains(dialogs[0].text, L"Repair the database now?"));
      ExpectOkCancel(dialogs[0]);
    }
    EXPECT_EQ(CommandLineExitCode(), quiet ? 1 : 0);
    EXPECT_TRUE(DatabaseBytes() == damaged);
  }
}

// A record whose ActiveFlag is neither 0 nor 1 is damage of that record only: a quiet run says it
// on its report (standard error) with the rest of what start-up says, and stores the files it
// names into the database as usual, so its exit code stays 0.
TEST_F(DatabaseCommandsTest, QuietRunSaysADamagedActiveFlagOnItsReportAndStillStores) {
  WriteDatabase({{"c:\\a.txt", 10, 1}, {"c:\\b.txt", 20, 2, -1}, {"c:\\c.txt", 30, 3, 2}});
  const std::string before = DatabaseBytes();
  const std::wstring original = MakeFile(L"src\\new.txt", "new");
  const std::wstring reportPath = Folder() + L"\\report.txt";
  DestroyWindow(MainWindow);  // a new start of the program
  HANDLE report = CreateFileW(reportPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(report, INVALID_HANDLE_VALUE);
  const HANDLE formerError = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, report);

  // As the program starts: the tail, start-up recovery, then the window, which stores and ends.
  SetCommandLineTail(L"quiet \"" + original + L"\"");
  RecoverDatabaseAtStartup();
  const HWND window = OpenMainWindow();
  PumpPending();

  SetStdHandle(STD_ERROR_HANDLE, formerError);
  CloseHandle(report);
  EXPECT_EQ(window, nullptr);
  EXPECT_TRUE(TakeDialogs().empty());
  const std::wstring said = FromUtf8(ReadFileBytes(reportPath));
  EXPECT_TRUE(Contains(said, L"The database file " + DatabasePath() +
                                 L" has 2 records whose active flag is damaged (neither 0 nor 1), "
                                 L"the first File ID 2 at byte offset 510: they are shown among "
                                 L"the deleted files (ViewX), where UnDelete makes them active "
                                 L"again.\r\n"))
      << ToAnsi(said);
  EXPECT_EQ(CommandLineExitCode(), 0) << "every named file was stored";
  const std::string after = DatabaseBytes();
  EXPECT_TRUE(after.substr(0, before.size()) == before) << "the records before stay as they were";
  EXPECT_EQ(ActiveIds(after), (std::vector<int32_t>{1, 4}));
}

// A file that stops making sense and also holds a damaged flag before that point: one box, over
// the window, says both, the damage first, and offers Repair Database; a quiet run's exit code is
// 1 for the damage.
TEST_F(DatabaseCommandsTest, DamageAndADamagedActiveFlagAreSaidInOneText) {
  WriteDatabase({{"c:\\a.txt", 10, 1}, {"c:\\b.txt", 20, 2, 3}, {"c:\\c.txt", 30, 3}});
  std::string damaged = DatabaseBytes();
  damaged.replace(1030 + size_t(header_layout::kFileSize.offset), 4, 4, char(0xFF));  // -1
  const std::wstring database = DatabasePath();
  const std::wstring expected =
      L"The database file " + database +
      L" is damaged at byte offset 1,030, where its records "
      L"stop making sense. Nothing was removed from it: the files before that point, and those "
      L"found after it, are listed. Until the file is repaired, no files are stored into it and "
      L"it is not compacted.\r\n\r\nThe database file " +
      database +
      L" has 1 record whose "
      L"active flag is damaged (neither 0 nor 1), File ID 2 at byte offset 510: it is shown among "
      L"the deleted files (ViewX), where UnDelete makes it active again.\r\n\r\nRepair Database "
      L"writes a new database of every record that reads whole, before and after the damage. The "
      L"damaged file is kept as it is beside it, and the bytes that belong to no record go to a "
      L"salvage file. (Actions > Repair Database)\r\n\r\nRepair the database now?";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with a window");
    const std::vector<DialogSeen> dialogs = StartUpOn(damaged, quiet);
    ASSERT_EQ(dialogs.size(), quiet ? 0u : 1u);
    if (!quiet) {
      EXPECT_EQ(dialogs[0].caption, kProgramTitle);
      EXPECT_EQ(dialogs[0].text, expected);
      ExpectOkCancel(dialogs[0]);
    }
    EXPECT_EQ(CommandLineExitCode(), quiet ? 1 : 0);
    EXPECT_TRUE(DatabaseBytes() == damaged);
  }
  SetCommandLineTail(L"");
}

// Another program holds the database file while the program starts: the window says so once
// instead of showing an empty list, and a quiet run stores nothing, keeps its original and exits 1.
TEST_F(DatabaseCommandsTest, StartUpWithTheDatabaseHeldSaysItIsInUse) {
  WriteDatabase({{"c:\\a.txt", 10, 1}});
  const std::string before = DatabaseBytes();
  const std::wstring original = MakeFile(L"src\\new.txt", "new");
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with a window");
    if (IsWindow(MainWindow)) DestroyWindow(MainWindow);  // a new start of the program
    HANDLE holder =
        CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    if (!quiet) ExpectDialog(Answer::Press(IDOK));
    Settings.DeleteOriginal = 1;

    const HWND window = OpenWindow(quiet ? L"quiet \"" + original + L"\"" : L"");
    CloseHandle(holder);

    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), quiet ? 0u : 1u);
    if (!quiet) {
      EXPECT_EQ(dialogs[0].text, ListLoadFailureText(IoError::SharingViolation));
      ExpectOkOnly(dialogs[0]);
      EXPECT_TRUE(ListRows().empty());
    } else {
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(CommandLineExitCode(), 1);
      EXPECT_TRUE(PathExists(original));
    }
    EXPECT_TRUE(DatabaseBytes() == before);
  }
}

TEST_F(DatabaseCommandsTest, FailedWriteToTheTemporaryFileTellsTheUserAndLeavesTheDatabase) {
  StoreFourDeleteTwo();
  const std::string before = DatabaseBytes();
  // Write 1 is the first header into the temporary file.
  FailWriteNumber(1);
  ExpectDialog(Answer::Press(IDOK));
  ExpectDialog(Answer::Press(IDOK));

  SendCommand(ID_MENU_COMPACT_DATABASE);

  FailWriteNumber(0);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Compact Database");
  EXPECT_TRUE(Contains(dialogs[1].text, TempPath())) << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"disk full")) << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"The database was left unchanged."))
      << ToAnsi(dialogs[1].text);
  ExpectOkOnly(dialogs[1]);
  EXPECT_TRUE(DatabaseBytes() == before);
  EXPECT_FALSE(PathExists(TempPath()));
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3}));
}

// A database file that cannot be replaced stays as it was, and no temporary file is left beside
// it: every record in it is still in the database file. The copy of the first compaction went the
// user's way just before the replacement. (Windows refuses to replace a read-only file; Wine
// replaces it, so the failure is injected at the replacement, the run's last write.)
TEST_F(DatabaseCommandsTest, DatabaseThatCannotBeReplacedIsKeptAndTheUserTold) {
  StoreFourDeleteTwo();
  const std::string before = DatabaseBytes();
  FailWriteNumber(0);
  CompactWithOk();
  // The last write is the flush that puts the replacement on the disk; the replacement is before.
  const int replacement = WritesSeen() - 1;
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), before));
  ExpectDialog(Answer::Press(IDOK));
  FailWriteNumber(replacement);

  const std::vector<DialogSeen> dialogs = CompactWithOk();

  FailWriteNumber(0);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Compact Database");
  EXPECT_TRUE(Contains(dialogs[1].text, L"could not take the place of " + DatabasePath()))
      << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"The database was left unchanged."));
  ExpectOkOnly(dialogs[1]);
  EXPECT_TRUE(DatabaseBytes() == before);
  EXPECT_FALSE(PathExists(TempPath()));
  EXPECT_FALSE(PathExists(CopyPath()));
}

// The copy of the last compaction that the removal left where it was (a hidden file, which the
// program never deletes) is not written over by the new copy: nothing is compacted, and the user
// is told which file is in the way.
TEST_F(DatabaseCommandsTest, FormerCopyThatCouldNotBeRemovedStopsTheCompaction) {
  StoreFourDeleteTwo();
  const std::string before = DatabaseBytes();
  ASSERT_TRUE(WriteFileBytes(CopyPath(), "the copy of an earlier compaction"));
  ASSERT_TRUE(SetFileAttributesW(CopyPath().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ExpectDialog(Answer::Press(IDOK));

  const std::vector<DialogSeen> dialogs = CompactWithOk();

  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Compact Database");
  EXPECT_TRUE(Contains(dialogs[1].text, L"the copy made by the last compaction, " + CopyPath() +
                                            L", could not be removed"))
      << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"The database was left unchanged."));
  ExpectOkOnly(dialogs[1]);
  SetFileAttributesW(CopyPath().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(CopyPath()), "the copy of an earlier compaction");
  EXPECT_TRUE(DatabaseBytes() == before);
  EXPECT_FALSE(PathExists(TempPath()));
}

// A replacement that stops half way and cannot move the database file back to its name: the
// compacted file is kept, the user is told where each file is (the former database file is the
// copy already), and the next start puts the compacted file in place.
TEST_F(DatabaseCommandsTest, ReplacementThatCouldNotMoveTheDatabaseBackKeepsTheCompactedFile) {
  const std::string kept = StoreFourDeleteTwo();
  const std::string before = DatabaseBytes();
  FailNextReplaceHalfWay();
  ExpectDialog(Answer::Press(IDOK));

  const std::vector<DialogSeen> dialogs = CompactWithOk();

  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Compact Database");
  for (const std::wstring& named :
       {L"could not take the place of " + DatabasePath(), L"it is now\r\n" + CopyPath(),
        L"The compacted file " + TempPath() + L" was kept",
        L"the database as it was before compacting stays as the copy " + CopyPath()}) {
    EXPECT_TRUE(Contains(dialogs[1].text, named)) << ToAnsi(named) << "\n"
                                                  << ToAnsi(dialogs[1].text);
  }
  ExpectOkOnly(dialogs[1]);
  EXPECT_TRUE(ReadFileBytes(TempPath()) == kept);
  EXPECT_TRUE(ReadFileBytes(CopyPath()) == before);

  ExpectDialog(Answer::Press(IDOK));
  SetCommandLineTail(L"");
  RecoverDatabaseAtStartup();
  EXPECT_EQ(TakeDialogs().size(), 1u) << "the compacted file was put in place, and that is said";
  EXPECT_TRUE(DatabaseBytes() == kept);
  EXPECT_TRUE(ReadFileBytes(CopyPath()) == before);
  EXPECT_FALSE(PathExists(TempPath()));
}

// A store that never finished and cannot be cut off at start-up is said, with its cause; the
// records before it stay listed.
TEST_F(DatabaseCommandsTest, StartUpSaysWhenAnUnfinishedStoreCouldNotBeCutOff) {
  WriteDatabase({{"c:\\a.txt", 10, 1}});
  const std::string first = DatabaseBytes();
  const FileHeader mark = PendingMarkAt(int64_t(first.size()));
  const std::string unfinished = first + std::string(mark.bytes.begin(), mark.bytes.end());
  FailWriteNumber(1);  // the cut's flush

  const std::vector<DialogSeen> dialogs = StartUpOn(unfinished, false);

  FailWriteNumber(0);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, kProgramTitle);
  EXPECT_TRUE(Contains(dialogs[0].text, L"The database file " + DatabasePath() +
                                            L" ends with a store that never finished, from "
                                            L"byte offset 510, and that part could not be cut "
                                            L"off (disk full)."))
      << ToAnsi(dialogs[0].text);
  ExpectOkOnly(dialogs[0]);
}

TEST_F(DatabaseCommandsTest, EmptyDatabaseReportsNoFilesUnderEachReportsCaption) {
  const struct {
    int command;
    const wchar_t* caption;
  } cases[] = {
      {ID_TB_ACTIONS, L"Database Summary"},
      {ID_MENU_DATABASE_SUMMARY, L"Database Summary"},
      {ID_MENU_DISPLAY_HEADERS, L"Header Summary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToAnsi(c.caption));
    const DialogSeen box = Report(c.command);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, L"No files in database!");
    ExpectOkOnly(box);
  }
}

// Questions, reports and refusals each carry their own buttons and icon, task-modal.
TEST_F(DatabaseCommandsTest, EveryBoxHasTheFlagsOfItsKind) {
  StoreFourDeleteTwo();
  const struct {
    const char* what;
    int command;
    std::vector<int> answers;
    int failWrite;
    std::vector<std::wstring> boxes;
  } cases[] = {
      {"question", ID_MENU_COMPACT_DATABASE, {IDCANCEL}, 0, {L"Compact Database: 0x2021"}},
      {"summary", ID_MENU_DATABASE_SUMMARY, {IDOK}, 0, {L"Database Summary: 0x2040"}},
      {"header listing", ID_MENU_DISPLAY_HEADERS, {IDOK}, 0, {L"Header Summary: 0x2040"}},
      {"compaction that fails",
       ID_MENU_COMPACT_DATABASE,
       {IDOK, IDOK},
       2,
       {L"Compact Database: 0x2021", L"Compact Database: 0x2030"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int answer : c.answers) ExpectDialog(Answer::Press(answer));
    MessageBoxRecorder recorder;
    FailWriteNumber(c.failWrite);
    SendCommand(c.command);
    FailWriteNumber(0);
    EXPECT_EQ(TakeDialogs().size(), c.answers.size());
    EXPECT_EQ(CaptionsAndFlags(recorder.Boxes()), c.boxes);
  }
}

TEST_F(DatabaseCommandsTest, ReportsCountEveryRecordWhateverTheView) {
  CalendarTime written{2010, 3, 5, 14, 7, 9}, stored{2010, 3, 6, 9, 15, 0};
  FixFileTimes(&written);
  FixLocalClock(&stored);
  Store(L"src\\one.txt", std::string(4000, 'a'));
  Store(L"src\\two.dat", std::string(2048, 'b'));
  Store(L"src\\three", std::string(6000, 'c'));
  Store(L"src\\four.txt", std::string(240, 'd'));
  Check(2);
  SendCommand(ID_TB_DELETE);

  const DialogSeen summary = Report(ID_TB_ACTIONS);
  EXPECT_EQ(summary.caption, L"Database Summary");
  EXPECT_EQ(summary.text,
            L"Active Files:  \t3\t10,240 bytes\r\n"
            L"Deleted Files: \t1\t2,048 bytes\r\n"
            L"Headers:       \t4\t2,000 bytes\r\n"
            L"\r\n"
            L"Database Size: 14,288 bytes");
  ExpectOkOnly(summary);

  const std::wstring dates = L"\r\n2010-03-05  14:07:09\r\n2010-03-06  09:15:00\r\n";
  const DialogSeen headers = Report(ID_MENU_DISPLAY_HEADERS);
  EXPECT_EQ(headers.caption, L"Header Summary");
  EXPECT_EQ(headers.text,
            L"File Headers"
            L"\r\n\r\none.txt\r\n4,000 bytes" +
                dates +
                L"1\r\nActive"
                L"\r\n\r\ntwo.dat\r\n2,048 bytes" +
                dates +
                L"2\r\nInactive"
                L"\r\n\r\nthree\r\n6,000 bytes" +
                dates +
                L"3\r\nActive"
                L"\r\n\r\nfour.txt\r\n240 bytes" +
                dates + L"4\r\nActive");
  ExpectOkOnly(headers);
}

// Runs the built program (QB_PROGRAM, a Unix path that Wine sees on drive Z:) as a second
// running copy in this program folder, with tail, and waits for it to end; returns its exit code.
DWORD RunSecondCopy(const std::wstring& folder, const std::wstring& tail) {
  wchar_t built[1024] = {};
  if (!GetEnvironmentVariableW(L"QB_PROGRAM", built, 1024)) return DWORD(-1);
  std::wstring source = built;
  if (!source.empty() && source[0] == L'/') source = L"Z:" + source;
  std::replace(source.begin(), source.end(), L'/', L'\\');
  const std::wstring exe = folder + L"\\quillbay.exe";
  if (!CopyFileW(source.c_str(), exe.c_str(), FALSE)) return DWORD(-1);
  std::wstring commandLine = L"\"" + exe + L"\" " + tail;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return DWORD(-1);
  }
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The window read MaxFileID 2; meanwhile another running copy stored x as File ID 3. The window
// deletes x, compacts (x now lives only in the .cpt copy) and closes, saving its settings. The
// next store must not be given File ID 3 again.
TEST_F(DatabaseCommandsTest, AnotherCopysFileIdIsNeverIssuedAgainAfterCompactAndClose) {
  wchar_t built[8];
  if (!GetEnvironmentVariableW(L"QB_PROGRAM", built, 8)) GTEST_SKIP() << "QB_PROGRAM is not set";
  Store(L"src\\a.txt", "a");
  Store(L"src\\b.txt", "b");
  ASSERT_EQ(Settings.MaxFileID, 2);
  const std::wstring x = MakeFile(L"src\\x.txt", "x by the other copy");
  ASSERT_EQ(RunSecondCopy(Folder(), L"quiet \"" + x + L"\""), 0u);
  ASSERT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2, 3}));

  SendCommand(ID_TB_VIEW_DELETED);  // the list is read again: x appears
  SendCommand(ID_TB_VIEW_DELETED);
  ASSERT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 2, 3}));
  Check(3);
  SendCommand(ID_TB_DELETE);
  EXPECT_EQ(CompactWithOk().size(), 1u);
  ASSERT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(ActiveIds(ReadFileBytes(CopyPath())), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(DeletedIds(ReadFileBytes(CopyPath())), (std::vector<int32_t>{3}));
  CloseWindow();
  EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), 3) << "MaxFileID never goes down";

  const std::wstring y = MakeFile(L"src\\y.txt", "y");
  ASSERT_EQ(RunSecondCopy(Folder(), L"quiet \"" + y + L"\""), 0u);
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2, 4}))
      << "File ID 3 belongs to x in " << ToAnsi(CopyPath());
}

// The window opened before any file was stored (MaxFileID 0 in memory); another running copy then
// stored x as File ID 1. In the window: the list read again, Check All, Delete, Compact (x now
// lives only in the .cpt copy), and a file dropped on the window. The drop's File ID is issued from
// the settings file's MaxFileID, which the other copy raised, never from the window's stale one.
TEST_F(DatabaseCommandsTest, DropAfterAnotherCopysStoreAndACompactionGetsAFileIdOfItsOwn) {
  wchar_t built[8];
  if (!GetEnvironmentVariableW(L"QB_PROGRAM", built, 8)) GTEST_SKIP() << "QB_PROGRAM is not set";
  ASSERT_EQ(Settings.MaxFileID, 0);
  const std::wstring x = MakeFile(L"src\\x.txt", "x by the other copy");
  ASSERT_EQ(RunSecondCopy(Folder(), L"quiet \"" + x + L"\""), 0u);
  ASSERT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), 1);

  SendCommand(ID_TB_VIEW_DELETED);  // the list is read again: x appears
  SendCommand(ID_TB_VIEW_DELETED);
  ASSERT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1}));
  SendCommand(ID_MENU_CHECK_ALL);
  SendCommand(ID_TB_DELETE);
  EXPECT_EQ(CompactWithOk().size(), 1u);
  ASSERT_EQ(DatabaseBytes(), "");
  ASSERT_EQ(DeletedIds(ReadFileBytes(CopyPath())), (std::vector<int32_t>{1}));

  const std::wstring dropped = MakeFile(L"src\\dropped.txt", "dropped on the window");
  SendMessageW(MainWindow, WM_DROPFILES, WPARAM(NewDropHandle({dropped})), 0);
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{2}))
      << "File ID 1 belongs to x in " << ToAnsi(CopyPath());
  EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), 2);
}

// A new File ID is reserved in the settings file before it is used: while the settings cannot be
// saved (a folder stands where the save writes its temporary file), nothing is stored, and the
// report says why.
TEST_F(DatabaseCommandsTest, AStoreWhoseFileIdCannotBeReservedStoresNothingAndSaysWhy) {
  SaveSettings(nullptr);
  ASSERT_TRUE(CreateDirectoryW(SettingsTempFile().c_str(), nullptr));
  const std::wstring dropped = MakeFile(L"src\\dropped.txt", "dropped on the window");
  ExpectDialog(Answer::Press(IDOK));
  SendMessageW(MainWindow, WM_DROPFILES, WPARAM(NewDropHandle({dropped})), 0);
  RemoveDirectoryW(SettingsTempFile().c_str());
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Store Files");
  EXPECT_TRUE(Contains(dialogs[0].text, LowerCase(dropped) +
                                            L"  (no File ID could be reserved for it: the "
                                            L"settings file " +
                                            SettingsPath() + L" could not be written)"))
      << ToAnsi(dialogs[0].text);
  EXPECT_EQ(DatabaseBytes(), "");
  EXPECT_TRUE(ListRows().empty());
}

}  // namespace
