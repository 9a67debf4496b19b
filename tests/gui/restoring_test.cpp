// Restoring and viewing through the real main window: the Save As dialogs in row order and the
// "stop" name, DeleteOnRestore after a cancelled dialog, AutoOverWrite over longer files and into
// missing folders, the one report of writes that failed, the refusals and confirmations, viewing
// and its refusal of executable types, and "Open Folder" for a folder that is gone; where a
// restore may write (never the program's own files, never through a link, never a stored path
// that is not plain, on another computer, behind a linked folder or in the program's folder
// without asking), the database file left free while a Save As waits, the stored date given back,
// stale temporaries removed, and folders longer than the old temporary-name limit.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <iterator>
#include <string>
#include <vector>

#include "commands/backup.h"
#include "commands/disk_files.h"
#include "commands/storing.h"
#include "database/file_header.h"
#include "database/list_loading.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "tests/support/unix_links.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

// The text of the recorded dialog's control with this ID; "<none>" when it has none.
std::wstring ControlText(const DialogSeen& dialog, int id) {
  for (const ControlSeen& control : dialog.controls) {
    if (control.id == id) return control.text;
  }
  return L"<none>";
}

bool ControlShown(const DialogSeen& dialog, int id) {
  for (const ControlSeen& control : dialog.controls) {
    if (control.id == id) return control.visible;
  }
  return false;
}

// Removals go straight to disk here; the Recycle Bin is the deleting tests' subject.
class RestoreTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    Settings.UseRecycleBin = 0;
    out_ = Folder() + L"\\out\\";
    CreateDirectoryW(out_.c_str(), nullptr);
  }

  std::wstring out_;  // a folder for the names typed into Save As
};

TEST_F(RestoreTest, CheckedRowsWhoseOriginalsExistGetSaveAsDialogsInRowOrder) {
  Store(L"src\\first.txt", "first content");
  Store(L"src\\second.txt", "second content");
  // A name that is already taken is written only after the dialog's own overwrite question.
  ASSERT_TRUE(WriteFileBytes(out_ + L"two.txt", "an earlier file of that name"));
  Check(1);
  Check(2);
  ExpectDialog(Answer::Type(out_ + L"one.txt"));
  ExpectDialog(Answer::Type(out_ + L"two.txt"));
  ExpectDialog(Answer::Press(IDYES));
  SendCommand(ID_TB_RESTORE);

  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  bool asksYesOrNo = false;
  for (const ButtonSeen& button : dialogs[2].buttons) asksYesOrNo |= button.id == IDYES;
  EXPECT_TRUE(asksYesOrNo) << "the overwrite question";
  dialogs.pop_back();
  for (const DialogSeen& d : dialogs) {
    EXPECT_EQ(d.caption, L"Save As");
    EXPECT_EQ(ControlText(d, cmb1), L"Any File (*.*)");
    EXPECT_FALSE(ControlShown(d, chx1)) << "no read-only box";
    EXPECT_EQ(ControlText(d, cmb2), L"src") << "an existing original opens its own folder";
  }
  ASSERT_FALSE(dialogs[0].editTexts.empty());
  ASSERT_FALSE(dialogs[1].editTexts.empty());
  EXPECT_NE(dialogs[0].editTexts[0].find(L"first.txt"), std::wstring::npos);
  EXPECT_NE(dialogs[1].editTexts[0].find(L"second.txt"), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(out_ + L"one.txt"), "first content");
  EXPECT_EQ(ReadFileBytes(out_ + L"two.txt"), "second content");
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
}

// The rows are decided one by one: a name typed for an earlier row that is a later row's free
// original path makes that later row ask, and the earlier row's content stays there.
TEST_F(RestoreTest, SaveAsOfAnEarlierRowThatTakesALaterRowsOriginalMakesThatRowAsk) {
  Store(L"src\\first.txt", "first content");
  const std::wstring later = MakeFile(L"src\\second.txt", "second content");
  ASSERT_TRUE(StoreInWindow(LowerCase(later)));
  ASSERT_TRUE(DeleteFileW(later.c_str()));
  Check(1);
  Check(2);
  ExpectDialog(Answer::Type(LowerCase(later)));
  ExpectDialog(Answer::Dismiss());
  SendCommand(ID_TB_RESTORE);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Save As");
  EXPECT_EQ(ReadFileBytes(later), "first content");
}

TEST_F(RestoreTest, StopEndsTheWholeCommandAndIsForgottenAfterIt) {
  Settings.DeleteOnRestore = 1;
  const std::wstring first = Store(L"src\\first.txt", "first content");
  Store(L"src\\second.txt", "second content");
  const std::string databaseBefore = DatabaseBytes();
  Check(1);
  Check(2);
  ExpectDialog(Answer::Type(L"Stop"));
  SendCommand(ID_TB_RESTORE);
  EXPECT_EQ(TakeDialogs().size(), 1u) << "no second dialog after stop";
  EXPECT_EQ(DatabaseBytes(), databaseBefore) << "nothing marked deleted";
  EXPECT_FALSE(PathExists(Folder() + L"\\src\\stop"));
  EXPECT_EQ(ReadFileBytes(first), "first content");

  // A stop in "Restore Selected File" writes nothing either, and ends only that command.
  Select(1);
  ExpectDialog(Answer::Type(L"stop"));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(DatabaseBytes(), databaseBefore);

  ASSERT_EQ(ListRows().size(), 2u);
  Check(1);
  Check(2);
  ExpectDialog(Answer::Type(out_ + L"one.txt"));
  ExpectDialog(Answer::Type(out_ + L"two.txt"));
  SendCommand(ID_TB_RESTORE);
  EXPECT_EQ(TakeDialogs().size(), 2u);
  EXPECT_EQ(ReadFileBytes(out_ + L"one.txt"), "first content");
  EXPECT_EQ(ReadFileBytes(out_ + L"two.txt"), "second content");
  EXPECT_TRUE(ActiveIds(DatabaseBytes()).empty());
  EXPECT_TRUE(ListRows().empty());
}

TEST_F(RestoreTest, CancelledSaveAsWritesNothingButStillMarksDeletedAndRemovesTheBackupCopy) {
  Settings.DeleteOnRestore = 1;
  const std::wstring original = Store(L"src\\kept.txt", "stored content");
  const std::wstring backup = BackupFileName(LastStoredHeader());
  Settings.DeleteOriginal = 1;
  ASSERT_TRUE(PathExists(backup));
  Check(1);
  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_TB_RESTORE);

  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(ReadFileBytes(original), "stored content");
  ASSERT_EQ(RecordsOf(DatabaseBytes()).size(), 1u);
  EXPECT_EQ(RecordsOf(DatabaseBytes())[0].active, 0);
  EXPECT_FALSE(PathExists(backup));
  EXPECT_TRUE(ListRows().empty());
}

// The name chosen in Save As reaches the write as it stands, also when the code page cannot
// represent it. DeleteOnRestore then looks for a backup copy named after that name and finds none:
// the record's own copy, named from its stored path, stays - also when the stored name is one
// that the Save As name's ANSI form ("?" for each missing character) would match as a pattern.
TEST_F(RestoreTest, SaveAsWritesANameOutsideTheCodePage) {
  const std::wstring target = out_ + kNameOutsideCodePage + L".txt";
  if (FitsAnsiCodePage(target)) GTEST_SKIP() << "code page " << GetACP() << " holds every name";
  Settings.UseRecycleBin = 1;
  Settings.DeleteOnRestore = 1;
  Store(L"src\\dokumenty zr\u00f3dlo zw.txt", "stored content");
  const std::wstring backup = BackupFileName(LastStoredHeader());
  ASSERT_TRUE(PathExists(backup));
  Settings.DeleteOriginal = 1;
  Check(1);
  ExpectDialog(Answer::Type(target));
  SendCommand(ID_TB_RESTORE);

  EXPECT_EQ(TakeDialogs().size(), 1u) << "the Save As dialog and no failure report";
  EXPECT_EQ(ReadFileBytes(target), "stored content");
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1}));
  EXPECT_TRUE(PathExists(backup));
}

TEST_F(RestoreTest, AutoOverWriteLeavesALongerExistingFileExactlyAsTheStoredContent) {
  Settings.AutoOverWrite = 1;
  const std::wstring original = Store(L"src\\notes.txt", "short");
  ASSERT_TRUE(WriteFileBytes(original, "a much longer text that was written after storing"));
  Check(1);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(original), "short");
}

TEST_F(RestoreTest, MissingOriginalFolderIsOfferedInSaveAsUnlessAutoOverWrite) {
  Settings.DeleteOnRestore = 1;
  const std::wstring original = Store(L"gone\\notes.txt", "stored content");
  ASSERT_TRUE(DeleteFileW(original.c_str()));
  ASSERT_TRUE(RemoveDirectoryW((Folder() + L"\\gone").c_str()));

  // AutoOverWrite 1: the write goes to the missing folder, fails, is reported and marks nothing.
  Settings.AutoOverWrite = 1;
  Check(1);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_NE(dialogs[0].text.find(original), std::wstring::npos) << ToAnsi(dialogs[0].text);
  EXPECT_FALSE(PathExists(Folder() + L"\\gone"));
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1}));

  // "Restore Selected File" offers the dialog whatever AutoOverWrite says.
  Select(1);
  ExpectDialog(Answer::Type(out_ + L"from-selected.txt"));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Save As");
  EXPECT_EQ(ReadFileBytes(out_ + L"from-selected.txt"), "stored content");
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1})) << "no DeleteOnRestore there";

  Settings.AutoOverWrite = 0;
  Check(1);
  ExpectDialog(Answer::Type(out_ + L"from-checked.txt"));
  SendCommand(ID_TB_RESTORE);
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Save As");
  EXPECT_EQ(ReadFileBytes(out_ + L"from-checked.txt"), "stored content");
  EXPECT_TRUE(ActiveIds(DatabaseBytes()).empty());
}

TEST_F(RestoreTest, RestoreToAFreePathUsesTheLowerCaseStoredNameWithoutAsking) {
  Settings.DeleteOnRestore = 1;
  const std::wstring written = MakeFile(L"src\\Mixed Case.TXT", "stored content");
  ASSERT_TRUE(StoreInWindow(LowerCase(written)));
  const std::wstring backup = BackupFileName(LastStoredHeader());
  Settings.DeleteOriginal = 1;
  ASSERT_TRUE(DeleteFileW(written.c_str()));

  Select(1);
  SendCommand(ID_MENU_RESTORE_SELECTED);
  EXPECT_TRUE(TakeDialogs().empty());
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((Folder() + L"\\src\\*.txt").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(entry.cFileName, L"mixed case.txt");
  FindClose(find);
  EXPECT_EQ(ReadFileBytes(LowerCase(written)), "stored content");
  // "Restore Selected File" marks the record deleted but leaves its backup copy alone.
  EXPECT_TRUE(ActiveIds(DatabaseBytes()).empty());
  EXPECT_TRUE(PathExists(backup));
}

// A read-only target is not used here: Wine run by root writes to it anyway.
TEST_F(RestoreTest, WritesThatFailAreReportedOnceAndLeaveTheirRecordsActive) {
  Settings.AutoOverWrite = 1;
  Settings.DeleteOnRestore = 1;
  const std::wstring blocked = Store(L"src\\blocked.txt", "stored one");
  const std::wstring held = Store(L"src\\held.txt", "stored two");
  const std::wstring free = Store(L"src\\free.txt", "stored three");
  ASSERT_TRUE(DeleteFileW(blocked.c_str()));
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr)) << "a folder now takes the file's name";
  ASSERT_TRUE(WriteFileBytes(free, "changed three"));
  HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  for (int row = 1; row <= 3; ++row) Check(row);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  CloseHandle(holder);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_NE(dialogs[0].text.find(blocked), std::wstring::npos) << ToAnsi(dialogs[0].text);
  EXPECT_NE(dialogs[0].text.find(held), std::wstring::npos);
  EXPECT_EQ(dialogs[0].text.find(free), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(held), "stored two");
  EXPECT_EQ(ReadFileBytes(free), "stored three");
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ListRows().size(), 2u);
}

// A Save As that fails (here: a name longer than its buffer) is no Cancel: nothing is written,
// the record stays active with its backup copy, and the report names the dialog's error code.
TEST_F(RestoreTest, SaveAsDialogThatFailsIsReportedWithItsCodeAndMarksNothing) {
  Settings.DeleteOnRestore = 1;
  const std::wstring original = Store(L"src\\kept.txt", "stored content");
  const std::wstring backup = BackupFileName(LastStoredHeader());
  Settings.DeleteOriginal = 1;
  const std::string databaseBefore = DatabaseBytes();
  // One character more than the dialog's buffer of 260 holds with its terminator (Wine's own
  // dialog breaks on names much longer than that).
  const std::wstring tooLong = out_ + std::wstring(260 - out_.size() - 4, L'n') + L".txt";
  ASSERT_EQ(tooLong.size(), 260u);
  for (int command : {ID_TB_RESTORE, ID_MENU_RESTORE_SELECTED}) {
    Check(1);
    Select(1);
    ExpectDialog(Answer::Type(tooLong));
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(command);

    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 2u) << command;
    EXPECT_EQ(dialogs[0].caption, L"Save As");
    EXPECT_EQ(dialogs[1].caption, L"Restore");
    EXPECT_EQ(dialogs[1].text, L"These files could not be restored:\r\n" + original +
                                   L" (the Save As dialog failed with error 0x3003)");
    EXPECT_EQ(DatabaseBytes(), databaseBefore);
    EXPECT_TRUE(PathExists(backup));
    EXPECT_EQ(ReadFileBytes(original), "stored content");
    EXPECT_EQ(ListRows().size(), 1u);
  }
}

// One report, a heading for each kind: the file that could not be written, and the file that was
// written but whose record could not then be marked deleted (the mark's write fails: disk full).
TEST_F(RestoreTest, FilesRestoredButNotMarkedDeletedHaveTheirOwnHeading) {
  Settings.AutoOverWrite = 1;
  const std::wstring gone = Store(L"gone\\a.txt", "stored one");
  const std::wstring restored = Store(L"src\\b.txt", "stored two");
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  ASSERT_TRUE(RemoveDirectoryW((Folder() + L"\\gone").c_str()));

  // How many writes the restore itself makes, so that the next one, the mark, can fail.
  ASSERT_TRUE(DeleteFileW(restored.c_str()));
  FailWriteNumber(0);
  Check(1);
  Check(2);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  const int restoreWrites = WritesSeen();
  ASSERT_EQ(TakeDialogs().size(), 1u);
  ASSERT_EQ(ReadFileBytes(restored), "stored two");

  ASSERT_TRUE(DeleteFileW(restored.c_str()));
  Settings.DeleteOnRestore = 1;
  const std::string databaseBefore = DatabaseBytes();
  // With DeleteOnRestore the restored file is also flushed before its record is marked.
  FailWriteNumber(restoreWrites + 2);
  Check(1);
  Check(2);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  FailWriteNumber(0);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_EQ(dialogs[0].text,
            L"These files could not be restored:\r\n" + gone + L" (not found)\r\n\r\n" +
                L"These files were restored but could not be marked deleted (disk full):\r\n" +
                restored);
  EXPECT_EQ(ReadFileBytes(restored), "stored two");
  EXPECT_EQ(DatabaseBytes(), databaseBefore);
}

// AutoOverWrite over a file the user changed, and the disk fills up on the way: the file is as it
// was, no temporary file is left beside it, the failure is reported and the record stays active.
TEST_F(RestoreTest, OverwriteThatFailsPartWayLeavesTheExistingFileAsItWas) {
  Settings.AutoOverWrite = 1;
  Settings.DeleteOnRestore = 1;
  const std::wstring original = Store(L"mine\\notes.txt", "stored content");
  ASSERT_TRUE(WriteFileBytes(original, "the user's newer notes"));
  Check(1);
  ExpectDialog(Answer::Press(IDOK));
  FailWriteNumber(2);
  SendCommand(ID_TB_RESTORE);
  FailWriteNumber(0);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text,
            L"These files could not be restored:\r\n" + original + L" (disk full)");
  EXPECT_EQ(ReadFileBytes(original), "the user's newer notes");
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((Folder() + L"\\mine\\*.tmp").c_str(), &entry);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file was left";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1}));
}

TEST_F(RestoreTest, RestoreCheckedIsRefusedWhileDeletedRecordsAreShown) {
  Store(L"src\\a.txt", "content");
  Check(1);
  SendCommand(ID_TB_VIEW_DELETED);
  const std::string databaseBefore = DatabaseBytes();
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_EQ(dialogs[0].text, L"Cannot restored deleted files!");
  EXPECT_EQ(DatabaseBytes(), databaseBefore);
}

TEST_F(RestoreTest, CancelledConfirmationEndsEitherRestoreCommand) {
  struct Case {
    int command;
    const wchar_t* caption;
  };
  const Case cases[] = {{ID_TB_RESTORE, L"Restore Checked Files"},
                        {ID_MENU_RESTORE_SELECTED, L"Restore Selected File"}};
  Settings.ConfirmationRequired = 1;
  Settings.DeleteOnRestore = 1;
  const std::wstring original = Store(L"src\\a.txt", "content");
  ASSERT_TRUE(DeleteFileW(original.c_str()));
  const std::string databaseBefore = DatabaseBytes();
  for (const Case& c : cases) {
    Check(1);
    Select(1);
    CancelConfirmationOf(c.command, c.caption);
    EXPECT_FALSE(PathExists(original));
    EXPECT_EQ(DatabaseBytes(), databaseBefore);
  }
}

TEST_F(RestoreTest, ViewingRefusesExecutableTypesWithoutWritingAnything) {
  const wchar_t* names[] = {L"readme",   L"report.ba", L"report.ex", L"setup.exe",
                            L"tool.com", L"run.cmd",   L"page.js",   L"Shortcut.LNK"};
  for (const wchar_t* name : names) Store(std::wstring(L"src\\") + name, "content");
  for (int row = 1; row <= int(std::size(names)); ++row) {
    Select(row);
    ExpectDialog(Answer::Press(IDOK));
    DoubleClickList();
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u) << ToAnsi(names[row - 1]);
    EXPECT_EQ(dialogs[0].caption, L"View File");
    EXPECT_EQ(dialogs[0].text, L"Executable file. Cannot view!");
  }
  EXPECT_TRUE(DataFolderFiles(L"_tempfile*").empty());
}

TEST_F(RestoreTest, ViewingATextFileWritesTheViewFileAndANewNameWhileTheOldOneIsHeld) {
  Store(L"src\\first.txt", "first content");
  Store(L"src\\second.txt", "second content");
  Select(1);
  DoubleClickList();
  EXPECT_EQ(ReadFileBytes(DataFolderW() + L"_tempfile.txt"), "first content");

  // A viewer still holding the first view file: the second record gets a name of its own.
  HANDLE viewer = CreateFileW((DataFolderW() + L"_tempfile.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  Select(2);
  DoubleClickList();
  CloseHandle(viewer);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(DataFolderW() + L"_tempfile.txt"), "first content");
  EXPECT_EQ(ReadFileBytes(DataFolderW() + L"_tempfile1.txt"), "second content");

  // Once nothing holds it, the first name is used again.
  DoubleClickList();
  EXPECT_EQ(ReadFileBytes(DataFolderW() + L"_tempfile.txt"), "second content");
}

TEST_F(RestoreTest, OpenFolderOfAFolderThatIsGoneSaysPathNotFound) {
  const std::wstring original = Store(L"gone\\notes.txt", "content");
  ASSERT_TRUE(DeleteFileW(original.c_str()));
  ASSERT_TRUE(RemoveDirectoryW((Folder() + L"\\gone").c_str()));
  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_OPEN_FOLDER);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Open File Path");
  EXPECT_EQ(dialogs[0].text, L"Path not found!\r\n" + LowerCase(Folder()) + L"\\gone\\");
}

// ---- where a restore may write ------------------------------------------------------------

// Save As onto the program's own files, as a user would pick them (confirming the dialog's own
// replace question where the file exists): each is refused with a report that says why, the file
// keeps its every byte, nothing is marked deleted and the list stays.
TEST_F(RestoreTest, SaveAsOntoTheProgramsOwnFilesIsRefusedAndWritesNothing) {
  Settings.DeleteOnRestore = 1;
  Store(L"src\\notes.txt", "twelve bytes");
  WriteSettingsText("[All]\r\nMaxFileID=1\r\n");
  ASSERT_TRUE(WriteFileBytes(DatabasePath() + L".bak", "the database backup"));
  ASSERT_TRUE(WriteFileBytes(Folder() + L"\\quillbay.new", "MZ a downloaded update"));
  struct Case {
    std::wstring chosen;
    bool exists;  // the dialog asks whether to replace it
    const wchar_t* why;
  } cases[] = {
      {DatabasePath(), true, L"it is the database file"},
      {Folder() + L"\\DATA\\_TorvelData.bin", true, L"it is the database file"},
      {DatabasePath() + L".bak", true, L"it is the database backup"},
      {DatabasePath() + L".cpt", false, L"it is the database file's compaction copy"},
      {SettingsPath(), true, L"it is the settings file"},
      {Folder() + L"\\quillbay.new", true, L"it is a downloaded update of the program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAnsi(c.chosen));
    const std::string before = ReadFileBytes(c.chosen);
    const std::string databaseBefore = DatabaseBytes();
    Select(1);
    ExpectDialog(Answer::Type(c.chosen));
    if (c.exists) ExpectDialog(Answer::Press(IDYES));
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_RESTORE_SELECTED);

    EXPECT_EQ(ReadFileBytes(c.chosen), before);
    EXPECT_EQ(DatabaseBytes(), databaseBefore);
    EXPECT_EQ(ListRows().size(), 1u);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), c.exists ? 3u : 2u);
    EXPECT_EQ(dialogs.back().caption, L"Restore");
    EXPECT_EQ(dialogs.back().text,
              L"These files could not be restored:\r\n" + c.chosen + L" (" + c.why + L")");
  }
  EXPECT_FALSE(PathExists(DatabasePath() + L".cpt"));
}

// A record whose stored path names the database file (another spelling of it, so the list shows
// it as any other row) is asked for, as every name in the data folder is, and not written there
// when the user takes it in Save As with AutoOverWrite on; it stays active.
TEST_F(RestoreTest, AutoOverWriteOntoTheDatabaseFileIsRefused) {
  Settings.AutoOverWrite = 1;
  Settings.DeleteOnRestore = 1;
  const std::string stored = ToAnsi(Folder() + L"\\DATA\\_TORVELDATA.BIN");
  WriteDatabase({{stored, 12, 1}});
  LoadList();
  const std::string databaseBefore = DatabaseBytes();
  Check(1);
  ExpectDialog(Answer::Type(FromAnsi(stored)));
  ExpectDialog(Answer::Press(IDYES));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].caption, L"Save As");
  EXPECT_EQ(dialogs[2].text, L"These files could not be restored:\r\n" + FromAnsi(stored) +
                                 L" (it is the database file)");
  EXPECT_EQ(DatabaseBytes(), databaseBefore);
  EXPECT_EQ(ListRows().size(), 1u);
}

// The temporaries and leftovers the program names beside its files - a save's settings file, a
// database backup's, the former database file of a repair, the previous program an update
// kept, a downloaded update - are its own files too: a record whose stored path names one, taken
// as it is in Save As with AutoOverWrite on, leaves that file as it was and says what it is.
TEST_F(RestoreTest, AutoOverWriteOntoTheProgramsTemporariesIsRefused) {
  Settings.AutoOverWrite = 1;
  struct Case {
    std::wstring path;
    const wchar_t* why;
  } cases[] = {
      {SettingsPath() + L".saving", L"it is the temporary file of a settings save"},
      {DatabasePath() + L".bak.saving", L"it is the temporary file of a database backup"},
      {DatabasePath() + L".old", L"it is the former database file of a repair"},
      {Folder() + L"\\quillbay.exe.old", L"it is the previous program, kept by an update"},
      {Folder() + L"\\quillbay.new", L"it is a downloaded update of the program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAnsi(c.path));
    const std::string stored = ToAnsi(c.path);
    WriteDatabase({{stored, 12, 1}});
    LoadList();
    ASSERT_TRUE(WriteFileBytes(c.path, "the program's own"));
    Check(1);
    ExpectDialog(Answer::Type(c.path));
    ExpectDialog(Answer::Press(IDYES));
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_TB_RESTORE);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    EXPECT_EQ(ReadFileBytes(c.path), "the program's own");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].caption, L"Save As");
    EXPECT_EQ(dialogs[2].text,
              L"These files could not be restored:\r\n" + c.path + L" (" + c.why + L")");
    EXPECT_EQ(ListRows().size(), 1u);
    DeleteFileW(c.path.c_str());
  }
}

// Whether a listing of the folder of path shows an entry of its name (or beginning with it and a
// colon or a blank, as a stream or a name with a trailing blank would be stored under Wine).
bool Listed(const std::wstring& path) {
  const size_t separator = path.find_last_of(L'\\');
  const std::wstring name = LowerCase(path.substr(separator + 1));
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path.substr(0, separator) + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool listed = false;
  do {
    const std::wstring found = LowerCase(entry.cFileName);
    listed |= found == name || found.rfind(name + L":", 0) == 0 || found.rfind(name + L" ", 0) == 0;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return listed;
}

// Stored paths that are not plain full paths - relative, with "." or "..", a "\\?\" form with a
// trailing blank, a stream, a device - are never written without asking, AutoOverWrite or not:
// each gets the Save As dialog with its file name, and nothing is written where the path would
// resolve (here relative to a current folder inside the program folder, whose parent is the
// program folder and its data folder).
TEST_F(RestoreTest, StoredPathsThatAreNotPlainAreAskedForEvenWithAutoOverWrite) {
  Settings.AutoOverWrite = 1;
  const std::wstring work = Folder() + L"\\work";
  CreateDirectoryW(work.c_str(), nullptr);
  const struct {
    std::wstring stored;
    std::wstring resolved;  // where a write without asking would have gone
    const wchar_t* offered;
  } cases[] = {
      {L"..\\x.bat", Folder() + L"\\x.bat", L"x.bat"},
      {L"..\\data\\_tempfile.cmd", DataFolderW() + L"_tempfile.cmd", L"_tempfile.cmd"},
      {L"notes.txt", work + L"\\notes.txt", L"notes.txt"},
      {Folder() + L"\\nosuchdir\\..\\y.bat", Folder() + L"\\y.bat", L"y.bat"},
      {L"\\\\?\\" + Folder() + L"\\trailing.bat ", Folder() + L"\\trailing.bat", L"trailing.bat"},
      {Folder() + L"\\z.txt:stream", Folder() + L"\\z.txt", L"z.txt"},
      {Folder() + L"\\nul.txt", Folder() + L"\\nul.txt", L"nul.txt"},
  };
  std::vector<RecordSpec> records;
  int32_t id = 1;
  for (const auto& c : cases) records.push_back({ToAnsi(c.stored), 5, id++});
  WriteDatabase(records);
  LoadList();
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_TRUE(SetCurrentDirectoryW(work.c_str()));
  for (int row = 1; row <= int(std::size(cases)); ++row) {
    Check(row);
    ExpectDialog(Answer::Press(IDCANCEL));
  }
  SendCommand(ID_TB_RESTORE);
  // "Restore Selected File" asks too.
  Select(1);
  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  SetCurrentDirectoryW(current);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), std::size(cases) + 1);
  for (size_t i = 0; i < dialogs.size(); ++i) {
    const auto& c = cases[i % std::size(cases)];
    SCOPED_TRACE(ToAnsi(c.stored));
    EXPECT_EQ(dialogs[i].caption, L"Save As");
    ASSERT_FALSE(dialogs[i].editTexts.empty());
    EXPECT_EQ(dialogs[i].editTexts[0], c.offered);
  }
  // Looked for by listing its folder: asking for a device name by its path would find the device.
  for (const auto& c : cases) EXPECT_FALSE(Listed(c.resolved)) << ToAnsi(c.resolved);
}

// "Open Folder" of a stored path that is not plain opens nothing and says why.
TEST_F(RestoreTest, OpenFolderRefusesAPathThatIsNotPlain) {
  WriteDatabase({{"..\\..\\startup\\x.bat", 5, 1}});
  LoadList();
  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_OPEN_FOLDER);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Open File Path");
  EXPECT_EQ(dialogs[0].text,
            L"The stored path is not a plain full path; its folder is not opened:\r\n"
            L"..\\..\\startup\\x.bat");
}

// ---- the database file while a Save As waits ----------------------------------------------

// What another program does while the Save As dialog is open: it opens the database file without
// sharing (it must get it) and rewrites it as a compaction by another running copy would, without
// its first record, so that every later record moves.
struct WhileSaveAsIsOpen {
  std::wstring database;
  bool databaseFree = false;
  bool done = false;
};
WhileSaveAsIsOpen whileSaveAs;

void ActWhileSaveAsIsOpen(HWND) {
  whileSaveAs.done = true;
  HANDLE file = CreateFileW(whileSaveAs.database.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  whileSaveAs.databaseFree = file != INVALID_HANDLE_VALUE;
  if (whileSaveAs.databaseFree) {
    std::string bytes(size_t(GetFileSize(file, nullptr)), '\0');
    DWORD done = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    FileHeader first;
    bytes.copy(reinterpret_cast<char*>(first.bytes.data()), first.bytes.size());
    const std::string rest = bytes.substr(header_layout::kHeaderSize + size_t(first.FileSize()));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, rest.data(), DWORD(rest.size()), &done, nullptr);
    SetEndOfFile(file);
    CloseHandle(file);
  }
}

// Restore Checked holds no database file across its Save As dialog: another program gets the
// file meanwhile, and what it changed there is read anew after the dialog, so both the row of the
// dialog and a later row get their own content.
TEST_F(RestoreTest, DatabaseIsNotHeldWhileSaveAsWaitsAndIsReadAnewAfterIt) {
  Store(L"src\\dropped.txt", "a record that another copy compacts away");
  Store(L"src\\asked.txt", "the content of the row that asks");
  const std::wstring later = Store(L"src\\later.txt", "the content of the later row");
  ASSERT_TRUE(DeleteFileW(later.c_str()));
  Check(2);
  Check(3);
  whileSaveAs = WhileSaveAsIsOpen{DatabasePath()};
  ExpectDialog(Answer::Type(out_ + L"asked copy.txt").WhileOpen(ActWhileSaveAsIsOpen));
  SendCommand(ID_TB_RESTORE);

  EXPECT_TRUE(whileSaveAs.done);
  EXPECT_TRUE(whileSaveAs.databaseFree) << "the database file was held while the dialog waited";
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(ReadFileBytes(out_ + L"asked copy.txt"), "the content of the row that asks");
  EXPECT_EQ(ReadFileBytes(later), "the content of the later row");
}

// ---- dates, temporaries, long folders --------------------------------------------------------

FILETIME LastWriteOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

void SetLastWrite(const std::wstring& path, const SYSTEMTIME& utc) {
  FILETIME time{};
  SystemTimeToFileTime(&utc, &time);
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

bool SameTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

// A file stored and restored keeps its last-write time to the second, in winter and in summer
// (the test runs in Europe/Berlin), by each way of writing it: to a free original path, through
// Save As, and by AutoOverWrite over a newer file.
TEST_F(RestoreTest, RestoredFilesKeepTheLastWriteTimeTheyWereStoredWith) {
  const std::wstring winter = MakeFile(L"src\\winter.txt", "written in january");
  const std::wstring summer = MakeFile(L"src\\summer.txt", "written in july");
  SetLastWrite(winter, {2010, 1, 0, 15, 11, 34, 56, 0});
  SetLastWrite(summer, {2010, 7, 0, 15, 10, 34, 56, 0});
  const FILETIME winterTime = LastWriteOf(winter), summerTime = LastWriteOf(summer);
  ASSERT_TRUE(StoreInWindow(LowerCase(winter)));
  ASSERT_TRUE(StoreInWindow(LowerCase(summer)));
  ASSERT_TRUE(DeleteFileW(winter.c_str()));
  ASSERT_TRUE(WriteFileBytes(summer, "changed since"));

  // Row 1 to its free path, row 2 through Save As (its original is in the way).
  Check(1);
  Check(2);
  ExpectDialog(Answer::Type(out_ + L"summer copy.txt"));
  SendCommand(ID_TB_RESTORE);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(ReadFileBytes(winter), "written in january");
  EXPECT_TRUE(SameTime(LastWriteOf(winter), winterTime));
  EXPECT_EQ(ReadFileBytes(out_ + L"summer copy.txt"), "written in july");
  EXPECT_TRUE(SameTime(LastWriteOf(out_ + L"summer copy.txt"), summerTime));

  Settings.AutoOverWrite = 1;
  Check(2);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(summer), "written in july");
  EXPECT_TRUE(SameTime(LastWriteOf(summer), summerTime));
}

// A FileDate that is no date restores with the time of writing and no message; the view file
// keeps the time of writing whatever the record's date.
TEST_F(RestoreTest, DamagedFileDateAndTheViewFileKeepTheTimeOfWriting) {
  const std::wstring damaged = out_ + L"damaged.txt";
  WriteDatabase({{ToAnsi(damaged), 5, 1, 1, "-", "2010-13-45  99:99:99"},
                 {ToAnsi(out_ + L"viewed.txt"), 5, 2, 1, "-", "2010-01-15  12:34:56"}});
  LoadList();
  FILETIME before{};
  GetSystemTimeAsFileTime(&before);
  before.dwLowDateTime -= before.dwLowDateTime % 10000000;
  Check(1);
  SendCommand(ID_TB_RESTORE);
  Select(2);
  DoubleClickList();
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(damaged), "xxxxx");
  for (const std::wstring& written : {damaged, DataFolderW() + L"_tempfile.txt"}) {
    const FILETIME time = LastWriteOf(written);
    EXPECT_GE(CompareFileTime(&time, &before), 0) << ToAnsi(written);
  }
}

// A restore or a view removes only what it can prove is its own: files with the temporaries'
// suffix that no journal of a killed run names (a user's, or another program's) stay where they
// are.
TEST_F(RestoreTest, FilesNamedLikeTemporariesThatNoJournalNamesStay) {
  const std::wstring original = Store(L"src\\notes.txt", "stored content");
  ASSERT_TRUE(DeleteFileW(original.c_str()));
  const std::wstring other = Folder() + L"\\src\\other.doc.quillbay-part";
  const std::wstring otherInData = DataFolderW() + L"_tempfile.pdf.quillbay-part";
  ASSERT_TRUE(WriteFileBytes(other, std::string(4096, 'p')));
  ASSERT_TRUE(WriteFileBytes(otherInData, std::string(4096, 'p')));
  Check(1);
  SendCommand(ID_TB_RESTORE);
  EXPECT_EQ(ReadFileBytes(original), "stored content");
  Select(1);
  DoubleClickList();
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(other), std::string(4096, 'p'));
  EXPECT_EQ(ReadFileBytes(otherInData), std::string(4096, 'p'));
}

// A user's own file whose name is a target's followed by the temporaries' suffix ("thesis
// draft.quillbay-part" beside "thesis draft") is never touched: not by a Restore Selected File
// whose Save As is cancelled, and not by a restore over "thesis draft", which writes its temporary
// under the next free name. A kill of that restore leaves the other name, which the next start
// removes by the journal; the user's file stays.
TEST_F(RestoreTest, AUsersFileNamedLikeATargetsTemporaryIsNeverTouched) {
  const std::wstring target = Store(L"src\\thesis draft", "stored draft");
  const std::wstring users = target + L".quillbay-part";
  ASSERT_TRUE(WriteFileBytes(users, "the user's own notes"));
  ASSERT_TRUE(WriteFileBytes(target, "changed since"));
  Select(1);
  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(ReadFileBytes(users), "the user's own notes");

  Settings.AutoOverWrite = 1;
  Check(1);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(target), "stored draft");
  EXPECT_EQ(ReadFileBytes(users), "the user's own notes");
  EXPECT_FALSE(PathExists(TemporaryNameFor(target, 1))) << "the temporary took the target's name";
}

// AutoOverWrite over a file in a folder whose path is longer than GetTempFileNameW allows (246
// characters): the file is replaced whole like any other.
TEST_F(RestoreTest, RestoreOverAFileInAVeryLongFolder) {
  Settings.AutoOverWrite = 1;
  std::wstring folder = Folder() + L"\\";
  folder += std::wstring(250 - folder.size(), L'l');
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  const std::wstring original = Store(folder + L"\\a.txt", "stored content");
  ASSERT_TRUE(WriteFileBytes(original, "changed since"));
  Check(1);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(original), "stored content");
}

}  // namespace

// ---- names that would lead a restore somewhere else -------------------------------------------

// A restore over a name that is a link (here real Unix symbolic links, which Wine reports as a
// plain file and as nothing at all when it leads nowhere) is refused with the name in the report,
// with AutoOverWrite and after Save As and its replace question alike: the file it leads to keeps
// its bytes, a link that leads nowhere creates nothing, and the links stay links.
TEST_F(RestoreTest, RestoreOverALinkIsRefusedAndLeavesWhatItLeadsTo) {
  Settings.AutoOverWrite = 1;
  const std::wstring victim = Folder() + L"\\victim\\";
  const std::wstring elsewhere = Folder() + L"\\elsewhere\\";
  CreateDirectoryW(victim.c_str(), nullptr);
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(elsewhere + L"target.txt", "the file the link leads to"));
  ASSERT_TRUE(MakeUnixLink(elsewhere + L"target.txt", victim + L"link.txt"));
  ASSERT_TRUE(MakeUnixLink(elsewhere + L"none.txt", victim + L"dangling.txt"));
  WriteDatabase({{ToAnsi(victim + L"link.txt"), 5, 1}, {ToAnsi(victim + L"dangling.txt"), 5, 2}});
  LoadList();
  Check(1);
  Check(2);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const std::wstring why = L" (it is a link, and a write would change the file it leads to)";
  EXPECT_EQ(dialogs[0].text, L"These files could not be restored:\r\n" + victim + L"link.txt" +
                                 why + L"\r\n" + victim + L"dangling.txt" + why);

  // Save As onto the link, and its replace question answered yes.
  Select(1);
  ExpectDialog(Answer::Type(victim + L"link.txt"));
  ExpectDialog(Answer::Press(IDYES));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].caption, L"Save As");
  EXPECT_EQ(dialogs[2].text,
            L"These files could not be restored:\r\n" + victim + L"link.txt" + why);

  EXPECT_EQ(ReadFileBytes(elsewhere + L"target.txt"), "the file the link leads to");
  EXPECT_EQ(FilesMatching(elsewhere + L"*"), (std::vector<std::wstring>{L"target.txt"}));
  EXPECT_EQ(ReadFileBytes(victim + L"link.txt"), "the file the link leads to") << "still a link";
  EXPECT_FALSE(PathExists(victim + L"dangling.txt")) << "still a link that leads nowhere";
  EXPECT_TRUE(FilesMatching(victim + L"*.quillbay-part").empty());
  EXPECT_EQ(ActiveIds(DatabaseBytes()), (std::vector<int32_t>{1, 2}));
}

// Stored paths that AutoOverWrite still never writes without asking, each offered in Save As:
// one reached through a linked folder, one on another computer (offered by its name alone, so
// that the dialog does not contact the computer either), and one in the program's folder or the
// data folder, where a program or library is not written even when the user picks it.
TEST_F(RestoreTest, LinkedFoldersOtherComputersAndTheProgramFolderAreAskedFor) {
  Settings.AutoOverWrite = 1;
  const std::wstring elsewhere = Folder() + L"\\elsewhere\\";
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  CreateDirectoryW((Folder() + L"\\victim").c_str(), nullptr);
  ASSERT_TRUE(MakeUnixLink(elsewhere, Folder() + L"\\victim\\linked"));
  const std::wstring library = Folder() + L"\\uxtheme.dll";
  const struct {
    std::wstring stored;
    std::wstring offered;
    Answer answer;
  } cases[] = {
      {Folder() + L"\\victim\\linked\\new.txt", L"new.txt", Answer::Press(IDCANCEL)},
      {L"\\\\qb-no-such-host\\share\\file.txt", L"file.txt", Answer::Press(IDCANCEL)},
      {library, L"uxtheme.dll", Answer::Type(library)},
      {DataFolderW() + L"notes.txt", L"notes.txt", Answer::Press(IDCANCEL)},
  };
  std::vector<RecordSpec> records;
  int32_t id = 1;
  for (const auto& c : cases) records.push_back({ToAnsi(c.stored), 5, id++});
  WriteDatabase(records);
  LoadList();
  for (int row = 1; row <= int(std::size(cases)); ++row) {
    Check(row);
    ExpectDialog(cases[row - 1].answer);
  }
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(ToAnsi(cases[i].stored));
    EXPECT_EQ(dialogs[i].caption, L"Save As");
    ASSERT_FALSE(dialogs[i].editTexts.empty());
    EXPECT_EQ(dialogs[i].editTexts[0], cases[i].offered);
  }
  EXPECT_EQ(ControlText(dialogs[1], cmb2), Folder().substr(Folder().find_last_of(L'\\') + 1))
      << "the other computer's folder is not opened";
  EXPECT_EQ(dialogs.back().text,
            L"These files could not be restored:\r\n" + library +
                L" (a program or library is never written into the program's folder)");
  EXPECT_TRUE(FilesMatching(elsewhere + L"*").empty());
  EXPECT_FALSE(PathExists(library));
  EXPECT_FALSE(PathExists(DataFolderW() + L"notes.txt"));
}
