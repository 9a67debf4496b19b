// Search through the real main window: the Search Dialog and its place, the term kept in lower
// case, which records of which view are found by their header texts and their text content.
#include <windows.h>

#include <string>
#include <vector>

#include "database/record_engine.h"
#include "database/record_scan.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

using Ids = std::vector<int32_t>;

class SearchTest : public StoredFilesTest {
 protected:
  // Types term into the Search Dialog; returns the dialog as it came up.
  DialogSeen Search(const std::wstring& term) {
    ExpectDialog(Answer::Type(term));
    SendCommand(ID_TB_SEARCH);
    std::vector<DialogSeen> dialogs = TakeDialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    return dialogs.empty() ? DialogSeen{} : dialogs[0];
  }
  Ids Found(const std::wstring& term) {
    Search(term);
    return ListedIds(ListRows());
  }
};

TEST_F(SearchTest, CapitalLetterTermFindsLowerCasePathsAndIsOfferedBackInLowerCase) {
  Store(L"docs\\report.txt", "one");
  Store(L"docs\\summary.dat", "two");
  Store(L"docs\\report-2.bat", "three");

  const DialogSeen dialog = Search(L"RePort");

  EXPECT_EQ(dialog.caption, L"Search Dialog");
  ASSERT_EQ(dialog.editTexts.size(), 1u);
  EXPECT_EQ(dialog.editTexts[0], L"<search term>");
  EXPECT_EQ(dialog.rect.left, WindowRect().left + 100);
  EXPECT_EQ(dialog.rect.top, WindowRect().top + 100);
  EXPECT_EQ(ListedIds(ListRows()), (Ids{1, 3}));
  EXPECT_EQ(Settings.SearchTerm, L"report");
  // The rows are the list's own rows for those records.
  EXPECT_EQ(ListRows()[0][kColumnFileName - 1], L"report.txt");
  EXPECT_EQ(ListRows()[1][kColumnDescription - 1], L"Batch File");

  ExpectDialog(Answer::Dismiss());
  SendCommand(ID_MENU_PERFORM_SEARCH);
  const std::vector<DialogSeen> again = TakeDialogs();
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(again[0].editTexts.size(), 1u);
  EXPECT_EQ(again[0].editTexts[0], L"report");
}

TEST_F(SearchTest, CancelOrAnEmptyTermLeavesTheListAndTheTerm) {
  Store(L"docs\\a.txt", "one");
  Store(L"docs\\b.txt", "two");
  Settings.SearchTerm = L"earlier";
  for (const Answer& answer : {Answer::Dismiss(), Answer::Type(L"")}) {
    ExpectDialog(answer);
    SendCommand(ID_TB_SEARCH);
    EXPECT_EQ(TakeDialogs().size(), 1u);
    EXPECT_EQ(ListedIds(ListRows()), (Ids{1, 2}));
    EXPECT_EQ(Settings.SearchTerm, L"earlier");
  }
}

TEST_F(SearchTest, TextContentIsSearchedExactlyAsStoredWhenIncluded) {
  Store(L"docs\\a.txt", "Hello world");
  Store(L"docs\\b.bat", "echo well hello");
  Store(L"docs\\makefile", "say hello");
  Store(L"docs\\c.dat", "hello data");
  Settings.IncludeContent = 1;

  EXPECT_EQ(Found(L"hello"), (Ids{2, 3}));
  EXPECT_EQ(Found(L"Hello"), (Ids{2, 3}));  // lower-cased before the search
  Settings.IncludeContent = 0;
  EXPECT_EQ(Found(L"hello"), Ids{});
}

TEST_F(SearchTest, TermSpanningThePathAndTheFileDateIsFound) {
  const CalendarTime written{2010, 3, 5, 14, 7, 9};
  FixFileTimes(&written);
  Store(L"docs\\notes.txt", "x");
  Store(L"docs\\notes.dat", "y");

  EXPECT_EQ(Found(L"TXT 2010-03-05"), Ids{1});
}

// The term and the header text are lower-cased by the system's rules for the ANSI code page, not
// only for A to Z.
TEST_F(SearchTest, LettersBeyondAsciiAreLowerCasedInTheTermAndTheHeaderText) {
  if (ToAnsi(L"\u00c9\u00dc") != "\xc9\xdc")
    GTEST_SKIP() << "the ANSI code page lacks these letters";
  Store(L"docs\\\u00e9t\u00e9.txt", "one");
  Store(L"docs\\other.dat", "two");
  Database db;
  ASSERT_TRUE(OpenDatabase(db));
  RecordCursor record;
  ASSERT_EQ(FindRecord(db, 2, record), IoError::None);
  record.header.SetDescription(ToAnsi(L"\u00c4rger \u00dcber alles"));
  ASSERT_EQ(RewriteHeader(db, record), IoError::None);
  CloseDatabase(db);

  EXPECT_EQ(Found(L"\u00c9T\u00c9"), Ids{1});
  EXPECT_EQ(Settings.SearchTerm, L"\u00e9t\u00e9");
  EXPECT_EQ(Found(L"\u00fcber"), Ids{2});
}

TEST_F(SearchTest, OnlyRecordsOfTheCurrentViewAreFound) {
  Store(L"docs\\match1.txt", "1");
  Store(L"docs\\match2.txt", "2");
  Store(L"docs\\match3.txt", "3");
  Check(2);
  SendCommand(ID_TB_DELETE);

  EXPECT_EQ(Found(L"match"), (Ids{1, 3}));
  SendCommand(ID_TB_VIEW_DELETED);
  EXPECT_EQ(Found(L"match"), Ids{2});
}

}  // namespace
