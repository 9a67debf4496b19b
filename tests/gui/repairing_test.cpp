// Repair Database through the real window: a database damaged in the middle is said once over
// the window, with the records after the damage listed; the offer to repair it writes a new
// database of every whole record, keeps the damaged file whole and the bytes of no record in a
// salvage file, and a store works again afterwards. From the Actions menu: a record cut short
// is named with its missing bytes and marked in its description when the user agrees; Cancel and
// a database held by another program change nothing. A restore of a record cut short says so.
#include <windows.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/command_host.h"
#include "commands/command_line_store.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

class RepairingTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    Settings.UseRecycleBin = 0;
    for (int i = 1; i <= 4; ++i) {
      contents.push_back("content of file number " + std::to_string(i) +
                         std::string(size_t(i * 40), 'c'));
      Store(L"src\\file" + std::to_wstring(i) + L".txt", contents.back());
    }
    stored = DatabaseBytes();
  }

  // Where record n (1-based) starts in the stored database.
  size_t RecordAt(int n) const {
    size_t at = 0;
    for (int i = 1; i < n; ++i) at += kHeader + contents[size_t(i - 1)].size();
    return at;
  }
  std::string Record(int n) const {
    return stored.substr(RecordAt(n), kHeader + contents[size_t(n - 1)].size());
  }

  std::vector<std::wstring> Kept() const { return DataFolderFiles(L"_torveldata.damaged-*.bin"); }
  std::vector<std::wstring> Salvage() const {
    return DataFolderFiles(L"_torveldata.salvage-*.bin");
  }

  std::vector<std::string> contents;
  std::string stored;
};

TEST_F(RepairingTest, TheDamageMessageOffersRepairAndAStoreWorksAgainAfterIt) {
  // Record 2's FileSize turned negative: the walk stops there, records 3 and 4 are past it.
  std::string damaged = stored;
  damaged[RecordAt(2) + header_layout::kFileSize.offset + 3] = char(0x80);
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), damaged));

  DestroyWindow(MainWindow);  // a new start of the program
  SetCommandLineTail(L"");
  RecoverDatabaseAtStartup();
  std::vector<std::vector<std::wstring>> listed;
  // The message comes over the shown window, whose list already holds the records after the
  // damage; OK repairs, and the report follows.
  ExpectDialog(Answer::Press(IDOK).WhileOpen([&](HWND) { listed = ListRows(); }));
  ExpectDialog(Answer::Press(IDOK));
  ASSERT_TRUE(OpenWindow());
  const std::vector<DialogSeen> dialogs = TakeDialogs();

  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].caption, kProgramTitle);
  EXPECT_TRUE(Contains(dialogs[0].text, L"is damaged at byte offset " +
                                            FromAnsi(GroupedNumber(int64_t(RecordAt(2))))))
      << ToAnsi(dialogs[0].text);
  EXPECT_TRUE(Contains(dialogs[0].text, L"Repair the database now?"));
  ASSERT_EQ(dialogs[0].buttons.size(), 2u);
  EXPECT_EQ(ListedIds(listed), (std::vector<int32_t>{1, 2, 3, 4}));

  EXPECT_EQ(dialogs[1].caption, L"Repair Database");
  EXPECT_TRUE(Contains(dialogs[1].text,
                       L"Records kept:\t\t3\r\nDamaged (kept):\t\t0\r\n"
                       L"Bytes salvaged:\t\t" +
                           FromAnsi(GroupedNumber(int64_t(Record(2).size())))))
      << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(DatabaseBytes() == Record(1) + Record(3) + Record(4));
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_TRUE(Contains(dialogs[1].text, Kept()[0]));
  EXPECT_TRUE(ReadFileBytes(DataFolderW() + Kept()[0]) == damaged) << "kept whole";
  ASSERT_EQ(Salvage().size(), 1u);
  std::string lost = Record(2);
  lost[header_layout::kFileSize.offset + 3] = char(0x80);
  EXPECT_TRUE(ReadFileBytes(DataFolderW() + Salvage()[0]) == lost);
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3, 4}));

  // Stores work again, into the repaired database.
  Store(L"src\\after.txt", "stored after the repair");
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(ListedIds(ListRows()), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(HeadersOf(DatabaseBytes()).size(), 4u);
  EXPECT_TRUE(ReadFileBytes(DataFolderW() + Kept()[0]) == damaged);
}

TEST_F(RepairingTest, ACutShortRecordIsNamedAndMarkedInItsDescriptionWhenTheUserAgrees) {
  const size_t missing = 30;
  const std::string cut = stored.substr(0, stored.size() - missing);
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), cut));
  SendCommand(ID_REFRESH_LIST);
  for (int i = 0; i < 3; ++i) ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_REPAIR_DATABASE);
  const std::vector<DialogSeen> dialogs = TakeDialogs();

  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].caption, L"Repair Database");
  EXPECT_TRUE(Contains(dialogs[0].text, L"Repair the database now?"));
  EXPECT_TRUE(Contains(dialogs[1].text,
                       L"Records kept:\t\t4\r\nDamaged (kept):\t\t1\r\n"
                       L"Bytes salvaged:\t\t0"))
      << ToAnsi(dialogs[1].text);
  EXPECT_TRUE(Contains(dialogs[1].text, L"file4.txt (File ID 4, byte offset " +
                                            FromAnsi(GroupedNumber(int64_t(RecordAt(4)))) +
                                            L"): cut short, 30 bytes missing"));
  EXPECT_TRUE(Salvage().empty());
  EXPECT_TRUE(Contains(dialogs[2].text, L"Mark them as damaged in their descriptions?"));

  const std::string repaired = DatabaseBytes();
  ASSERT_EQ(repaired.size(), cut.size());
  EXPECT_TRUE(repaired.substr(0, RecordAt(4)) == stored.substr(0, RecordAt(4)));
  const std::vector<FileHeader> headers = HeadersOf(repaired);
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[3].FileSize(), int32_t(contents[3].size() - missing));
  EXPECT_EQ(headers[3].Description(), "Damaged: cut short, 30 bytes missing");
  const std::vector<std::vector<std::wstring>> rows = ListRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3][kColumnDescription - 1], L"Damaged: cut short, 30 bytes missing");
  EXPECT_TRUE(ReadFileBytes(DataFolderW() + Kept()[0]) == cut);

  // The bytes it kept can be restored: its seal, which vouched for all of them, is gone.
  Settings.AutoOverWrite = 1;
  Check(4);
  SendCommand(ID_TB_RESTORE);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(ReadFileBytes(LowerCase(Folder() + L"\\src\\file4.txt")) ==
              contents[3].substr(0, contents[3].size() - missing));
}

// Before any repair: a record stored before sealing whose content the file cuts short is restored
// as the format says, with zeros for the missing bytes, and the command says once which file is
// incomplete. (A sealed one is refused as a changed copy: its seal vouches for whole content.)
TEST_F(RepairingTest, ARestoreOfACutShortRecordSaysTheFileIsIncomplete) {
  Settings.AutoOverWrite = 1;
  const size_t missing = 25;
  std::string cut = stored.substr(0, stored.size() - missing);
  std::fill(cut.begin() + RecordAt(4) + header_layout::kReserved.offset,
            cut.begin() + RecordAt(4) + kHeader, '\0');
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), cut));
  SendCommand(ID_REFRESH_LIST);
  const std::wstring original = LowerCase(Folder() + L"\\src\\file4.txt");
  ASSERT_TRUE(DeleteFileW(original.c_str()));
  Check(3);
  Check(4);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_TB_RESTORE);
  const std::vector<DialogSeen> dialogs = TakeDialogs();

  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Restore");
  EXPECT_EQ(dialogs[0].text,
            L"These restored files are incomplete: the database file ends before their stored "
            L"content does, so the missing bytes were written as zeros (Repair Database keeps such "
            L"records with the bytes they have):\r\n" +
                original + L" (25 bytes missing)");
  const std::string& content = contents[3];
  EXPECT_TRUE(ReadFileBytes(original) ==
              content.substr(0, content.size() - missing) + std::string(missing, '\0'));
}

TEST_F(RepairingTest, CancelAndAHeldDatabaseChangeNothing) {
  std::string damaged = stored;
  for (size_t at = RecordAt(3); at < RecordAt(3) + 200; ++at) damaged[at] = 0;
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), damaged));

  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_MENU_REPAIR_DATABASE);
  EXPECT_EQ(TakeDialogs().size(), 1u);

  for (int i = 0; i < 3; ++i) ExpectDialog(Answer::Press(IDOK));
  HANDLE holder =
      CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  SendCommand(ID_MENU_REPAIR_DATABASE);
  CloseHandle(holder);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  // The question, the refusal, and the list's reload after the command, which says it too.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].text, FromUtf8(DatabaseInUseText()));

  EXPECT_TRUE(DatabaseBytes() == damaged);
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(Salvage().empty());
  EXPECT_TRUE(DataFolderFiles(L"*.repairing").empty());
}

}  // namespace
