// Compact Database and the two reports, run with the fake host: the question, what compaction
// leaves, and every message it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/database_commands.h"
#include "database/compaction.h"
#include "database/record_engine.h"
#include "database/reports.h"
#include "state/ansi_text.h"
#include "tests/commands/support/command_test.h"
#include "tests/unit/support/read_back.h"

namespace {

using CompactCommandTest = CommandTest;

// An earlier copy is planted beside the database so that the test also catches a command that
// clears the way for a new copy before the question is answered.
TEST_F(CompactCommandTest, CancelAtTheQuestionLeavesEveryFile) {
  WriteDatabase({{1, 0, "a", "c:\\a.txt"}, {2, 1, "b", "c:\\b.txt"}});
  WriteBytes(CompactionCopyName(), "an earlier copy");
  const std::string before = ReadBytes(Database());
  host.boxAnswers = {box::kAnswerCancel};
  CompactDatabase(env);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Are you sure?");
  EXPECT_EQ(host.boxes[0].caption, L"Compact Database");
  EXPECT_EQ(host.boxes[0].flags, 0x2021u);
  EXPECT_EQ(ReadBytes(Database()), before);
  EXPECT_EQ(ReadBytes(CompactionCopyName()), "an earlier copy");
  // No progress may begin before OK, so an empty list shows that the command returned straight
  // from the question.
  EXPECT_TRUE(host.progressVerbs.empty());
}

// No answer is queued here and the compaction still goes through, so the fake host answers OK
// unless told otherwise; the later tests rely on this too.
TEST_F(CompactCommandTest, OkDropsTheDeletedRecordsKeepsACopyAndSaysNothing) {
  const std::string kept = RecordBytes(2, 1, "bb", "c:\\b.txt");
  WriteBytes(Database(), RecordBytes(1, 0, "a", "c:\\a.txt") + kept);
  const std::string before = ReadBytes(Database());
  WriteBytes(CompactionCopyName(), "an earlier copy");
  CompactDatabase(env);
  EXPECT_EQ(host.boxes.size(), 1u) << "only the question";
  EXPECT_EQ(ReadBytes(Database()), kept);
  // The copy holds the whole former database byte for byte, deleted record 1 included, so a
  // compaction can be undone from it.
  EXPECT_EQ(ReadBytes(CompactionCopyName()), before);
  EXPECT_EQ(files.removed, (std::vector<std::wstring>{FromUtf8(CompactionCopyName())}))
      << "the earlier copy goes the way UseRecycleBin says";
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Compacting"}));
}

// Whatever stops a compaction is said under its caption, and the database file stays as it was.
TEST_F(CompactCommandTest, AStoppedCompactionSaysWhyAndLeavesTheDatabase) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int cancelAt;
    std::wstring text;
  };
  const std::wstring unchanged = L"The database was left unchanged.";
  // In the damaged case each record is a 500-byte header and 1 byte of content, so two sound
  // records end at 2 * 501 = 1,002, the offset the message must name. The 600 bytes appended there
  // are longer than one header. A cancelAt of 1 stops at the first safe point; 0 never cancels.
  const Case cases[] = {
      {"cancelled", nullptr, 1, L"Compacting was cancelled. " + unchanged},
      {"damaged",
       [this] { WriteBytes(Database(), ReadBytes(Database()) + std::string(600, '\xff')); }, 0,
       L"The database could not be compacted: the database file " + DatabaseName() +
           L" is damaged at byte offset 1,002, where its records stop making sense. Compacting "
           L"it would lose the records after that point.\r\n\r\nActions > Repair Database mends "
           L"it; quillbay_dump " +
           DatabaseName() + L" shows every record and the damage.\r\n\r\n" + unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabase({{1, 0, "a", "c:\\a.txt"}, {2, 1, "b", "c:\\b.txt"}});
    if (c.arrange) c.arrange();
    // Read after arrange, so that the damaged bytes themselves count as the state to be preserved.
    const std::string before = ReadBytes(Database());
    host.boxes.clear();
    // cancelAt is compared with this running count, so each case must start it from zero.
    host.safePoints = 0;
    host.cancelAt = c.cancelAt;
    CompactDatabase(env);
    ASSERT_EQ(host.boxes.size(), 2u);
    // Box 0 is the question, answered OK; the reason for stopping follows it.
    EXPECT_EQ(host.boxes[1].text, c.text);
    EXPECT_EQ(host.boxes[1].caption, L"Compact Database");
    EXPECT_EQ(host.boxes[1].flags, 0x2030u);
    EXPECT_EQ(ReadBytes(Database()), before);
  }
}

// The question comes first even when the file is held, and the in-use sentence then stands alone,
// without the "left unchanged" ending of the other failures.
TEST_F(CompactCommandTest, AHeldDatabaseIsSaidInOneSentence) {
  WriteDatabase({{1, 0, "a", "c:\\a.txt"}});
  HeldFile other(Database());
  CompactDatabase(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, FromUtf8(DatabaseInUseText()));
  EXPECT_EQ(host.boxes[1].flags, 0x2030u);
}

using ReportCommandTest = CommandTest;

// The expected texts come from the same report functions, so this checks the caption, flags and
// conversion to wide text, not the wording of the reports.
TEST_F(ReportCommandTest, TheReportsAreShownAsInformationUnderTheirCaptions) {
  WriteDatabase({{1, 1, "abc", "c:\\a.txt"}, {2, 0, "de", "c:\\b.bin"}});
  DisplayDatabaseSummary(env);
  DisplayHeaders(env);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].caption, L"Database Summary");
  EXPECT_EQ(host.boxes[0].text, FromAnsi(DatabaseSummaryText()));
  EXPECT_EQ(host.boxes[1].caption, L"Header Summary");
  EXPECT_EQ(host.boxes[1].text, FromAnsi(HeaderSummaryText()));
  for (const ShownBox& shown : host.boxes) EXPECT_EQ(shown.flags, 0x2040u);
}

}  // namespace
