// "Edit Description" through the real main window: the Input Box, the one header rewritten in
// place, the one cell updated without a reload, and the database file held while the box is up.
#include <windows.h>

#include <string>
#include <vector>

#include "database/record_engine.h"
#include "database/record_marking.h"
#include "platform/test_hooks.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

constexpr size_t kRecordSize = header_layout::kHeaderSize + 5;  // every file here holds 5 bytes

// The Description of the record at index (0-based) of a database file of kRecordSize records.
FileHeader HeaderAt(const std::string& bytes, size_t index) {
  FileHeader header;
  bytes.copy(reinterpret_cast<char*>(header.bytes.data()), header.bytes.size(),
             index * kRecordSize);
  return header;
}

class DescriptionTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    for (const wchar_t* name : {L"docs\\a.txt", L"docs\\b.txt", L"docs\\c.txt"})
      Store(name, "12345");
  }

  // Selects row, answers the Input Box with answer and returns the dialogs seen.
  std::vector<DialogSeen> Edit(int row, const Answer& answer) {
    Select(row);
    ExpectDialog(answer);
    SendCommand(ID_MENU_EDIT_DESCRIPTION);
    return TakeDialogs();
  }

  std::wstring DescriptionCell(int row) const {
    return ListRows()[size_t(row - 1)][kColumnDescription - 1];
  }
};

TEST_F(DescriptionTest, NewTextRewritesOnlyThatDescriptionAndItsCell) {
  const std::string before = DatabaseBytes();
  // Marked behind the list's back: a reload would drop the row of record 3.
  ASSERT_EQ(MarkRecordDeleted(3), IoError::None);
  const std::string marked = DatabaseBytes();

  const std::vector<DialogSeen> dialogs = Edit(2, Answer::Type(L"Quarterly figures"));

  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Input Box");
  ASSERT_EQ(dialogs[0].editTexts.size(), 1u);
  EXPECT_EQ(dialogs[0].editTexts[0], L"Text File");
  EXPECT_EQ(dialogs[0].rect.left, WindowRect().left + 100);
  EXPECT_EQ(dialogs[0].rect.top, WindowRect().top + 100);
  EXPECT_EQ(DescriptionCell(2), L"Quarterly figures");
  EXPECT_EQ(ListRows().size(), 3u);

  const std::string after = DatabaseBytes();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(HeaderAt(after, 1).Description(), "Quarterly figures");
  const size_t first = kRecordSize + header_layout::kDescription.offset;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < first || i >= first + header_layout::kDescription.width) {
      ASSERT_EQ(after[i], marked[i]) << "byte " << i;
    }
  }
}

TEST_F(DescriptionTest, CancelOrEmptyInputKeepsTheOldText) {
  const std::string before = DatabaseBytes();
  for (const Answer& answer : {Answer::Dismiss(), Answer::Type(L"")}) {
    EXPECT_EQ(Edit(1, answer).size(), 1u);
    EXPECT_EQ(DescriptionCell(1), L"Text File");
    EXPECT_TRUE(DatabaseBytes() == before);
  }
}

TEST_F(DescriptionTest, LongTextIsStoredAndShownAsItsFirst99Characters) {
  std::wstring text;
  for (int i = 0; i < 120; ++i) text += wchar_t(L'a' + i % 26);

  Edit(3, Answer::Type(text));

  EXPECT_EQ(DescriptionCell(3), text.substr(0, 99));
  EXPECT_EQ(HeaderAt(DatabaseBytes(), 2).Description(), ToAnsi(text.substr(0, 99)));
}

TEST_F(DescriptionTest, DeletedRecordIsEditedInTheDeletedListAndStaysDeleted) {
  Check(1);
  SendCommand(ID_TB_DELETE);
  SendCommand(ID_TB_VIEW_DELETED);
  ASSERT_EQ(ListRows().size(), 1u);

  Edit(1, Answer::Type(L"kept for the record"));

  EXPECT_EQ(DescriptionCell(1), L"kept for the record");
  EXPECT_EQ(HeaderAt(DatabaseBytes(), 0).Description(), "kept for the record");
  EXPECT_EQ(DeletedIds(DatabaseBytes()), (std::vector<int32_t>{1}));
}

TEST_F(DescriptionTest, NoSelectedRowShowsNoInputBox) {
  const std::string before = DatabaseBytes();
  Unselect();
  SendCommand(ID_MENU_EDIT_DESCRIPTION);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(DatabaseBytes() == before);
}

TEST_F(DescriptionTest, LaterSearchFindsTheNewText) {
  Edit(2, Answer::Type(L"Quarterly Figures"));

  ExpectDialog(Answer::Type(L"quarterly"));
  SendCommand(ID_TB_SEARCH);
  TakeDialogs();

  ASSERT_EQ(ListRows().size(), 1u);
  EXPECT_EQ(RowFileId(1), 2);
}

// Another program, from inside the Input Box's own message loop: it opens the
// database file without sharing (so the box holds nothing) and marks the first record deleted.
// The description is then written into the header as the file holds it after the box: the other
// program's change stays, and no other byte moves.
TEST_F(DescriptionTest, DatabaseFileIsFreeWhileTheInputBoxIsShownAndReadAnewAfterIt) {
  static std::wstring database;
  static DWORD openError;
  database = DatabasePath();
  openError = ERROR_INVALID_FUNCTION;  // the timer never ran
  const std::string before = DatabaseBytes();

  Edit(1, Answer::Type(L"edited").WhileOpen([](HWND) {
    HANDLE file = CreateFileW(database.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    openError = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE) return;
    SetFilePointer(file, header_layout::kActiveFlag.offset, nullptr, FILE_BEGIN);
    const int32_t deleted = 0;
    DWORD written = 0;
    WriteFile(file, &deleted, sizeof deleted, &written, nullptr);
    CloseHandle(file);
  }));

  EXPECT_EQ(openError, DWORD(ERROR_SUCCESS)) << "the database file was held while the box waited";
  const std::string after = DatabaseBytes();
  ASSERT_EQ(after.size(), before.size());
  const FileHeader first = HeaderAt(after, 0);
  EXPECT_EQ(first.Description(), "edited");
  EXPECT_EQ(first.ActiveFlag(), 0) << "the other program's change was undone";
  for (size_t i = 0; i < after.size(); ++i) {
    const bool flag = i >= size_t(header_layout::kActiveFlag.offset) &&
                      i < size_t(header_layout::kActiveFlag.offset + 4);
    const bool description = i >= size_t(header_layout::kDescription.offset) &&
                             i < size_t(header_layout::kDescription.offset + 100);
    if (!flag && !description) ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(DescriptionCell(1), L"edited");
}

// A database held by another program when the box has been answered: the text is not saved, the
// box says why, and the cell keeps the old text.
TEST_F(DescriptionTest, DatabaseHeldAfterTheInputBoxIsSaidAndNothingChanges) {
  static std::wstring database;
  static HANDLE holder;
  database = DatabasePath();
  holder = INVALID_HANDLE_VALUE;
  const std::string before = DatabaseBytes();
  Select(1);
  ExpectDialog(Answer::Type(L"not saved").WhileOpen([](HWND) {
    holder = CreateFileW(database.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }));
  ExpectDialog(Answer::Press(IDOK));

  SendCommand(ID_MENU_EDIT_DESCRIPTION);

  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  CloseHandle(holder);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Edit Description");
  EXPECT_NE(dialogs[1].text.find(L"in use by another running copy of Quillbay"), std::wstring::npos)
      << ToAnsi(dialogs[1].text);
  EXPECT_EQ(DescriptionCell(1), L"Text File");
  EXPECT_TRUE(DatabaseBytes() == before);
}

TEST_F(DescriptionTest, DescriptionThatCannotBeWrittenIsReportedAndTheCellKept) {
  const std::string before = DatabaseBytes();
  FailWriteNumber(1);
  Select(1);
  ExpectDialog(Answer::Type(L"not saved"));
  ExpectDialog(Answer::Press(IDOK));

  SendCommand(ID_MENU_EDIT_DESCRIPTION);

  FailWriteNumber(0);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, L"Edit Description");
  EXPECT_EQ(dialogs[1].text, L"The description could not be saved (disk full).");
  ASSERT_EQ(dialogs[1].buttons.size(), 1u);
  EXPECT_EQ(dialogs[1].buttons[0].id, IDOK);
  EXPECT_EQ(DescriptionCell(1), L"Text File");
  EXPECT_TRUE(DatabaseBytes() == before);
}

}  // namespace
