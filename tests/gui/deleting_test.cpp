// Deleting and undeleting through the real main window: exactly the checked records are marked,
// the refusals and confirmations of every command, which backup copies each command removes, and
// the two clean-ups of the data folder ("Delete All Files" with the Recycle Bin and the File IDs
// starting again at 1, "Delete Backup Files" with the database backup); the marked records' backup
// copies in one Recycle Bin request; and what Cancel in the progress window leaves.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/backup.h"
#include "commands/command_line_store.h"
#include "database/list_loading.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/progress_watch.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "tests/support/wine_trash.h"
#include "ui/caption.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The slot through which the program's code calls SHFileOperationW. shell32 is delay-loaded: the
// slot belongs to its delay-import library and holds the loading stub until the first call.
extern "C" ULONG_PTR __imp_SHFileOperationW;

// Counts the program's SHFileOperationW calls while it lives: the slot is pointed at a counter that
// calls the real function on.
class ShellOperationCounter {
 public:
  ShellOperationCounter() {
    Active = this;
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    real_ =
        shell ? reinterpret_cast<Operation>(GetProcAddress(shell, "SHFileOperationW")) : nullptr;
    if (real_) {
      entry_ = &__imp_SHFileOperationW;
      former_ = *entry_;
      Write(reinterpret_cast<ULONG_PTR>(&Counted));
    }
  }
  ~ShellOperationCounter() {
    if (entry_) Write(former_);
    Active = nullptr;
  }
  bool Patched() const { return entry_ != nullptr; }
  int Calls() const { return calls_; }

 private:
  using Operation = int(WINAPI*)(LPSHFILEOPSTRUCTW);
  static int WINAPI Counted(LPSHFILEOPSTRUCTW operation) {
    ++Active->calls_;
    return Active->real_(operation);
  }
  void Write(ULONG_PTR value) {
    DWORD former = 0;
    VirtualProtect(entry_, sizeof *entry_, PAGE_READWRITE, &former);
    *entry_ = value;
    VirtualProtect(entry_, sizeof *entry_, former, &former);
  }

  static ShellOperationCounter* Active;
  ULONG_PTR* entry_ = nullptr;
  ULONG_PTR former_ = 0;
  Operation real_ = nullptr;
  int calls_ = 0;
};
ShellOperationCounter* ShellOperationCounter::Active = nullptr;

class DeleteTest : public StoredFilesTest {
 protected:
  // Shows the deleted or the active records, as the "ViewX" toggle does.
  void ShowDeleted(int32_t flag) {
    // The command is a toggle: sent while the wanted view is already shown, it would switch to the
    // other one.
    if (Settings.ViewDeleted != flag) SendCommand(ID_TB_VIEW_DELETED);
  }

  // count files of 1 to count bytes stored in one command (a dropped folder); returns the backup
  // copy of each, by File ID (index 0 unused).
  std::vector<std::wstring> StoreFolderOf(int count) {
    for (int i = 1; i <= count; ++i) {
      MakeFile(L"src\\file" + std::to_wstring(i) + L".txt", std::string(size_t(i), 'c'));
    }
    DropFiles({Folder() + L"\\src"});
    std::vector<std::wstring> copies(size_t(count) + 1);
    Database db;
    EXPECT_TRUE(OpenDatabase(db));
    EXPECT_EQ(ScanRecords(db,
                          [&](const RecordCursor& record) {
                            copies.at(size_t(record.header.FileID())) =
                                BackupFileName(record.header);
                            return Visit::Continue;
                          }),
              IoError::None);
    CloseDatabase(db);
    return copies;
  }
};

TEST_F(DeleteTest, DeleteCheckedMarksExactlyTheCheckedRecordsAndReloads) {
  for (int i = 1; i <= 6; ++i) Store(L"src\\file" + std::to_wstring(i) + L".txt", "content");
  const std::string before = DatabaseBytes();
  // The six records are listed by File ID, so here rows 2 and 5 are also IDs 2 and 5.
  Check(2);
  Check(5);
  SendCommand(ID_TB_DELETE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3, 4, 6}));
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{2, 5}));

  // Only the two ActiveFlag fields changed, nothing else of the file.
  const std::string after = DatabaseBytes();
  ASSERT_EQ(after.size(), before.size());
  // Every file holds the same 7 bytes, so the records are equally long and a byte's record is i /
  // recordSize, counted from 0. Records 1 and 4 in this count are therefore File IDs 2 and 5.
  const size_t recordSize = header_layout::kHeaderSize + 7;  // "content"
  for (size_t i = 0; i < after.size(); ++i) {
    const size_t record = i / recordSize, offset = i % recordSize;
    const bool flagOfAMarkedRecord =
        (record == 1 || record == 4) && offset >= size_t(header_layout::kActiveFlag.offset) &&
        offset < size_t(header_layout::kActiveFlag.offset + header_layout::kActiveFlag.width);
    if (!flagOfAMarkedRecord) ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }

  ShowDeleted(1);
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{2, 5}));
  // The deleted view has two rows, ID 2 and ID 5, so checking row 2 undeletes ID 5 and leaves ID
  // 2.
  Check(2);
  SendCommand(ID_TB_UNDELETE);
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{2}));
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{2}));
}

// One flipped bit turned a stored file's ActiveFlag from 1 into 3. The next start says so, naming
// the record; the file is not lost from sight: the deleted files' view shows it, UnDelete makes it
// active again (1 on disk, no other byte changed) and the normal view then shows it. The start
// after that has nothing to say.
TEST_F(DeleteTest, AFlippedActiveFlagIsSaidAtStartUpAndUndeleteMakesTheFileActiveAgain) {
  WriteDatabase({{"c:\\docs\\a.txt", 10, 1},
                 {"c:\\docs\\flipped.txt", 20, 2},
                 {"c:\\docs\\gone.txt", 30, 3, 0}});
  std::string flipped = DatabaseBytes();
  const size_t flag = 510 + size_t(header_layout::kActiveFlag.offset);
  ASSERT_EQ(flipped[flag], 1);
  flipped[flag] = 3;
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), flipped));

  DestroyWindow(MainWindow);  // a new start of the program
  ExpectDialog(Answer::Press(IDOK));
  SetCommandLineTail(L"");
  RecoverDatabaseAtStartup();
  ASSERT_TRUE(OpenWindow());
  Settings.ConfirmationRequired = 0;

  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, kProgramTitle);
  EXPECT_EQ(dialogs[0].text, L"The database file " + DatabasePath() +
                                 L" has 1 record whose active flag is damaged (neither 0 nor 1), "
                                 L"File ID 2 at byte offset 510: it is shown among the deleted "
                                 L"files (ViewX), where UnDelete makes it active again.");
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].buttons[0].id, IDOK);
  EXPECT_TRUE(DatabaseBytes() == flipped) << "start-up changes nothing";
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1}));

  ShowDeleted(1);
  const std::vector<std::vector<std::wstring>> deleted = ListRows();
  ASSERT_EQ(ListedIds(deleted), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(deleted[0][kColumnOriginalPath - 1], L"c:\\docs\\flipped.txt");
  Check(1);
  SendCommand(ID_TB_UNDELETE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{3}));

  ShowDeleted(0);
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 2}));
  std::string expected = flipped;
  expected[flag] = 1;
  EXPECT_TRUE(DatabaseBytes() == expected) << "UnDelete wrote 1 and changed nothing else";

  SetCommandLineTail(L"");
  RecoverDatabaseAtStartup();
  EXPECT_TRUE(TakeDialogs().empty()) << "a mended flag is not said again";

  // UnDelete Selected (the deleted list's context menu) mends a flag of -1 the same way.
  std::string allOnes = expected;
  allOnes.replace(size_t(header_layout::kActiveFlag.offset), 4, 4, char(0xFF));
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), allOnes));
  ShowDeleted(1);
  ASSERT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3}));
  Select(1);
  SendCommand(ID_MENU_UNDELETE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{3}));
  EXPECT_TRUE(DatabaseBytes() == expected);
}

TEST_F(DeleteTest, CheckedRowCommandsAreRefusedInTheWrongViewBeforeAnyQuestion) {
  struct Case {
    int32_t viewDeleted;
    int command;
    const wchar_t* caption;
    const wchar_t* text;
  };
  const Case cases[] = {
      {1, ID_TB_DELETE, L"Delete", L"Cannot delete. Files are already deleted!"},
      {0, ID_TB_UNDELETE, L"UnDelete", L"Cannot undelete. Files are already undeleted!"},
  };
  Settings.ConfirmationRequired = 1;
  Store(L"src\\active.txt", "content");
  Store(L"src\\deleted.txt", "content");
  EXPECT_EQ(MarkRecordDeleted(2), IoError::None);
  LoadList();
  const std::string before = DatabaseBytes();
  for (const Case& c : cases) {
    ShowDeleted(c.viewDeleted);
    Check(1);
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(c.command);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u) << ToAnsi(c.caption);
    EXPECT_EQ(dialogs[0].caption, c.caption);
    EXPECT_EQ(dialogs[0].text, c.text);
    EXPECT_EQ(DatabaseBytes(), before);
  }
}

TEST_F(DeleteTest, EveryCommandAsksItsQuestionAndCancelChangesNothing) {
  struct Case {
    int32_t viewDeleted;
    int command;
    const wchar_t* caption;
  };
  const Case cases[] = {
      {0, ID_TB_DELETE, L"Delete Checked Files"},
      {1, ID_TB_UNDELETE, L"UnDelete Checked Files"},
      {0, ID_MENU_DELETE_SELECTED, L"Delete Selected File"},
      {1, ID_MENU_UNDELETE_SELECTED, L"UnDelete Selected File"},
      {0, ID_MENU_DELETE_ALL_FILES, L"Delete All Files"},
      {0, ID_TB_DELETE_ALL, L"Delete All Files"},
      {0, ID_MENU_DELETE_BACKUP_FILES, L"Delete Backup Files"},
  };
  Settings.ConfirmationRequired = 1;
  Store(L"src\\active.txt", "content");
  Store(L"src\\deleted.txt", "content");
  EXPECT_EQ(MarkRecordDeleted(2), IoError::None);
  LoadList();
  const std::string before = DatabaseBytes();
  const std::vector<std::wstring> filesBefore = DataFolderFiles();
  for (const Case& c : cases) {
    ShowDeleted(c.viewDeleted);
    Check(1);
    Select(1);
    CancelConfirmationOf(c.command, c.caption);
    EXPECT_EQ(DatabaseBytes(), before) << ToAnsi(c.caption);
    EXPECT_EQ(DataFolderFiles(), filesBefore) << ToAnsi(c.caption);
    EXPECT_EQ(ListRows().size(), 1u) << ToAnsi(c.caption);
  }
}

TEST_F(DeleteTest, WithoutConfirmationOnlyTheTwoCleanUpsStillAsk) {
  Store(L"src\\a.txt", "content");
  Store(L"src\\b.txt", "content");

  Check(1);
  SendCommand(ID_TB_DELETE);
  // Deleting ID 1 moved b.txt up, so row 1 is now ID 2. Between them the two commands delete both
  // records.
  Select(1);
  SendCommand(ID_MENU_DELETE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(ListRows().empty()) << "Delete Selected File removes its row";

  ShowDeleted(1);
  // The same steps in the deleted view: row 1 is ID 1, and once that is undeleted row 1 is ID 2.
  Check(1);
  SendCommand(ID_TB_UNDELETE);
  Select(1);
  SendCommand(ID_MENU_UNDELETE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(ListRows().empty());

  // These two commands ask whatever the setting; the answer is Cancel, so the records checked
  // afterwards must still be there.
  for (int command : {ID_MENU_DELETE_ALL_FILES, ID_MENU_DELETE_BACKUP_FILES}) {
    ExpectDialog(Answer::Press(IDCANCEL));
    SendCommand(command);
    EXPECT_EQ(TakeDialogs().size(), 1u) << command;
  }
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
}

TEST_F(DeleteTest,
       BackupCopiesGoWithDeleteCheckedOnlyUnderDeleteOriginalButAlwaysWithDeleteSelected) {
  Settings.UseRecycleBin = 0;
  Store(L"src\\kept-copy.txt", "content one");
  const std::wstring keptCopy = BackupFileName(LastStoredHeader());
  Store(L"src\\selected.txt", "content two");
  const std::wstring selectedCopy = BackupFileName(LastStoredHeader());
  Store(L"src\\removed-copy.txt", "content three");
  const std::wstring removedCopy = BackupFileName(LastStoredHeader());
  ASSERT_TRUE(PathExists(keptCopy) && PathExists(selectedCopy) && PathExists(removedCopy));

  Check(1);
  SendCommand(ID_TB_DELETE);
  EXPECT_TRUE(PathExists(keptCopy)) << "DeleteOriginal 0 keeps the copy";

  // Delete Selected File deletes the copy for good, the Recycle Bin option notwithstanding.
  Settings.UseRecycleBin = 1;
  Select(1);
  SendCommand(ID_MENU_DELETE_SELECTED);
  EXPECT_FALSE(PathExists(selectedCopy));
  const std::wstring name = selectedCopy.substr(selectedCopy.rfind(L'\\') + 1);
  const std::wstring trashed = WineTrashPathOf(name);
  if (!trashed.empty()) {
    EXPECT_FALSE(PathExists(trashed)) << "not in the Recycle Bin";
    RemoveFromWineTrash(name);
  }

  Settings.UseRecycleBin = 0;
  Settings.DeleteOriginal = 1;
  Check(1);
  SendCommand(ID_TB_DELETE);
  EXPECT_FALSE(PathExists(removedCopy));
  EXPECT_TRUE(PathExists(keptCopy));
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1, 2, 3}));
}

// The database file held by another program: no command can mark, each says so once under its own
// caption, and "Delete Selected File" keeps the row and the backup copy of the record it kept.
TEST_F(DeleteTest, AMarkThatCannotBeWrittenIsReportedOnceByEachMarkingCommand) {
  struct Case {
    int32_t viewDeleted;
    int command;
    const wchar_t* caption;
    const wchar_t* heading;
  };
  const Case cases[] = {
      {0, ID_TB_DELETE, L"Delete Checked Files", L"These files could not be marked deleted"},
      {1, ID_TB_UNDELETE, L"UnDelete Checked Files", L"These files could not be undeleted"},
      {0, ID_MENU_DELETE_SELECTED, L"Delete Selected File",
       L"These files could not be marked deleted"},
      {1, ID_MENU_UNDELETE_SELECTED, L"UnDelete Selected File",
       L"These files could not be undeleted"},
  };
  Settings.DeleteOriginal = 1;
  const std::wstring active = Store(L"src\\active.txt", "content");
  const std::wstring activeCopy = BackupFileName(LastStoredHeader());
  const std::wstring deleted = Store(L"src\\deleted.txt", "content");
  EXPECT_EQ(MarkRecordDeleted(2), IoError::None);
  LoadList();
  const std::string before = DatabaseBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAnsi(c.caption));
    ShowDeleted(c.viewDeleted);
    ASSERT_EQ(ListRows().size(), 1u);
    Check(1);
    Select(1);
    HANDLE holder =
        CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(c.command);
    const bool rowKept = ListRows().size() == 1;
    CloseHandle(holder);

    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, c.caption);
    EXPECT_EQ(dialogs[0].text, FromUtf8(DatabaseInUseText()) + L"\r\n\r\n" + c.heading +
                                   L" (held open by another program):\r\n" +
                                   (c.viewDeleted ? deleted : active));
    ASSERT_EQ(dialogs[0].buttons.size(), 1u);
    EXPECT_EQ(dialogs[0].buttons[0].id, IDOK);
    EXPECT_EQ(DatabaseBytes(), before);
    if (c.command == ID_MENU_DELETE_SELECTED) EXPECT_TRUE(rowKept);
    EXPECT_TRUE(PathExists(activeCopy));
  }
}

TEST_F(DeleteTest, DeleteAllFilesRecyclesTheDataFolderAndStartsFileIdsAgainAtOne) {
  Settings.UseRecycleBin = 1;
  const std::wstring stamp =
      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  Store(L"src\\qb-delete-all-" + stamp + L".txt", "first " + ToAnsi(stamp));
  const std::wstring copy = BackupFileName(LastStoredHeader());
  Store(L"src\\second.txt", "second");
  const std::wstring secondCopy = BackupFileName(LastStoredHeader());
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  Select(1);
  DoubleClickList();
  ASSERT_TRUE(PathExists(DataFolderW() + L"_tempfile.txt"));
  const std::wstring loose = MakeFile(L"data\\qb-loose-" + stamp + L".dat", "loose");
  const std::wstring hidden = MakeFile(L"data\\hidden.dat", "hidden");
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW((DataFolderW() + L"subfolder").c_str(), nullptr);
  const std::string database = DatabaseBytes();
  ASSERT_EQ(Settings.MaxFileID, 2);
  DialogSetCaption(2, 2);

  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_DELETE_ALL_FILES);
  EXPECT_EQ(TakeDialogs().size(), 1u);

  EXPECT_EQ(DataFolderFiles(), (std::vector<std::wstring>{L"hidden.dat"}));
  EXPECT_TRUE(PathExists(DataFolderW() + L"subfolder"));
  EXPECT_TRUE(ListRows().empty());
  EXPECT_EQ(Caption(), kProgramTitle);
  EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), 0) << "saved before the removals";

  // As far as Wine shows the Recycle Bin: the files are in its trash folder, whole.
  for (const std::wstring& path : {copy, loose}) {
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    const std::wstring trashed = WineTrashPathOf(name);
    if (trashed.empty()) continue;
    EXPECT_TRUE(PathExists(trashed)) << ToAnsi(name);
    RemoveFromWineTrash(name);
  }
  RemoveFromWineTrash(secondCopy.substr(secondCopy.rfind(L'\\') + 1));
  const std::wstring trashFolder = WineTrashPathOf(L"");
  if (!trashFolder.empty()) {
    bool databaseFound = false;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((trashFolder + L"_torveldata*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (ReadFileBytes(trashFolder + name) != database) continue;
        databaseFound = true;
        RemoveFromWineTrash(name);
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    EXPECT_TRUE(databaseFound) << "the database file went to the Recycle Bin";
    for (const wchar_t* name : {L"_tempfile.txt", L"_torveldata.bin.bak"})
      RemoveFromWineTrash(name);
  }

  Store(L"src\\after.txt", "after");
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1}));
  ASSERT_EQ(RecordsOf(DatabaseBytes()).size(), 1u);
  EXPECT_EQ(RecordsOf(DatabaseBytes())[0].id, 1);
}

TEST_F(DeleteTest, DeleteAllFilesKeepsTheFileIdsWhenTheDatabaseFileCannotBeRemoved) {
  Settings.UseRecycleBin = 0;
  Store(L"src\\a.txt", "a");
  Store(L"src\\b.txt", "b");
  const std::wstring copy = BackupFileName(LastStoredHeader());
  HANDLE holder =
      CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ExpectDialog(Answer::Press(IDOK));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_DELETE_ALL_FILES);
  CloseHandle(holder);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Delete All Files");
  EXPECT_NE(dialogs[1].text.find(DatabasePath()), std::wstring::npos) << ToAnsi(dialogs[1].text);
  EXPECT_FALSE(PathExists(copy)) << "the other files are removed all the same";
  EXPECT_EQ(RecordsOf(DatabaseBytes()).size(), 2u);
  EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), 2);
  Store(L"src\\c.txt", "c");
  EXPECT_EQ(IdsWithFlag(DatabaseBytes(), 1), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DeleteTest, DeleteBackupFilesRemovesEveryBackupCopyAndTheDatabaseBackup) {
  Settings.UseRecycleBin = 0;
  Store(L"src\\a.txt", "a");
  Store(L"src\\b.txt", "b");
  ASSERT_EQ(DataFolderFiles(L"*.bak").size(), 2u);
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  // The database backup ends in .bak like the two copies counted above, so three such files are
  // now there to be removed.
  ASSERT_TRUE(PathExists(DatabasePath() + L".bak"));
  // A file without that ending, to show that the command does not empty the folder.
  MakeFile(L"data\\notes.txt", "not a backup");
  DialogSetCaption(1, 2);

  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_DELETE_BACKUP_FILES);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(DataFolderFiles(), (std::vector<std::wstring>{L"_torveldata.bin", L"notes.txt"}));
  EXPECT_EQ(Caption(), kProgramTitle);
  // Only copies went; both records are still stored and listed.
  EXPECT_EQ(ListRows().size(), 2u);
}

// With DeleteOriginal 1 the marked records' backup copies go, and only theirs: to the Recycle Bin
// in one shell request for them all (a copy already gone does not stop the others), or deleted
// for good one by one without the shell.
TEST_F(DeleteTest, DeleteCheckedRemovesExactlyTheCheckedRecordsCopiesInOneRecycleBinRequest) {
  struct Case {
    int32_t useRecycleBin;
    int shellCalls;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.useRecycleBin);
    Settings.UseRecycleBin = c.useRecycleBin;
    Settings.DeleteOriginal = 1;
    ShowDeleted(0);
    const int firstId = Settings.MaxFileID + 1;
    std::vector<std::wstring> copies;
    for (int i = 0; i < 6; ++i) {
      Store(L"src\\copy-" + std::to_wstring(firstId + i) + L".txt", "content");
      copies.push_back(BackupFileName(LastStoredHeader()));
    }
    for (const std::wstring& copy : copies) ASSERT_TRUE(PathExists(copy));
    ASSERT_TRUE(DeleteFileW(copies[2].c_str())) << "a copy removed by hand";
    const int rowsBefore = int(ListRows().size());
    for (int index : {0, 2, 3, 5}) Check(rowsBefore - 5 + index);

    ShellOperationCounter counter;
    ASSERT_TRUE(counter.Patched());
    SendCommand(ID_TB_DELETE);
    EXPECT_EQ(counter.Calls(), c.shellCalls);

    EXPECT_TRUE(TakeDialogs().empty());
    for (int index : {0, 3, 5}) EXPECT_FALSE(PathExists(copies[size_t(index)])) << index;
    for (int index : {1, 4}) EXPECT_TRUE(PathExists(copies[size_t(index)])) << index;
    const std::vector<int32_t> deleted = DeletedIds(DatabaseBytes());
    EXPECT_EQ(std::vector<int32_t>(deleted.end() - 4, deleted.end()),
              (std::vector<int32_t>{firstId, firstId + 2, firstId + 3, firstId + 5}));
    if (c.useRecycleBin) {
      for (int index : {0, 3, 5}) {
        const std::wstring& copy = copies[size_t(index)];
        const std::wstring name = copy.substr(copy.rfind(L'\\') + 1);
        const std::wstring trashed = WineTrashPathOf(name);
        if (trashed.empty()) continue;
        EXPECT_EQ(ReadFileBytes(trashed), "content") << ToAnsi(name);
        RemoveFromWineTrash(name);
      }
    }
  }
}

// Cancel while the records are marked: the slices marked before it stay marked, nothing else of
// the file changes, no backup copy is removed (DeleteOriginal 1), and the report says how many
// records were marked and how many of their copies stay.
TEST_F(DeleteTest, CancelledMarkingKeepsTheRecordsMarkedBeforeItAndSaysHowMany) {
  struct Case {
    int32_t viewDeleted;
    int command;
    const wchar_t* cancelAt;
    const wchar_t* caption;
    const wchar_t* text;
  };
  // The click comes when the progress window announces record 17, so 16 are marked. The first
  // report counts 16 copies as staying because marking comes before copy removal, which is then
  // not begun. Undeleting has no copies to report.
  const Case cases[] = {
      {0, ID_TB_DELETE, L"Deleting 17 of 40", L"Delete Checked Files",
       L"Marked 16 of 40 files deleted; cancelled. 16 of their backup copies stay."},
      {1, ID_TB_UNDELETE, L"Undeleting 17 of 40", L"UnDelete Checked Files",
       L"Undeleted 16 of 40 files; cancelled."},
  };
  Settings.UseRecycleBin = 0;
  Settings.DeleteOriginal = 1;
  const std::vector<std::wstring> copies = StoreFolderOf(40);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAnsi(c.caption));
    ShowDeleted(c.viewDeleted);
    ASSERT_EQ(ListRows().size(), 40u);
    SendCommand(ID_MENU_CHECK_ALL);
    const std::string before = DatabaseBytes();
    ExpectDialog(Answer::Press(IDOK));
    {
      // The watch must exist before the command is sent, because the progress window appears and
      // closes while the command runs.
      ProgressWatch watch(c.cancelAt);
      SendCommand(c.command);
      // Without this check, a text that never appeared would leave the command uncancelled and the
      // later failures hard to explain.
      EXPECT_TRUE(watch.Clicked());
    }
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, c.caption);
    EXPECT_EQ(dialogs[0].text, c.text);

    const std::vector<RecordState> records = RecordsOf(DatabaseBytes());
    ASSERT_EQ(records.size(), 40u);
    for (const RecordState& record : records) {
      const bool marked = record.id <= 16;
      // A marked record has the flag of the other view: in the delete case IDs 1 to 16 have active
      // 0 and the rest 1, in the undelete case the reverse.
      EXPECT_EQ(record.active, marked ? c.viewDeleted : 1 - c.viewDeleted) << record.id;
      EXPECT_TRUE(PathExists(copies[size_t(record.id)])) << record.id;
    }
    const std::string after = DatabaseBytes();
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 16u) << "one ActiveFlag byte of each marked record";
    // The 16 changed records have left the view, 40 - 16 = 24.
    EXPECT_EQ(ListRows().size(), 24u) << "reloaded";
    // The records marked so far are then marked the other way, for the next case.
    std::vector<int32_t> marked;
    for (int32_t id = 1; id <= 16; ++id) marked.push_back(id);
    ASSERT_EQ(MarkRecords(marked, 1 - c.viewDeleted), IoError::None);
    // The undelete case needs 40 deleted records, so after the delete case the whole set is marked
    // deleted; undoing the first 16 alone would leave all of them active.
    if (c.viewDeleted == 0) {
      std::vector<int32_t> all;
      for (int32_t id = 1; id <= 40; ++id) all.push_back(id);
      ASSERT_EQ(MarkRecords(all, 0), IoError::None);
    }
    // MarkRecords() changed the file without the window's commands, so the list is brought up to
    // date here.
    LoadList();
  }
}

// Cancel while backup copies are deleted for good: every checked record is marked, the copies not
// yet reached stay, and the report says so.
TEST_F(DeleteTest, CancelledCopyRemovalKeepsTheCopiesNotReached) {
  Settings.UseRecycleBin = 0;
  Settings.DeleteOriginal = 1;
  const std::vector<std::wstring> copies = StoreFolderOf(5);
  SendCommand(ID_MENU_CHECK_ALL);
  ExpectDialog(Answer::Press(IDOK));
  {
    // Cancelled at the third copy: two are gone and 5 - 2 = 3 stay. Marking is already complete by
    // then, hence 5 of 5 in the report.
    ProgressWatch watch(L"Deleting 3 of 5: ");
    SendCommand(ID_TB_DELETE);
    EXPECT_TRUE(watch.Clicked());
  }
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text,
            L"Marked 5 of 5 files deleted; cancelled. 3 of their backup copies stay.");
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // The copies are removed in File ID order, so those of IDs 1 and 2 are gone and those from 3 on
  // remain.
  for (int id = 1; id <= 5; ++id) EXPECT_EQ(PathExists(copies[size_t(id)]), id >= 3) << id;
  EXPECT_TRUE(ListRows().empty());
}

// Cancel in "Delete All Files": the files not yet reached stay and the report counts the others;
// when the database file is among those that stay, File IDs go on from where they were.
TEST_F(DeleteTest, CancelledDeleteAllFilesSaysHowManyWentAndKeepsTheFileIdsWithTheDatabase) {
  Settings.UseRecycleBin = 0;
  StoreFolderOf(5);
  // Five backup copies and the database file.
  ASSERT_EQ(DataFolderFiles().size(), 6u);
  ExpectDialog(Answer::Press(IDOK));
  ExpectDialog(Answer::Press(IDOK));
  {
    ProgressWatch watch(L"Deleting 3 of 6: ");
    SendCommand(ID_MENU_DELETE_ALL_FILES);
    EXPECT_TRUE(watch.Clicked());
  }
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Delete All Files");
  const std::vector<std::wstring> left = DataFolderFiles();
  EXPECT_EQ(left.size(), 4u);
  // The test does not assume where the database file comes in the order of removal. Two of six
  // files are gone, and the expected text and MaxFileID follow from whether it was one of them.
  const bool databaseKept = PathExists(DatabasePath());
  EXPECT_EQ(
      dialogs[1].text,
      std::wstring(L"Deleted 2 of 6 files of the data folder; cancelled.") +
          (databaseKept ? L"\r\nThe database file stays, with the files stored in it." : L""));
  // With the database kept, its IDs 1 to 5 remain in use and numbering goes on at 6; with it gone,
  // numbering starts again at 1.
  EXPECT_EQ(SettingNumber(ReadSetting(L"MaxFileID")), databaseKept ? 5 : 0);
  // The list is expected empty in both outcomes, also when the database file and its records stay.
  EXPECT_TRUE(ListRows().empty());
  EXPECT_EQ(Caption(), kProgramTitle);
}

}  // namespace
