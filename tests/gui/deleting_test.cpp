// Deleting and undeleting through the real main window: exactly the checked records are marked,
// the refusals and confirmations of every command, which backup copies each command removes, and
// the two clean-ups of the data folder ("Delete All Files" with the Recycle Bin and the File IDs
// starting again at 1, "Delete Backup Files" with the database backup).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "commands/backup.h"
#include "database/record_engine.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "tests/support/wine_trash.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/message_boxes.h"

namespace {

class DeleteTest : public StoredFilesTest {
 protected:
  // Shows the deleted or the active records, as the "ViewX" toggle does.
  void ShowDeleted(int32_t flag) {
    if (Settings.ViewDeleted != flag) SendCommand(ID_TB_VIEW_DELETED);
  }
};

TEST_F(DeleteTest, DeleteCheckedMarksExactlyTheCheckedRecordsAndReloads) {
  for (int i = 1; i <= 6; ++i) Store(L"src\\file" + std::to_wstring(i) + L".txt", "content");
  const std::string before = DatabaseBytes();
  Check(2);
  Check(5);
  SendCommand(ID_TB_DELETE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3, 4, 6}));
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{2, 5}));

  // Only the two ActiveFlag fields changed, nothing else of the file.
  const std::string after = DatabaseBytes();
  ASSERT_EQ(after.size(), before.size());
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
  Check(2);
  SendCommand(ID_TB_UNDELETE);
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{2}));
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{2}));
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
  MarkRecordDeleted(2);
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
  MarkRecordDeleted(2);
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
  Select(1);
  SendCommand(ID_MENU_DELETE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(ListRows().empty()) << "Delete Selected File removes its row";

  ShowDeleted(1);
  Check(1);
  SendCommand(ID_TB_UNDELETE);
  Select(1);
  SendCommand(ID_MENU_UNDELETE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(ListRows().empty());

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
  const std::wstring keptCopy = BackupFileName(CurrentHeader);
  Store(L"src\\selected.txt", "content two");
  const std::wstring selectedCopy = BackupFileName(CurrentHeader);
  Store(L"src\\removed-copy.txt", "content three");
  const std::wstring removedCopy = BackupFileName(CurrentHeader);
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
  const std::wstring activeCopy = BackupFileName(CurrentHeader);
  const std::wstring deleted = Store(L"src\\deleted.txt", "content");
  MarkRecordDeleted(2);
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
  const std::wstring copy = BackupFileName(CurrentHeader);
  Store(L"src\\second.txt", "second");
  const std::wstring secondCopy = BackupFileName(CurrentHeader);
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
  EXPECT_EQ(LeadingNumber(ReadSetting(L"MaxFileID")), 0) << "saved before the removals";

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
  const std::wstring copy = BackupFileName(CurrentHeader);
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
  EXPECT_EQ(LeadingNumber(ReadSetting(L"MaxFileID")), 2);
  Store(L"src\\c.txt", "c");
  EXPECT_EQ(IdsWithFlag(DatabaseBytes(), 1), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DeleteTest, DeleteBackupFilesRemovesEveryBackupCopyAndTheDatabaseBackup) {
  Settings.UseRecycleBin = 0;
  Store(L"src\\a.txt", "a");
  Store(L"src\\b.txt", "b");
  ASSERT_EQ(DataFolderFiles(L"*.bak").size(), 2u);
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  ASSERT_TRUE(PathExists(DatabasePath() + L".bak"));
  MakeFile(L"data\\notes.txt", "not a backup");
  DialogSetCaption(1, 2);

  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_DELETE_BACKUP_FILES);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(DataFolderFiles(), (std::vector<std::wstring>{L"_torveldata.bin", L"notes.txt"}));
  EXPECT_EQ(Caption(), kProgramTitle);
  EXPECT_EQ(ListRows().size(), 2u);
}

}  // namespace
