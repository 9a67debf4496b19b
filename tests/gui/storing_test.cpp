// Storing through the real main window: real drops (WM_DROPFILES with an HDROP), the Add dialog,
// the command line with and without "quiet", the options that change what storing does, the one
// report of files that could not be stored, and the two backup commands of the menus.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "commands/backup.h"
#include "commands/command_line_store.h"
#include "commands/storing.h"
#include "database/list_loading.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/file_events.h"
#include "tests/support/gui_harness.h"
#include "tests/support/sparse_file.h"
#include "tests/support/test_helpers.h"
#include "tests/support/wine_trash.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"

namespace {

std::wstring CaptionWithCounters(int current, int total) {
  return std::wstring(kProgramTitle) + L"       " + std::to_wstring(current) + L" / " +
         std::to_wstring(total);
}

// A file that another program holds open without sharing, for as long as the object lives.
class HeldOpen {
 public:
  explicit HeldOpen(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~HeldOpen() { Release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Gives the file a last-write time far from now, so that a copy that did not carry it shows.
void SetOldLastWriteTime(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SYSTEMTIME old{2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME time{};
  SystemTimeToFileTime(&old, &time);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

class StoringTest : public GuiTest {
 protected:
  std::wstring Source(const std::wstring& name, const std::string& bytes = "content",
                      DWORD attributes = 0) {
    std::wstring path = MakeFile(L"sources\\" + name, bytes);
    if (attributes) SetFileAttributesW(path.c_str(), attributes);
    return path;
  }

  // The active records of the database file, in file order.
  std::vector<FileHeader> ActiveRecords() {
    std::vector<FileHeader> headers;
    EXPECT_EQ(LoadList({[] {}, [&](const FileHeader& h) { headers.push_back(h); }}, 0),
              IoError::None);
    return headers;
  }

  std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> cells;
    for (const std::vector<std::wstring>& row : ListRows()) cells.push_back(row[column - 1]);
    return cells;
  }

  // The names of the data folder's backup copies, sorted.
  std::vector<std::wstring> BackupCopies() {
    return FilesMatching(DataFolderW() + L"quillbay_*.bak");
  }

  void SelectRow(int row) {
    ListView_SetItemState(FileList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row > 0) {
      ListView_SetItemState(FileList, row - 1, LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
};

// The control of a recorded dialog with this ID; null when the dialog has none.
const ControlSeen* ControlWithId(const DialogSeen& dialog, int id) {
  for (const ControlSeen& control : dialog.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// The last component of a folder path without a trailing backslash, as a file dialog's folder
// box shows it.
std::wstring LastComponent(const std::wstring& folder) {
  return folder.substr(folder.find_last_of(L'\\') + 1);
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The records keep the paths lower-cased; the list shows them with their capitals.
TEST_F(StoringTest, DropOfTwoFilesAndAFolderStoresOnlyVisibleTopLevelFilesLowerCased) {
  std::wstring alpha = Source(L"Alpha.TXT", "alpha");
  std::wstring beta = Source(L"beta.bin", std::string(3000, '\x01'));
  Source(L"Folder\\one.txt", "1");
  Source(L"Folder\\Two.DAT", "22");
  Source(L"Folder\\hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  Source(L"Folder\\system.txt", "s", FILE_ATTRIBUTE_SYSTEM);
  Source(L"Folder\\sub\\deep.txt", "deep");
  std::wstring folder = Folder() + L"\\sources\\Folder";
  ASSERT_TRUE(OpenWindow());

  DropFiles({alpha, beta, folder});

  EXPECT_EQ(Caption(), CaptionWithCounters(3, 3)) << "one count per dropped item, folder included";
  EXPECT_EQ(RunAddCount, 3);
  const std::wstring lowerSources = LowerCase(Folder() + L"\\sources\\");
  const std::wstring sources = Folder() + L"\\sources\\";
  EXPECT_EQ(Sorted(Column(kColumnOriginalPath)),
            Sorted({sources + L"Alpha.TXT", sources + L"beta.bin", sources + L"Folder\\one.txt",
                    sources + L"Folder\\Two.DAT"}));
  EXPECT_EQ(Sorted(Column(kColumnFileName)),
            Sorted({L"Alpha.TXT", L"beta.bin", L"one.txt", L"Two.DAT"}));
  std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].OriginalPath(), ToAnsi(lowerSources + L"alpha.txt"));
  EXPECT_EQ(records[1].FileSize(), 3000);
  EXPECT_EQ(BackupCopies().size(), 4u) << "EnableBackup is on by default";

  DropFiles({Folder() + L"\\sources\\missing.txt"});
  EXPECT_EQ(Caption(), CaptionWithCounters(1, 4)) << "a name that is nothing still counts";
  EXPECT_EQ(ActiveRecords().size(), 4u);
}

// What the user sees is what the list control itself shows, read as another program would read
// it: a row for each stored file, with its texts.
TEST_F(StoringTest, StoredFilesAreShownByTheListControlItself) {
  std::wstring notes = Source(L"Notes.TXT", "notes");
  std::wstring data = Source(L"data.bin", std::string(1234, '\x02'));
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(ListControlRows().empty());

  DropFiles({notes, data});

  const std::vector<std::vector<std::wstring>> shown = ListControlRows();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown, ListRows()) << "the control shows what the row table holds";
  const std::wstring sources = Folder() + L"\\sources\\";
  EXPECT_EQ(Sorted({shown[0][kColumnFileName - 1], shown[1][kColumnFileName - 1]}),
            Sorted({L"Notes.TXT", L"data.bin"}));
  EXPECT_EQ(Sorted({shown[0][kColumnOriginalPath - 1], shown[1][kColumnOriginalPath - 1]}),
            Sorted({sources + L"Notes.TXT", sources + L"data.bin"}));
  std::vector<int32_t> ids = ListedIds(shown);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

TEST_F(StoringTest, WithViewDeletedTheFileIsAppendedButGetsNoRow) {
  WriteSettingsText("[All]\r\nViewDeleted=1\r\n");
  std::wstring file = Source(L"stored.txt", "appended content");
  ASSERT_TRUE(OpenWindow());

  DropFiles({file});

  EXPECT_TRUE(ListRows().empty());
  std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileSize(), 16);
  EXPECT_EQ(DatabaseBytes().substr(500), "appended content");
}

TEST_F(StoringTest, DeleteOriginalWithoutRecycleBinLeavesAHiddenOriginal) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\n");
  std::wstring visible = Source(L"visible.txt", "v");
  std::wstring hidden = Source(L"hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(OpenWindow());

  DropFiles({visible, hidden});

  EXPECT_EQ(ActiveRecords().size(), 2u) << "both are stored";
  EXPECT_FALSE(PathExists(visible));
  EXPECT_TRUE(PathExists(hidden)) << "a permanent delete leaves hidden files alone";
}

TEST_F(StoringTest, DeleteOriginalWithRecycleBinTakesEvenAHiddenOriginal) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=1\r\n");
  const std::wstring name = L"qb-stored-hidden-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64()) + L".txt";
  std::wstring hidden = Source(name, "recycled content", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(OpenWindow());

  DropFiles({hidden});

  ASSERT_EQ(ActiveRecords().size(), 1u);
  EXPECT_FALSE(PathExists(hidden));
  std::wstring trashed = WineTrashPathOf(name);
  if (!trashed.empty()) {
    EXPECT_EQ(ReadFileBytes(trashed), "recycled content");
  }
  RemoveFromWineTrash(name);
}

TEST_F(StoringTest, TheSameFileTwiceGivesTwoRecordsAndTwoBackupCopies) {
  std::wstring file = Source(L"Same.txt", "same bytes");
  ASSERT_TRUE(OpenWindow());

  DropFiles({file, file});

  std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].FileID(), 1);
  EXPECT_EQ(records[1].FileID(), 2);
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(RowFileId(1), 1);
  EXPECT_EQ(RowFileId(2), 2);
  EXPECT_EQ(_wtoi(ReadSetting(L"MaxFileID").c_str()), 2);
  ASSERT_EQ(BackupCopies().size(), 2u);
  for (const FileHeader& record : records) {
    EXPECT_EQ(ReadFileBytes(BackupFileName(record)), "same bytes") << record.FileID();
  }
}

// The storage-time backup copy is what a file copy of the original would be: the same content,
// the attributes that decide how it is removed later (read-only, hidden) and the last-write time.
TEST_F(StoringTest, TheBackupCopyKeepsWhatAFileCopyKeeps) {
  const std::string content(3 * 1024 * 1024 + 17, 'k');  // more than one chunk
  const std::wstring original = Source(L"Kept Copy.TXT", content);
  SetOldLastWriteTime(original);
  SetFileAttributesW(original.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::wstring reference = Folder() + L"\\reference.bak";
  ASSERT_TRUE(CopyFileW(original.c_str(), reference.c_str(), FALSE));
  ASSERT_TRUE(OpenWindow());

  DropFiles({original});

  const std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 1u);
  const std::wstring copy = BackupFileName(records[0]);
  EXPECT_TRUE(ReadFileBytes(copy) == content);
  WIN32_FILE_ATTRIBUTE_DATA made{}, expected{};
  ASSERT_TRUE(GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &made));
  ASSERT_TRUE(GetFileAttributesExW(reference.c_str(), GetFileExInfoStandard, &expected));
  EXPECT_EQ(made.dwFileAttributes, expected.dwFileAttributes);
  EXPECT_EQ(CompareFileTime(&made.ftLastWriteTime, &expected.ftLastWriteTime), 0);
}

TEST_F(StoringTest, FilesHeldOpenElsewhereAreReportedOnceAndKept) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\n");
  std::wstring first = Source(L"Held One.txt", "one");
  std::wstring second = Source(L"held-two.txt", "two");
  std::wstring fine = Source(L"fine.txt", "fine");
  ASSERT_TRUE(OpenWindow());
  const std::string before = DatabaseBytes();
  HeldOpen holdFirst(first);
  HeldOpen holdSecond(second);
  ExpectDialog(Answer::Press(IDOK));

  DropFiles({first, fine, second});

  ASSERT_EQ(Dialogs().size(), 1u) << "one message for the whole drop";
  const DialogSeen& report = Dialogs()[0];
  EXPECT_EQ(report.caption, L"Store Files");
  EXPECT_NE(report.text.find(LowerCase(first)), std::wstring::npos);
  EXPECT_NE(report.text.find(LowerCase(second)), std::wstring::npos);
  EXPECT_EQ(report.text.find(LowerCase(fine)), std::wstring::npos);
  EXPECT_NE(report.text.find(L"held open by another program"), std::wstring::npos);
  ASSERT_EQ(report.buttons.size(), 1u);
  EXPECT_EQ(report.buttons[0].id, IDOK);

  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"fine.txt"}));
  std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(DatabaseBytes().size(), before.size() + 500 + 4) << "nothing else was appended";
  EXPECT_EQ(BackupCopies().size(), 1u) << "no backup copy names a record that does not exist";
  holdFirst.Release();
  holdSecond.Release();
  EXPECT_EQ(ReadFileBytes(first), "one") << "an original that was not stored is never removed";
  EXPECT_EQ(ReadFileBytes(second), "two");
  EXPECT_FALSE(PathExists(fine)) << "the stored original goes with DeleteOriginal";
}

// A file of 2 GiB is one more than a record can hold: it is reported with that reason, and the
// files dropped with it are stored. The large file is a hole, where the file system makes one.
TEST_F(StoringTest, AFileOf2GiBIsReportedWithTheLimitAndTheOthersAreStored) {
  const std::wstring before = Source(L"before.txt", "before");
  const std::wstring huge = Source(L"huge.bin", "");
  const std::wstring after = Source(L"after.txt", "after");
  {
    HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER length{};
    length.QuadPart = int64_t(1) << 31;
    EXPECT_TRUE(SetFilePointerEx(file, length, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
  }
  if (!IsSparseFile(huge)) {
    DeleteFileW(huge.c_str());
    GTEST_SKIP() << "the file system makes no holes";
  }
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK));

  DropFiles({before, huge, after});

  ASSERT_EQ(Dialogs().size(), 1u) << "one message for the whole drop";
  const std::wstring& text = Dialogs()[0].text;
  EXPECT_NE(text.find(LowerCase(huge)), std::wstring::npos) << ToAnsi(text);
  EXPECT_NE(text.find(L"larger than 2,147,483,647 bytes, the most one stored file can hold"),
            std::wstring::npos)
      << ToAnsi(text);
  EXPECT_EQ(text.find(LowerCase(before)), std::wstring::npos);
  EXPECT_EQ(text.find(LowerCase(after)), std::wstring::npos);
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"before.txt", L"after.txt"}));
  EXPECT_EQ(BackupCopies().size(), 2u) << "no copy of the file that was not stored";
  DeleteFileW(huge.c_str());
}

// The program's own files are never stored, by any spelling of their names: each is refused with
// what it is before anything is done (no File ID is used, no backup copy written). The data
// folder as a whole is refused too: its backup copies and database backups would be stored as
// files of their own.
TEST_F(StoringTest, TheProgramsOwnFilesAndTheDataFolderAreRefusedWithWhatTheyAre) {
  ASSERT_TRUE(OpenWindow());
  DropFiles({Source(L"a.txt")});
  MakeFile(L"data\\_torveldata.bin.bak", "database backup");
  MakeFile(L"data\\_torveldata.bin.cpt", "compaction copy");
  wchar_t shortName[MAX_PATH] = {};
  std::wstring databaseShortName = DatabasePath();
  if (GetShortPathNameW(DatabasePath().c_str(), shortName, MAX_PATH) != 0) {
    databaseShortName = shortName;
  }
  const std::string before = DatabaseBytes();
  const std::vector<std::wstring> copiesBefore = BackupCopies();
  const std::wstring maxFileId = ReadSetting(L"MaxFileID");
  const struct {
    std::wstring dropped;
    std::wstring reason;
  } cases[] = {
      {DatabasePath(), L"it is the database file"},
      {databaseShortName, L"it is the database file"},
      {Folder() + L"\\DATA\\_TorvelData.bin", L"it is the database file"},
      {DatabasePath() + L".bak", L"it is the database backup"},
      {DatabasePath() + L".cpt", L"it is the database file's compaction copy"},
      {SettingsPath(), L"it is the settings file"},
      {DataFolderW(),
       L"it is the program's data folder, which holds the database file and the "
       L"program's own copies"},
      {Folder() + L"\\Data",
       L"it is the program's data folder, which holds the database file "
       L"and the program's own copies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.dropped));
    ExpectDialog(Answer::Press(IDOK));
    DropFiles({c.dropped});
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, L"Store Files");
    EXPECT_NE(dialogs[0].text.find(L"  (" + c.reason + L")"), std::wstring::npos)
        << ToUtf8(dialogs[0].text);
    EXPECT_EQ(DatabaseBytes(), before);
    EXPECT_EQ(ReadSetting(L"MaxFileID"), maxFileId);
    EXPECT_EQ(BackupCopies(), copiesBefore);
    EXPECT_EQ(ListRows().size(), 1u);
  }
}

// Nothing is appended where no walk reaches: a drop onto a damaged database stores none of its
// files, says where the file is damaged, and keeps every original; a quiet run says it with its
// exit code.
TEST_F(StoringTest, DamagedDatabaseRefusesEveryFileOfTheCommandAndKeepsTheOriginals) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\n");
  const std::wstring a = Source(L"a.txt", "aaa"), b = Source(L"b.txt", "bbb");
  WriteDatabase({{"c:\\one.txt", 10, 1}, {"c:\\two.txt", 10, 2}, {"c:\\three.txt", 10, 3}});
  std::string damaged = DatabaseBytes();
  damaged[510 + header_layout::kFileSize.offset + 3] = char(0x80);  // a negative FileSize
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), damaged));
  ASSERT_TRUE(OpenWindow());
  const size_t rows = ListRows().size();
  ExpectDialog(Answer::Press(IDOK));

  DropFiles({a, b});

  ASSERT_EQ(Dialogs().size(), 1u);
  const std::wstring& text = Dialogs()[0].text;
  EXPECT_EQ(Dialogs()[0].caption, L"Store Files");
  EXPECT_NE(text.find(LowerCase(a)), std::wstring::npos) << ToAnsi(text);
  EXPECT_NE(text.find(LowerCase(b)), std::wstring::npos);
  EXPECT_NE(text.find(L"damaged at byte offset 510,"), std::wstring::npos);
  EXPECT_NE(text.find(L"quillbay_dump " + DatabasePath()), std::wstring::npos);
  EXPECT_TRUE(DatabaseBytes() == damaged);
  EXPECT_EQ(ListRows().size(), rows);
  EXPECT_EQ(ReadFileBytes(a), "aaa");
  EXPECT_EQ(ReadFileBytes(b), "bbb");
  EXPECT_TRUE(BackupCopies().empty());
  CloseWindow();

  EXPECT_EQ(OpenWindow(L"quiet " + a), nullptr);
  EXPECT_EQ(CommandLineExitCode(), 1);
  EXPECT_TRUE(DatabaseBytes() == damaged);
  EXPECT_EQ(ReadFileBytes(a), "aaa");
}

// A store command of many files appends them all and flushes once; the rows and the removals
// come after that, in order.
TEST_F(StoringTest, DropOfManyFilesStoresThemAllInOneCommand) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\nEnableBackup=0\r\n");
  std::vector<std::wstring> files;
  for (int i = 0; i < 20; ++i)
    files.push_back(Source(L"f" + std::to_wstring(i), std::string(i, 'q')));
  ASSERT_TRUE(OpenWindow());

  DropFiles(files);

  ASSERT_EQ(RowCount(), 20);
  const std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(records[size_t(i)].FileID(), i + 1);
    EXPECT_EQ(records[size_t(i)].FileSize(), i);
    EXPECT_EQ(RowFileId(i + 1), i + 1);
    EXPECT_FALSE(PathExists(files[size_t(i)]));
  }
}

TEST_F(StoringTest, AddDialogStoresTheChosenFileAndCancelChangesNothing) {
  std::wstring file = Source(L"Chosen File.TXT", "chosen");
  ASSERT_TRUE(OpenWindow());

  ExpectDialog(Answer::Dismiss());
  SendCommand(ID_TB_ADD);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(RunAddCount, 0) << "a cancelled dialog is not counted";
  EXPECT_TRUE(ActiveRecords().empty());

  // The dialog itself: the system's own title, opened in the program's folder, the one filter,
  // no file name offered and no read-only box.
  const DialogSeen& dialog = Dialogs()[0];
  EXPECT_EQ(dialog.caption, L"Open");
  const ControlSeen* lookIn = ControlWithId(dialog, cmb2);
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text, LastComponent(Folder())) << "starts in the executable's folder";
  const ControlSeen* types = ControlWithId(dialog, cmb1);
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->text, L"Any File (*.*)");
  const ControlSeen* readOnly = ControlWithId(dialog, chx1);
  EXPECT_TRUE(readOnly == nullptr || !readOnly->visible);
  for (const std::wstring& text : dialog.editTexts) EXPECT_EQ(text, L"") << "no initial name";

  // Choosing a file in another folder leaves the current directory where it was.
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ExpectDialog(Answer::Type(file));
  SendCommand(ID_TB_ADD);
  ASSERT_TRUE(PumpUntil([this] { return RowCount() == 1; }));
  wchar_t after[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_STREQ(after, before);
  EXPECT_EQ(Caption(), CaptionWithCounters(1, 1));
  EXPECT_EQ(Column(kColumnOriginalPath), (std::vector<std::wstring>{file}));
  ASSERT_EQ(ActiveRecords().size(), 1u);
  EXPECT_EQ(DatabaseBytes().substr(500), "chosen");
}

// The real dialog takes several names at once, and the next Add starts in their folder.
TEST_F(StoringTest, AddDialogStoresSeveralChosenFilesAndStartsNextInTheirFolder) {
  Source(L"picked\\first.txt", "first");
  Source(L"picked\\Second.DAT", "second");
  ASSERT_TRUE(OpenWindow());
  Settings.AddFolder = Folder() + L"\\sources\\picked\\";
  ExpectDialog(Answer::Type(L"\"first.txt\" \"Second.DAT\""));
  SendCommand(ID_TB_ADD);
  ASSERT_TRUE(PumpUntil([this] { return RowCount() == 2; }));
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const ControlSeen* lookIn = ControlWithId(dialogs[0], cmb2);
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text, L"picked") << "starts in the folder of the last Add";
  EXPECT_EQ(Sorted(Column(kColumnFileName)), Sorted({L"first.txt", L"Second.DAT"}));
  EXPECT_EQ(Caption(), CaptionWithCounters(2, 2));
  ASSERT_EQ(ActiveRecords().size(), 2u);
}

// A real file whose full path is longer than a record's 259 characters, dropped with another: it
// is not stored, and the one report names it with the reason. (The Add dialog hands such names to
// the same refusal on Windows; Wine's own Open dialog refuses them itself with a box of its own.)
TEST_F(StoringTest, DroppedNamesTooLongForARecordAreReported) {
  const std::wstring folder = Folder() + L"\\sources\\" + std::wstring(120, L'f') + L"\\";
  const std::wstring longName = MakeFile(folder + std::wstring(150, L'n') + L".txt", "long");
  ASSERT_GT(longName.size(), 259u);
  ASSERT_TRUE(PathExists(longName)) << "the test needs a file with a long path";
  const std::wstring fine = Source(L"fine.txt", "fine");
  ASSERT_TRUE(OpenWindow());

  ExpectDialog(Answer::Press(IDOK));
  DropFiles({longName, fine});

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Store Files");
  EXPECT_EQ(dialogs[0].text, L"These files were not stored:\r\n\r\n" + longName +
                                 L"  (the path is longer than 259 characters)\r\n");
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"fine.txt"}));
  EXPECT_EQ(ActiveRecords().size(), 1u);
}

TEST_F(StoringTest, DroppedFolderThatCannotBeListedIsReported) {
  const std::wstring unlistable = UnlistableFolder();
  if (unlistable.empty()) GTEST_SKIP() << "no folder here refuses to be listed";
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({unlistable});
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Store Files");
  // The folder is named as it was dropped: only stored paths are lower-cased.
  EXPECT_EQ(dialogs[0].text, L"These files were not stored:\r\n\r\n" + unlistable +
                                 L"  (the folder could not be listed)\r\n");
}

TEST_F(StoringTest, CommandLineShowsEachArgumentInTheCaptionAndReportsAFileHeldOpen) {
  std::wstring a = Source(L"a.txt", "a");
  std::wstring b = Source(L"b c.txt", "b");
  std::wstring held = Source(L"held.txt", "held");
  HeldOpen hold(held);
  ExpectDialog(Answer::Press(IDOK));

  ASSERT_TRUE(OpenWindow(a + L" \"" + b + L"\" " + held));

  EXPECT_EQ(Caption(), CaptionWithCounters(3, 3));
  EXPECT_EQ(ListRows().size(), 2u);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].caption, L"Store Files");
  EXPECT_NE(Dialogs()[0].text.find(LowerCase(held)), std::wstring::npos);
}

TEST_F(StoringTest, QuietEndsTheWindowStoresSilentlyAndKeepsTheSavedGeometry) {
  WriteSettingsText("[All]\r\nLeft=150\r\nTop=120\r\nWidth=700\r\nHeight=350\r\n");
  std::wstring a = Source(L"a.txt", "a");
  std::wstring held = Source(L"held.txt", "held");
  HeldOpen hold(held);

  EXPECT_EQ(OpenWindow(L"quiet " + a + L" " + held), nullptr);

  EXPECT_TRUE(Dialogs().empty()) << "a quiet run shows nothing";
  EXPECT_EQ(ActiveRecords().size(), 1u);
  EXPECT_EQ(_wtoi(ReadSetting(L"MaxFileID").c_str()), 2);
  EXPECT_EQ(_wtoi(ReadSetting(L"Left").c_str()), 150);
  EXPECT_EQ(_wtoi(ReadSetting(L"Top").c_str()), 120);
  EXPECT_EQ(_wtoi(ReadSetting(L"Width").c_str()), 700);
  EXPECT_EQ(_wtoi(ReadSetting(L"Height").c_str()), 350);
}

TEST_F(StoringTest, CreateBackupWritesTheStoredContentUnderItsOwnName) {
  std::wstring notes = Source(L"my-notes.txt", "stored notes");
  ASSERT_TRUE(OpenWindow());
  DropFiles({notes});
  ASSERT_EQ(BackupCopies().size(), 1u);
  std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 1u);
  // The changed original must not leak into the copy: it is made from the database.
  ASSERT_TRUE(WriteFileBytes(notes, "changed since"));

  SelectRow(0);
  SendCommand(ID_MENU_CREATE_BACKUP);
  EXPECT_EQ(BackupCopies().size(), 1u) << "no selected row: only a beep";

  SelectRow(1);
  SendCommand(ID_MENU_CREATE_BACKUP);
  std::wstring date = FromAnsi(records[0].StorageDate());
  for (wchar_t& c : date) {
    if (c == L'-' || c == L':') c = L'.';
  }
  date.replace(date.find(L"  "), 2, L"_");
  const std::wstring commandCopy =
      DataFolderW() + L"quillbay_000001_" + date + L"_my-notes.txt.bak";
  EXPECT_EQ(ReadFileBytes(commandCopy), "stored notes");
  EXPECT_EQ(ReadFileBytes(BackupFileName(records[0])), "stored notes")
      << "the storage-time copy keeps its own name";
  EXPECT_EQ(BackupCopies().size(), 2u);
}

TEST_F(StoringTest, BackUpDatabaseCopiesTheDatabaseOrSaysWhyNot) {
  std::wstring file = Source(L"a.txt", "a");
  ASSERT_TRUE(OpenWindow());
  DropFiles({file});

  SendCommand(ID_MENU_BACK_UP_DATABASE);
  EXPECT_TRUE(Dialogs().empty());
  const std::string firstBackup = ReadFileBytes(DatabasePath() + L".bak");
  EXPECT_EQ(firstBackup, DatabaseBytes());

  // A database grown since, then held by another program: no new backup, and the first one stays.
  DropFiles({Source(L"b.txt", "b")});
  ASSERT_TRUE(DatabaseBytes() != firstBackup);
  HeldOpen hold(DatabasePath());
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_BACK_UP_DATABASE);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].caption, L"Back Up Database");
  EXPECT_TRUE(ReadFileBytes(DatabasePath() + L".bak") == firstBackup)
      << "the previous backup is lost";
}

// A new database backup that cannot be made never costs the previous one: it is written beside
// and takes the old one's place only when whole. The user is told why, and that the previous
// backup is still there.
TEST_F(StoringTest, BackUpDatabaseThatFailsKeepsThePreviousBackup) {
  const std::wstring backup = DatabasePath() + L".bak";
  struct Case {
    const char* what;
    DWORD backupAttributes;
    std::function<void()> before, after;
    const wchar_t* said;
    bool replaced;
  };
  std::unique_ptr<HeldOpen> hold;
  const Case cases[] = {
      {"the database held by another running copy", 0,
       [&] { hold = std::make_unique<HeldOpen>(DatabasePath()); }, [&] { hold.reset(); },
       L"is in use by another running copy of Quillbay or another program", false},
      {"a full disk", 0, [] { FailWriteNumber(1); }, [] { FailWriteNumber(0); }, L"(disk full)",
       false},
      {"a full disk at the flush", 0, [] { FailWriteNumber(2); }, [] { FailWriteNumber(0); },
       L"(disk full)", false},
      {"a full disk at the replace", 0, [] { FailWriteNumber(3); }, [] { FailWriteNumber(0); },
       L"(disk full)", false},
      {"a read-only backup", FILE_ATTRIBUTE_READONLY, [] {}, [] {}, L"(access denied)", false},
      {"a hidden backup", FILE_ATTRIBUTE_HIDDEN, [] {}, [] {}, nullptr, true},
  };
  ASSERT_TRUE(OpenWindow());
  DropFiles({Source(L"a.txt", "the database now")});
  for (const Case& c : cases) {
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteFileBytes(backup, "the previous backup"));
    if (c.backupAttributes) SetFileAttributesW(backup.c_str(), c.backupAttributes);
    if (c.said) ExpectDialog(Answer::Press(IDOK));
    c.before();
    SendCommand(ID_MENU_BACK_UP_DATABASE);
    c.after();
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    if (c.replaced) {
      EXPECT_TRUE(dialogs.empty()) << c.what;
      EXPECT_EQ(ReadFileBytes(backup), DatabaseBytes()) << c.what;
      EXPECT_NE(GetFileAttributesW(backup.c_str()) & c.backupAttributes, 0u) << c.what;
    } else {
      EXPECT_EQ(ReadFileBytes(backup), "the previous backup") << c.what;
      ASSERT_EQ(dialogs.size(), 1u) << c.what;
      EXPECT_EQ(dialogs[0].caption, L"Back Up Database");
      EXPECT_NE(dialogs[0].text.find(c.said), std::wstring::npos) << c.what;
      EXPECT_NE(dialogs[0].text.find(L"The previous backup " + backup + L" was left as it was."),
                std::wstring::npos)
          << c.what;
    }
    EXPECT_FALSE(PathExists(backup + L".saving")) << c.what;
  }
  SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Create Backup over a copy of that name: the stored content replaces it only when whole; a copy
// that cannot be made (the database held by another running copy) leaves it as it was.
TEST_F(StoringTest, CreateBackupOverAnExistingCopyReplacesItOnlyWhenWhole) {
  std::wstring notes = Source(L"notes.txt", "stored notes");
  ASSERT_TRUE(OpenWindow());
  Settings.EnableBackup = 0;
  DropFiles({notes});
  const std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 1u);
  const std::wstring copy = BackupFileName(records[0]);
  ASSERT_TRUE(WriteFileBytes(copy, "an earlier copy"));
  SelectRow(1);
  {
    HeldOpen hold(DatabasePath());
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_CREATE_BACKUP);
  }
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(ReadFileBytes(copy), "an earlier copy");
  SendCommand(ID_MENU_CREATE_BACKUP);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ReadFileBytes(copy), "stored notes");
}

// A crafted database whose records' names led out of the data folder into the program folder
// (a file name "a/../../escaped", a storage date "\\..\\..\\"): Create Backup writes inside the
// data folder, and Delete Checked with DeleteOriginal removes nothing outside it.
TEST_F(StoringTest, CraftedRecordsNeverLeadBackupCopiesOutOfTheDataFolder) {
  const std::wstring escapedName = TempFolder() + L"\\escaped.bak";
  const std::wstring escapedDate = TempFolder() + L"\\_b.txt.bak";
  WriteDatabase({{"c:\\x\\a/../../escaped", 10, 1},
                 {"c:\\x\\b.txt", 10, 2, 1, "-", "2020-01-02  03:04:05", "\\..\\..\\"}});
  ASSERT_TRUE(WriteFileBytes(escapedName, "an unrelated file"));
  ASSERT_TRUE(WriteFileBytes(escapedDate, "another unrelated file"));
  ASSERT_TRUE(OpenWindow());
  Settings.ConfirmationRequired = 0;
  Settings.UseRecycleBin = 0;
  for (int row : {1, 2}) {
    SelectRow(row);
    SendCommand(ID_MENU_CREATE_BACKUP);
  }
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(BackupCopies().size(), 2u) << "both copies are in the data folder";
  EXPECT_EQ(ReadFileBytes(escapedName), "an unrelated file");
  EXPECT_EQ(ReadFileBytes(escapedDate), "another unrelated file");

  Settings.DeleteOriginal = 1;
  ListView_SetCheckState(FileList, 0, TRUE);
  ListView_SetCheckState(FileList, 1, TRUE);
  SendCommand(ID_TB_DELETE);
  EXPECT_TRUE(PathExists(escapedName)) << "nothing outside the data folder is removed";
  EXPECT_TRUE(PathExists(escapedDate));
}

// A file whose backup copy cannot be written - its copy's name, with the File ID and storage time
// before it, is longer than a file name may be - is stored all the same, and the report says that
// its copy is missing, in a list of its own (the file is not among those "not stored"). A quiet
// run of the same exits with 1.
TEST_F(StoringTest, AFileWhoseBackupCopyCannotBeWrittenIsStoredAndReportedWithoutItsCopy) {
  // A folder of the test's own at the root of its drive, so that the file's path, 259 characters,
  // still fits a record.
  const std::wstring shortFolder = Folder().substr(0, 3) + L"qb" +
                                   std::to_wstring(GetCurrentProcessId()) + L"_" +
                                   std::to_wstring(GetTickCount64() % 100000);
  ASSERT_TRUE(CreateDirectoryW(shortFolder.c_str(), nullptr));
  const std::wstring longName =
      shortFolder + L"\\" + std::wstring(259 - shortFolder.size() - 5, L'n') + L".txt";
  ASSERT_EQ(longName.size(), 259u);
  struct Cleanup {
    std::wstring file, folder;
    ~Cleanup() {
      DeleteFileW(file.c_str());
      RemoveDirectoryW(folder.c_str());
    }
  } cleanup{longName, shortFolder};
  ASSERT_TRUE(WriteFileBytes(longName, "long"));
  const std::wstring fine = Source(L"fine.txt", "fine");
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK));

  DropFiles({longName, fine});

  ASSERT_EQ(Dialogs().size(), 1u);
  const DialogSeen& report = Dialogs()[0];
  EXPECT_EQ(report.caption, L"Store Files");
  const std::wstring heading =
      L"These files were stored, but their backup copies could not be written:\r\n\r\n" +
      LowerCase(longName) +
      L"  (the copy's name would be longer than the 255 characters a file name may have)";
  EXPECT_EQ(report.text.substr(0, heading.size()), heading) << ToAnsi(report.text);
  EXPECT_EQ(report.text.find(L"not stored"), std::wstring::npos);
  EXPECT_EQ(report.text.find(LowerCase(fine)), std::wstring::npos);
  EXPECT_EQ(ActiveRecords().size(), 2u) << "both files are stored";
  EXPECT_EQ(RowCount(), 2);
  const std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(BackupCopies().size(), 1u);
  EXPECT_EQ(DataFolderW() + BackupCopies()[0], BackupFileName(records[1])) << "fine's copy";
  CloseWindow();

  EXPECT_EQ(OpenWindow(L"quiet \"" + longName + L"\""), nullptr);
  EXPECT_EQ(CommandLineExitCode(), 1);
  EXPECT_EQ(ActiveRecords().size(), 3u);
  EXPECT_EQ(BackupCopies().size(), 1u);
}

// Backup copies whose names are taken, in a drop of five files: a hidden file there (an old copy
// the user hid) is replaced by the copy, which has its source's attributes; a folder there stays,
// its record is stored all the same and reported without its copy, and the other files of the
// drop keep their copies, written beside the store. (A read-only file there is refused by Windows
// as a folder is; Wine run as root overwrites it, as root may write any file.)
TEST_F(StoringTest, CopiesWhoseNamesAreTakenReplaceAHiddenFileAndLeaveAFolder) {
  CalendarTime now{2024, 3, 5, 14, 7, 9};
  FixLocalClock(&now);
  std::vector<std::wstring> files;
  for (int i = 1; i <= 5; ++i) {
    files.push_back(
        Source(L"f" + std::to_wstring(i) + L".txt", std::string(100 * i, char('a' + i))));
  }
  // The copy of files[i - 1] gets File ID i and the fixed storage time.
  const auto copyOf = [&](int i) {
    FileHeader header;
    header.SetFileID(i);
    header.SetStorageDate("2024-03-05  14:07:09");
    header.SetOriginalPath(ToAnsi(LowerCase(files[i - 1])));
    return BackupFileName(header);
  };
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  const std::wstring hidden = copyOf(2), folder = copyOf(4);
  ASSERT_TRUE(WriteFileBytes(hidden, "an old copy"));
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK));

  DropFiles(files);

  const std::vector<FileHeader> records = ActiveRecords();
  ASSERT_EQ(records.size(), 5u) << "every file is stored";
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(BackupFileName(records[i - 1]), copyOf(i));
    if (i != 4) EXPECT_EQ(ReadFileBytes(copyOf(i)), ReadFileBytes(files[i - 1])) << i;
  }
  EXPECT_EQ(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
      << "the copy has its source's attributes";
  EXPECT_TRUE(IsFolder(folder));
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text,
            L"These files were stored, but their backup copies could not be written:\r\n\r\n" +
                LowerCase(files[3]) + L"  (access denied)\r\n");
  RemoveDirectoryW(folder.c_str());
}

// The session's end asked the way the system asks it - WM_QUERYENDSESSION sent from another
// thread - in the middle of a backed-up drop of 2,000 files, while the copies of its first part
// take their names: the window answers within a second, and the store stops at its next safe
// point with what it had appended stored (the first part at least), each record with its copy.
TEST_F(StoringTest, SessionEndAskedDuringALongStoreIsAnsweredAndStopsItWithItsRecordsStored) {
  if (!FileEventHelperPresent()) GTEST_SKIP() << "QB_AT_FILE_EVENT is not set";
  for (int i = 0; i < 2000; ++i) Source(L"many\\f" + std::to_wstring(i) + L".txt", "content");
  ASSERT_TRUE(OpenWindow());
  const std::wstring signal = Folder() + L"\\copies named";
  ASSERT_TRUE(SignalAtFileEvent({{DataFolderW()}, "close_write", L"quillbay_*.bak", 300}, signal));
  struct Asked {
    LRESULT answer = FALSE;
    bool answered = false;
    ULONGLONG milliseconds = 0;
  } asked;
  std::thread session([&] {
    if (!WaitForFile(signal)) return;
    const ULONGLONG start = GetTickCount64();
    DWORD_PTR answer = 0;
    asked.answered = SendMessageTimeoutW(MainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                         SMTO_NORMAL, 30000, &answer) != 0;
    asked.milliseconds = GetTickCount64() - start;
    asked.answer = LRESULT(answer);
  });
  ExpectDialog(Answer::Press(IDOK));
  DropFiles({Folder() + L"\\sources\\many"});
  PumpUntil([&] { return asked.answered || asked.milliseconds > 0; }, 60000);
  session.join();
  SendMessageW(MainWindow, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // the session goes on

  EXPECT_TRUE(asked.answered) << "no answer within 30 s";
  EXPECT_LT(asked.milliseconds, 1000u);
  EXPECT_EQ(asked.answer, TRUE);
  const std::vector<FileHeader> records = ActiveRecords();
  EXPECT_GE(records.size(), 512u) << "the part whose copies were named is stored";
  EXPECT_LT(records.size(), 2000u) << "the store did not stop";
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text, L"Stored " + FromAnsi(GroupedNumber(int64_t(records.size()))) +
                                   L" of 2,000 files; cancelled.");
  EXPECT_EQ(RowCount(), int(records.size()));
  std::vector<std::wstring> expected;
  for (const FileHeader& record : records) {
    const std::wstring name = BackupFileName(record);
    expected.push_back(name.substr(name.find_last_of(L'\\') + 1));
  }
  EXPECT_EQ(BackupCopies(), Sorted(expected));
}

// A backed-up store of three files whose Nth write or flush fails, for every N: a backup copy
// exists under its real name exactly for the records that were stored, and no temporary copy is
// left.
TEST_F(StoringTest, ABackupCopyTakesItsNameOnlyWithItsStoredRecord) {
  const std::vector<std::wstring> files = {Source(L"a.txt", "aaa"), Source(L"b.txt", "bbbb"),
                                           Source(L"c.txt", std::string(3u << 20, 'c'))};
  ASSERT_TRUE(OpenWindow());
  AllowUnexpectedDialogs();  // the report of files not stored
  int writes = 0;
  for (int n = 1; n == 1 || n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    SetFileAttributesW(DatabasePath().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(DatabasePath().c_str());
    for (const std::wstring& copy : BackupCopies()) DeleteFileW((DataFolderW() + copy).c_str());
    FailWriteNumber(writes == 0 ? 0 : n);
    DropFiles(files);
    if (writes == 0) writes = WritesSeen();
    FailWriteNumber(0);
    std::vector<std::wstring> expected;
    for (const FileHeader& record : ActiveRecords()) {
      const std::wstring name = BackupFileName(record);
      expected.push_back(name.substr(name.find_last_of(L'\\') + 1));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(BackupCopies(), expected);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((DataFolderW() + L"*.saving").c_str(), &entry);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary copy was left";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    if (writes == 0) break;
  }
  EXPECT_GT(writes, 4);
}

// What a killed store leaves in the data folder, temporary copies, is removed at the next start,
// but not while another running copy holds the database file: it may be storing, with its own
// copies still temporary.
TEST_F(StoringTest, StartUpRemovesTemporaryCopiesUnlessTheDatabaseIsHeld) {
  const std::wstring left = DataFolderW() + L"quillbay_000009_2025.01.02_03.04.05_x.txt.bak.saving";
  const std::wstring other = DataFolderW() + L"_torveldata.bin.bak.saving";
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), ""));
  ASSERT_TRUE(WriteFileBytes(left, "half a cop"));
  ASSERT_TRUE(WriteFileBytes(other, "half a backup"));
  SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_READONLY);
  SetCommandLineTail(L"quiet");
  {
    HeldOpen hold(DatabasePath());
    RecoverDatabaseAtStartup();
    EXPECT_TRUE(PathExists(left));
  }
  RecoverDatabaseAtStartup();
  EXPECT_FALSE(PathExists(left));
  EXPECT_FALSE(PathExists(other));
  SetCommandLineTail(L"");
}

}  // namespace
