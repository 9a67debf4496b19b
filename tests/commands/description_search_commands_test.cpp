// Edit Description and Search, run with the fake host: what they ask, what they write and show,
// and what they say when the database file is held or the user cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/descriptions.h"
#include "commands/search.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "tests/commands/support/command_test.h"
#include "tests/unit/support/found_records.h"
#include "tests/unit/support/read_back.h"

namespace {

using DescriptionCommandTest = CommandTest;

// The tests queue answers in the fake host, run EditDescription or SearchFiles, then compare what
// the host recorded (titles asked, defaults offered, boxes, rows) with what the database file
// holds. DescriptionInFile gives the second half: it walks the file afresh and never looks at the
// host's rows, so a cell that differs from its record is noticed. An id that no record carries
// yields the text "(no record)", which fails a comparison visibly. With no answer left in
// typedAnswers, the Input Box counts as cancelled.
std::string DescriptionInFile(int32_t id) {
  for (const std::string& record : WalkDatabase().records) {
    const FileHeader header = HeaderOf(record);
    if (header.FileID() == id) return header.Description();
  }
  return "(no record)";
}

TEST_F(DescriptionCommandTest, TheTypedTextReplacesOnlyThatDescriptionCutTo99Characters) {
  WriteDatabase({{1, 1, "a", "c:\\a.txt"}, {2, 1, "b", "c:\\b.txt"}});
  const std::string before = ReadBytes(Database());
  // The selection counts rows from 1, while host.rows is indexed from 0: 2 here is rows[1] below,
  // and 0 means that no row is selected.
  host.selected = 2;
  const std::wstring typed(120, L'x');
  host.typedAnswers = {typed};
  EditDescription(env);
  EXPECT_EQ(host.askedTitles, (std::vector<std::wstring>{L"Input Box"}));
  EXPECT_EQ(host.askedDefaults, (std::vector<std::wstring>{L"Text File"}))
      << "the box offers the description shown";
  EXPECT_EQ(DescriptionInFile(2), std::string(99, 'x'));
  EXPECT_EQ(host.rows[1].description, std::wstring(99, L'x')) << "the cell shows what is stored";
  EXPECT_EQ(DescriptionInFile(1), "Text File");
  const std::string after = ReadBytes(Database());
  // The 120 characters typed replace a 9-character description, yet the file keeps its length, so
  // an edit must not grow or shrink the record.
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DescriptionCommandTest, AnEmptyAnswerAMissingRecordOrNoSelectionChangeNothing) {
  settings.ViewDeleted = 1;  // a deleted record's description is edited the same way
  WriteDatabase({{1, 0, "a", "c:\\a.txt"}});
  host.selected = 1;
  host.typedAnswers = {L"still deleted"};
  EditDescription(env);
  EXPECT_EQ(DescriptionInFile(1), "still deleted");
  EXPECT_EQ(ListedIds(1), (std::vector<int32_t>{1})) << "the record stays deleted";

  // Taken after the one edit that succeeds, so the comparison at the end covers the three attempts
  // that must write nothing.
  const std::string before = ReadBytes(Database());
  EditDescription(env);  // the Input Box is cancelled
  EXPECT_EQ(host.askedTitles.size(), 2u);

  // Only the row's header changes: File ID 7 is in no record. The record has to be looked up
  // before the box opens, or the count of titles would reach 3.
  host.rows[0].header.SetFileID(7);  // a row whose record is gone
  EditDescription(env);
  EXPECT_EQ(host.askedTitles.size(), 2u) << "no box for a record that is not there";

  host.selected = 0;
  EditDescription(env);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_TRUE(host.boxes.empty());
}

// The database file is not held while the Input Box waits: another program may take it then, and
// the edit is then said to have failed, with the cell unchanged.
TEST_F(DescriptionCommandTest, ADatabaseHeldBeforeOrDuringTheBoxIsSaid) {
  WriteDatabase({{1, 1, "a", "c:\\a.txt"}});
  host.selected = 1;
  const std::wstring held = FromUtf8(DatabaseInUseText());
  {
    // Held only within this block, so the next edit can open the file and get as far as its box.
    HeldFile other(Database());
    EditDescription(env);
  }
  EXPECT_TRUE(host.askedTitles.empty());
  std::unique_ptr<HeldFile> taken;
  host.typedAnswers = {L"new text"};
  // The file is taken while the box is open, after the record was found, so it is the write
  // following the answer that meets the held file.
  host.whileAsked = [&] { taken = std::make_unique<HeldFile>(Database()); };
  EditDescription(env);
  // Let go before the checks, because DescriptionInFile has to read the same file.
  taken.reset();
  ASSERT_EQ(host.boxes.size(), 2u);
  for (const ShownBox& shown : host.boxes) {
    EXPECT_EQ(shown.text, held);
    EXPECT_EQ(shown.caption, L"Edit Description");
    EXPECT_EQ(shown.flags, 0x2030u);
  }
  EXPECT_EQ(DescriptionInFile(1), "Text File");
  EXPECT_EQ(host.rows[0].description, L"Text File");
}

using SearchCommandTest = CommandTest;

TEST_F(SearchCommandTest, TheTermIsLowerCasedKeptAndMatchedInTheCurrentView) {
  WriteDatabase({{1, 1, "x", "c:\\docs\\report.txt"},
                 {2, 0, "x", "c:\\docs\\report-old.txt"},
                 {3, 1, "x", "c:\\docs\\other.txt"},
                 {4, 1, "x", "c:\\Report\\b.bin"}});
  settings.SearchTerm = L"<search term>";
  host.typedAnswers = {L"RePort"};
  SearchFiles(env);
  EXPECT_EQ(host.askedTitles, (std::vector<std::wstring>{L"Search Dialog"}));
  EXPECT_EQ(host.askedDefaults, (std::vector<std::wstring>{L"<search term>"}));
  EXPECT_EQ(settings.SearchTerm, L"report");
  // Record 1 matches by its file name and 4 by its folder, whatever the letter case. Record 2
  // matches too, but its flag 0 marks it deleted, so it appears only once ViewDeleted is 1.
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Searching"}));
  EXPECT_TRUE(host.boxes.empty()) << "a search says nothing";

  settings.ViewDeleted = 1;
  host.typedAnswers = {L"report"};
  SearchFiles(env);
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{2}));
}

TEST_F(SearchCommandTest, ContentCountsOnlyForTextTypesWithIncludeContent) {
  WriteDatabase({{1, 1, "needle here", "c:\\a.txt"},
                 {2, 1, "needle here", "c:\\b.bin"},
                 {3, 1, "Needle", "c:\\c.txt"}});
  settings.FileType_TXT = L".txt.bat.inc.bas";
  host.typedAnswers = {L"needle"};
  SearchFiles(env);
  EXPECT_TRUE(host.rows.empty()) << "without IncludeContent the content is not searched";
  settings.IncludeContent = 1;
  host.typedAnswers = {L"needle"};
  SearchFiles(env);
  // Record 2 drops out because .bin is not in FileType_TXT, and 3 because content is compared with
  // its case kept: "Needle" does not contain "needle".
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1}));
}

TEST_F(SearchCommandTest, ACancelledInputLeavesTheListAndTheTerm) {
  WriteDatabase({{1, 1, "x", "c:\\a.txt"}});
  settings.SearchTerm = L"old";
  // No answer was queued, so the box is cancelled and the search ends before any progress is
  // shown.
  SearchFiles(env);
  EXPECT_EQ(settings.SearchTerm, L"old");
  EXPECT_EQ(host.RowIds(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(host.progressVerbs.empty());
}

TEST_F(SearchCommandTest, AHeldDatabaseOrACancelIsSaid) {
  WriteDatabase({{1, 1, "x", "c:\\a.txt"}, {2, 1, "x", "c:\\b.txt"}});
  {
    HeldFile other(Database());
    // Both paths contain this term, so an empty result could not explain the messages below.
    host.typedAnswers = {L"c:"};
    SearchFiles(env);
  }
  host.typedAnswers = {L"c:"};
  // Cancels at the first point where the search lets the host stop it.
  host.cancelAt = 1;
  SearchFiles(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, FromUtf8(DatabaseInUseText()));
  EXPECT_EQ(host.boxes[0].caption, L"Search Dialog");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[1].text,
            L"The search was cancelled: the list shows only the files found before that.");
  EXPECT_EQ(host.boxes[1].caption, L"Search Dialog");
  // A cancel is shown with other flags than the held database above, since nothing failed.
  EXPECT_EQ(host.boxes[1].flags, 0x2040u);
}

}  // namespace
