// The progress window of long commands in the real main window: it appears for a long store and
// a long restore, owned by the disabled main window; its Cancel stops the command at the next safe
// point, and what the command reports as done is exactly what is on the disk; a cancelled
// compaction leaves the database byte for byte as it was; a quiet run shows no window. "Long" is
// made cheap by showing the window from the first safe point on and bringing it up to date at
// every one; the Cancel is pressed when the window shows a chosen text, never after a time.
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "commands/backup.h"
#include "commands/own_files.h"
#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_capture.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/long_operation.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

namespace {

// What the progress window showed, seen as the program writes its label; and the Cancel button
// pressed (a real BM_CLICK, handled when the command next dispatches messages) once the label
// holds cancelAt and the row table holds at least cancelOnceListed rows.
struct ProgressWatch {
  std::wstring cancelAt;
  int cancelOnceListed = 0;
  std::wstring captureTo;  // a BMP of the main window with the progress window, taken at cancelAt
  HANDLE clickedEvent = nullptr;  // set once the Cancel is pressed (for another thread to wait on)
  std::vector<std::wstring> labels;
  bool ownedByMainWindow = false;
  bool mainWindowDisabled = false;
  bool clicked = false;
  // Instead of the Cancel click: the system's logoff question to the main window, as it arrives
  // while the command dispatches messages.
  bool endSessionInstead = false;
};
ProgressWatch* Watch = nullptr;
HHOOK WatchHook = nullptr;

LRESULT CALLBACK WatchLabels(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  wchar_t className[64] = {};
  HWND parent = code == HC_ACTION && call->message == WM_SETTEXT ? GetParent(call->hwnd) : nullptr;
  if (parent) GetClassNameW(parent, className, 64);
  if (Watch && parent && std::wstring(className) == ProgressWindow::kClassName) {
    const std::wstring text = reinterpret_cast<const wchar_t*>(call->lParam);
    Watch->labels.push_back(text);
    Watch->ownedByMainWindow = GetWindow(parent, GW_OWNER) == MainWindow;
    Watch->mainWindowDisabled = !IsWindowEnabled(MainWindow);
    if (!Watch->clicked && !Watch->cancelAt.empty() && Contains(text, Watch->cancelAt) &&
        RowCount() >= Watch->cancelOnceListed) {
      Watch->clicked = true;
      if (Watch->clickedEvent) SetEvent(Watch->clickedEvent);
      if (!Watch->captureTo.empty()) CaptureWindowToBmp(MainWindow, Watch->captureTo);
      if (Watch->endSessionInstead) {
        PostMessageW(MainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
      } else {
        PostMessageW(GetDlgItem(parent, IDCANCEL), BM_CLICK, 0, 0);
      }
    }
  }
  return CallNextHookEx(WatchHook, code, wParam, lParam);
}

class ProgressTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    SetProgressWindowTiming(0, 0);
    Watch = &watch_;
    WatchHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchLabels, nullptr, GetCurrentThreadId());
    ASSERT_NE(WatchHook, nullptr);
  }
  void TearDown() override {
    UnhookWindowsHookEx(WatchHook);
    Watch = nullptr;
    SetProgressWindowTiming(500, 100);
    StoredFilesTest::TearDown();
  }

  // Every header of the database file; the walk must end exactly at the file's length.
  std::vector<FileHeader> WalkedRecords() {
    std::vector<FileHeader> headers;
    Database db;
    EXPECT_TRUE(OpenDatabase(db));
    EXPECT_EQ(ScanRecords(db,
                          [&](const RecordCursor& record) {
                            headers.push_back(record.header);
                            return Visit::Continue;
                          }),
              IoError::None);
    const WalkSummary walk = WalkWholeFile(db);
    EXPECT_EQ(walk.end, WalkEnd::AtEnd);
    EXPECT_EQ(walk.stopsAt, db.length);
    CloseDatabase(db);
    return headers;
  }

  void ExpectWindowSeenOverADisabledMainWindow() {
    EXPECT_FALSE(watch_.labels.empty()) << "no progress window";
    EXPECT_TRUE(watch_.ownedByMainWindow);
    EXPECT_TRUE(watch_.mainWindowDisabled) << "the main window took input meanwhile";
    EXPECT_EQ(OwnWindowOfClass(ProgressWindow::kClassName), nullptr) << "left behind";
    EXPECT_TRUE(IsWindowEnabled(MainWindow)) << "not enabled again";
  }

  ProgressWatch watch_;
};

TEST_F(ProgressTest, CancelledFolderStoreKeepsExactlyTheFilesItReportsStored) {
  for (int i = 0; i < 30; ++i) MakeFile(L"src\\file" + std::to_wstring(i) + L".txt", "content");
  watch_.cancelAt = L"Storing 12 of 30: ";
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({Folder() + L"\\src"});

  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Store Files");
  EXPECT_EQ(dialogs[0].text, L"Stored 11 of 30 files; cancelled.");
  const std::vector<FileHeader> records = WalkedRecords();
  ASSERT_EQ(records.size(), 11u);
  const std::vector<std::vector<std::wstring>> rows = ListRows();
  ASSERT_EQ(rows.size(), 11u) << "one row per stored file";
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(FromAnsi(records[i].OriginalPath()), LowerCase(rows[i][kColumnOriginalPath - 1]));
  }
  EXPECT_EQ(DataFolderFiles(L"quillbay_*.bak").size(), 11u) << "a backup copy per stored file";
}

// Cancel while the backup copies of a drop are still being written beside the store, one of them
// of a file larger than the content allowed to wait for the copies' threads: each stored record
// has its whole copy, no file that was not stored has a copy or any part of one, and the write
// journal is gone.
TEST_F(ProgressTest, CancelWhileBackupCopiesAreWrittenKeepsEachStoredRecordsWholeCopyAndNoOther) {
  std::vector<std::wstring> files;
  for (int i = 0; i < 8; ++i) {
    const std::string content =
        i == 2 ? std::string(9 * (1 << 20) + 5, 'L') : std::string(1000 + i, char('a' + i));
    files.push_back(MakeFile(L"src\\file" + std::to_wstring(i) + L".txt", content));
  }
  watch_.cancelAt = L"Storing 6 of 8: ";
  ExpectDialog(Answer::Press(IDOK));
  DropFiles(files);

  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, L"Stored 5 of 8 files; cancelled.");
  const std::vector<FileHeader> records = WalkedRecords();
  ASSERT_EQ(records.size(), 5u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(FromAnsi(records[i].OriginalPath()), LowerCase(files[i]));
    EXPECT_TRUE(ReadFileBytes(BackupFileName(records[i])) == ReadFileBytes(files[i])) << i;
  }
  EXPECT_EQ(DataFolderFiles(L"quillbay_*.bak").size(), 5u) << "a backup copy per stored file";
  EXPECT_TRUE(DataFolderFiles(L"*.journal").empty());
}

// A logoff during a long store stops it at the next safe point as Cancel does: what it reports
// stored is on the disk, and the settings are saved at the question, before the session ends.
// When the session goes on after all, the next command runs to its end.
TEST_F(ProgressTest, LogoffStopsALongStoreAtItsNextSafePointAndSavesTheSettings) {
  for (int i = 0; i < 30; ++i) MakeFile(L"src\\file" + std::to_wstring(i) + L".txt", "content");
  // A change only the window knows of yet: a column dragged wider (its width is saved with the
  // settings).
  ListView_SetColumnWidth(FileList, 0, 222);
  ASSERT_NE(ReadSetting(L"ColumnWidths").substr(0, 4), L"222 ");
  watch_.cancelAt = L"Storing 12 of 30: ";
  watch_.endSessionInstead = true;
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({Folder() + L"\\src"});

  ExpectWindowSeenOverADisabledMainWindow();
  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, L"Stored 11 of 30 files; cancelled.");
  EXPECT_EQ(WalkedRecords().size(), 11u);
  EXPECT_EQ(ListRows().size(), 11u);
  EXPECT_EQ(ReadSetting(L"ColumnWidths").substr(0, 4), L"222 ") << "not saved at the question";

  SendMessageW(MainWindow, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // the logoff was called off
  for (int i = 0; i < 5; ++i) MakeFile(L"more\\file" + std::to_wstring(i) + L".txt", "more");
  watch_ = ProgressWatch{};
  DropFiles({Folder() + L"\\more"});
  EXPECT_EQ(WalkedRecords().size(), 16u);
  EXPECT_TRUE(TakeDialogs().empty());
}

// Inside a large file a cancel abandons its record like a failed write; the files stored before
// it in the same command are flushed and stay.
TEST_F(ProgressTest, CancelInsideALargeFileCutsItsRecordAndKeepsTheFileBefore) {
  const std::wstring small = MakeFile(L"src\\small.txt", "small");
  const std::wstring large = MakeFile(L"src\\large.bin", std::string(3 * (1 << 20) + 7, 'L'));
  watch_.cancelAt = L"1,048,576 of 3,145,735 bytes";
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({small, large});

  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, L"Stored 1 of 2 files; cancelled.");
  const std::vector<FileHeader> records = WalkedRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(FromAnsi(records[0].OriginalPath()), LowerCase(small));
  EXPECT_EQ(DatabaseBytes().size(), 500u + 5u) << "the large file's record was cut off";
  EXPECT_EQ(DataFolderFiles(L"quillbay_*.bak").size(), 1u) << "its backup copy went too";
  EXPECT_TRUE(PathExists(large));
}

// Create Backup and viewing copy a large record in chunks with progress; Cancel inside it leaves
// no copy and no part of one, says so, and opens nothing.
TEST_F(ProgressTest, CancelInsideALargeCopyForBackupOrViewingLeavesNoFile) {
  Store(L"src\\large.txt", std::string(3 * (1 << 20) + 7, 'L'));
  const size_t copies = DataFolderFiles(L"quillbay_*").size();
  Select(1);

  watch_ = ProgressWatch{};
  watch_.cancelAt = L"1,048,576 of 3,145,735 bytes";
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_CREATE_BACKUP);
  ExpectWindowSeenOverADisabledMainWindow();
  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Create Backup");
  EXPECT_EQ(dialogs[0].text.rfind(L"The backup copy was not made; cancelled.\r\n", 0), 0u)
      << ToAnsi(dialogs[0].text);
  EXPECT_EQ(DataFolderFiles(L"quillbay_*").size(), copies) << "a cancelled copy stayed";

  watch_ = ProgressWatch{};
  watch_.cancelAt = L"1,048,576 of 3,145,735 bytes";
  ExpectDialog(Answer::Press(IDOK));
  DoubleClickList();
  ExpectWindowSeenOverADisabledMainWindow();
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"View File");
  EXPECT_EQ(dialogs[0].text, L"The file was not opened; cancelled.");
  EXPECT_TRUE(DataFolderFiles(L"_tempfile*").empty()) << "a cancelled view file stayed";
  EXPECT_TRUE(DataFolderFiles(L"*.quillbay-part").empty());
}

TEST_F(ProgressTest, CancelledRestoreWritesExactlyTheFilesItReportsRestored) {
  const std::wstring out = Folder() + L"\\out\\";
  std::vector<std::wstring> sources;
  for (int i = 0; i < 20; ++i)
    sources.push_back(Store(L"out\\r" + std::to_wstring(i) + L".txt", "x"));
  for (const std::wstring& source : sources) DeleteFileW(source.c_str());
  for (int row = 1; row <= 20; ++row) Check(row);
  watch_ = ProgressWatch{};  // the stores above showed their own windows
  watch_.cancelAt = L"Restoring 8 of 20: ";
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);

  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_EQ(dialogs[0].text, L"Restored 7 of 20 files; cancelled.");
  int restored = 0;
  for (int row = 1; row <= 20; ++row) {
    const bool exists = PathExists(GetCellText(row, kColumnOriginalPath));
    EXPECT_EQ(exists, row <= 7) << row;
    restored += exists ? 1 : 0;
  }
  EXPECT_EQ(restored, 7);
}

// Inside one large file a cancel leaves no part of it behind: a new target goes again, an
// existing one keeps its every byte and no temporary file stays beside it. The file is not
// restored, so DeleteOnRestore leaves its record (and backup copy) alone, and the report counts
// only the files written before it. Restore Selected File shows the same window for a large file.
TEST_F(ProgressTest, CancelInsideALargeRestoredFileLeavesNoPartOfIt) {
  struct Case {
    const wchar_t* folder;
    int command;
    std::string existing;  // empty: the target is missing
    bool smallFileFirst;   // the small file is checked too, and restored before the large one
    const wchar_t* report;
  } cases[] = {
      {L"new", ID_TB_RESTORE, "", true, L"Restored 1 of 2 files; cancelled."},
      {L"existing", ID_TB_RESTORE, "the user's own file, written after storing", false,
       L"Restored 0 of 1 files; cancelled."},
      {L"selected", ID_MENU_RESTORE_SELECTED, "", false, L"Restored 0 of 1 files; cancelled."},
  };
  const std::wstring small = Store(L"small\\s.txt", "small");
  DeleteFileW(small.c_str());
  std::string content(3 * (1 << 20), '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4096);
  std::vector<std::wstring> targets;
  for (const Case& c : cases)
    targets.push_back(Store(std::wstring(c.folder) + L"\\big.bin", content));
  const size_t backups = DataFolderFiles(L"quillbay_*.bak").size();
  Settings.AutoOverWrite = 1;
  Settings.DeleteOnRestore = 1;
  Settings.DeleteOriginal = 1;  // a record marked deleted by the restore loses its backup copy
  auto rowOf = [](const std::wstring& path) {
    for (int row = 1; row <= RowCount(); ++row)
      if (GetCellText(row, kColumnOriginalPath) == path) return row;
    return 0;
  };

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::wstring& target = targets[i];
    DeleteFileW(target.c_str());
    if (!c.existing.empty()) WriteFileBytes(target, c.existing);
    for (int row = 1; row <= RowCount(); ++row) ListView_SetCheckState(FileList, row - 1, FALSE);
    ASSERT_NE(rowOf(target), 0) << ToAnsi(c.folder);
    Check(rowOf(target));
    if (c.smallFileFirst) Check(rowOf(small));
    Select(rowOf(target));
    watch_ = ProgressWatch{};
    watch_.cancelAt = L"1,048,576 of 3,145,728 bytes";
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(c.command);

    ExpectWindowSeenOverADisabledMainWindow();
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u) << ToAnsi(c.folder);
    EXPECT_EQ(dialogs[0].caption, L"Restore");
    EXPECT_EQ(dialogs[0].text, c.report) << ToAnsi(c.folder);
    if (c.existing.empty()) {
      EXPECT_FALSE(PathExists(target)) << ToAnsi(c.folder);
    } else {
      EXPECT_TRUE(ReadFileBytes(target) == c.existing) << ToAnsi(c.folder);
    }
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((Folder() + L"\\" + c.folder + L"\\*.tmp").c_str(), &entry);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file was left in " << ToAnsi(c.folder);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  EXPECT_EQ(ReadFileBytes(small), "small");
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1})) << "only the small file";
  EXPECT_EQ(DataFolderFiles(L"quillbay_*.bak").size(), backups - 1) << "the large files' stay";
}

// Back Up Database cancelled while the database file is copied, the copy held at its start until
// the Cancel is pressed: the progress window shows and its Cancel is heard while the copy runs
// (the system's file copy reports no progress under Wine, so a copy on the window's thread
// answered nothing until its end). The previous backup stays byte for byte and no copy is left.
TEST_F(ProgressTest, CancelWhileTheDatabaseIsCopiedKeepsThePreviousBackup) {
  Store(L"src\\a.txt", std::string(1000, 'a'));
  const std::wstring backup = DatabasePath() + L".bak";
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  ASSERT_TRUE(TakeDialogs().empty());
  const std::string previous = ReadFileBytes(backup);
  Store(L"src\\b.txt", std::string(1000, 'b'));

  watch_ = ProgressWatch{};
  watch_.cancelAt = L"Backing up";
  watch_.clickedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE clicked = watch_.clickedEvent;
  bool copyHeldUntilCancel = false;
  // Not a pause: a guard against a window that never shows, which the expectations then report.
  RunBeforeCopy(
      [&] { copyHeldUntilCancel = WaitForSingleObject(clicked, 60000) == WAIT_OBJECT_0; });
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  RunBeforeCopy(nullptr);
  CloseHandle(clicked);

  EXPECT_TRUE(copyHeldUntilCancel) << "the Cancel was not pressed while the copy waited";
  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Back Up Database");
  EXPECT_EQ(dialogs[0].text, L"Backing up the database was cancelled.\r\n\r\nThe previous backup " +
                                 backup + L" was left as it was.");
  EXPECT_TRUE(ReadFileBytes(backup) == previous) << "the previous backup changed";
  EXPECT_FALSE(PathExists(TemporaryCopyName(backup))) << "a cancelled copy stayed";
}

// Cancelled at each of its steps: while the copy of an earlier compaction is compared and while
// the compacted file is written. The database file is byte for byte as it was and no ".tmp" is
// left.
TEST_F(ProgressTest, CancelledCompactionLeavesTheDatabaseByteForByte) {
  for (int i = 0; i < 6; ++i)
    Store(L"src\\c" + std::to_wstring(i) + L".txt", std::string(100, 'c'));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_COMPACT_DATABASE);  // leaves a ".cpt" for the next run to compare
  TakeDialogs();
  ASSERT_TRUE(MarkRecords({2, 4}, 0) == IoError::None);
  const std::string before = DatabaseBytes();

  for (const wchar_t* step :
       {L"checking the files left by earlier compactions", L"writing the compacted database"}) {
    watch_ = ProgressWatch{};
    watch_.cancelAt = step;
    ExpectDialog(Answer::Press(IDOK));  // "Are you sure?"
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_COMPACT_DATABASE);

    ExpectWindowSeenOverADisabledMainWindow();
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 2u) << ToAnsi(step);
    EXPECT_EQ(dialogs[1].text, L"Compacting was cancelled. The database was left unchanged.");
    EXPECT_TRUE(DatabaseBytes() == before) << ToAnsi(step);
    EXPECT_FALSE(PathExists(DatabasePath() + L".tmp")) << ToAnsi(step);
    EXPECT_EQ(ListRows().size(), 4u);
  }
}

// Not a test of behaviour: with QB_SCREENSHOT naming a .bmp file, takes the README's picture of
// the progress window over the main window, part way through a store of a folder.
TEST_F(ProgressTest, ScreenshotOfTheProgressWindow) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"QB_SCREENSHOT", path, MAX_PATH)) GTEST_SKIP();
  SetProgressWindowTiming(0, 100);
  for (int i = 0; i < 3; ++i) Store(L"photos\\holiday " + std::to_wstring(i) + L".jpg", "jpg");
  for (int i = 0; i < 1500; ++i) MakeFile(L"reports\\report " + std::to_wstring(i) + L".txt", "r");
  SetProgressWindowTiming(0, 0);
  watch_ = ProgressWatch{};
  watch_.cancelAt = L"Storing 624 of 1,500: ";
  watch_.captureTo = path;
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({Folder() + L"\\reports"});
  EXPECT_TRUE(PathExists(path));
}

// Cancelled part way, once ten files are found: the list keeps exactly the files found before the
// cancel, in the database's order, and says that it is incomplete.
TEST_F(ProgressTest, CancelledSearchSaysTheListIsIncomplete) {
  std::vector<RecordSpec> records;
  for (int i = 1; i <= 30; ++i) records.push_back({"c:\\docs\\match.txt", 10, i});
  WriteDatabase(records);
  SendCommand(ID_REFRESH_LIST);
  watch_ = ProgressWatch{};
  watch_.cancelAt = L"Searching";
  watch_.cancelOnceListed = 10;
  ExpectDialog(Answer::Type(L"match"));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_SEARCH);

  ExpectWindowSeenOverADisabledMainWindow();
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].text,
            L"The search was cancelled: the list shows only the files found before that.");
  const std::vector<int32_t> listed = ListedIds(ListRows());
  EXPECT_GE(listed.size(), 10u) << "the files found before the cancel are not listed";
  EXPECT_LT(listed.size(), 30u) << "the search was not cancelled";
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], int32_t(i + 1));
}

class QuietProgressTest : public GuiTest {};

TEST_F(QuietProgressTest, QuietRunShowsNoProgressWindow) {
  SetProgressWindowTiming(0, 0);
  ProgressWatch watch;
  Watch = &watch;
  WatchHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchLabels, nullptr, GetCurrentThreadId());
  const std::wstring file = MakeFile(L"src\\quiet.txt", "quiet");
  EXPECT_EQ(OpenWindow(L"quiet \"" + file + L"\""), nullptr);
  UnhookWindowsHookEx(WatchHook);
  Watch = nullptr;
  SetProgressWindowTiming(500, 100);

  EXPECT_TRUE(watch.labels.empty());
  EXPECT_EQ(DatabaseBytes().size(), 500u + 5u);
}

}  // namespace
