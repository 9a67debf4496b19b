#include "commands/database_commands.h"

#include <string>

#include "commands/command_host.h"
#include "commands/report_texts.h"
#include "commands/seal_texts.h"
#include "database/compaction.h"
#include "database/record_engine.h"
#include "database/reports.h"
#include "state/ansi_text.h"

namespace {

constexpr wchar_t kCompactCaption[] = L"Compact Database";

std::wstring Cause(IoError io) { return FromAnsi(IoErrorText(io)); }

// What the user is told when a compaction did not complete. Every outcome but DatabaseLeftAside
// leaves the database file as it was.
std::wstring CompactionFailureText(const CompactionResult& result) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring copy = FromUtf8(CompactionCopyName());
  const std::wstring temp = FromUtf8(CompactionTempName());
  const std::wstring unchanged = L"The database was left unchanged.";
  switch (result.outcome) {
    case CompactionOutcome::Compacted:
      break;
    case CompactionOutcome::DatabaseDamaged:
      return L"The database could not be compacted: the database file " + database +
             L" is damaged at byte offset " + FromAnsi(GroupedNumber(result.damagedAt)) +
             L", where its records stop making sense. Compacting it would lose the records after "
             L"that point.\r\n\r\nActions > Repair Database mends it; quillbay_dump " +
             database + L" shows every record and the damage.\r\n\r\n" + unchanged;
    case CompactionOutcome::CompanionHoldsRecords:
      return L"The database could not be compacted: the file " + FromUtf8(result.companion) +
             L" holds records that the database file does not, and compacting would replace "
             L"it.\r\n\r\nIt may be the only copy of those records. Move it out of the data "
             L"folder (or, with the program closed, rename it to " +
             database + L" to use it as the database) before compacting.\r\n\r\n" + unchanged;
    case CompactionOutcome::CopyUnreadable:
      return L"The database could not be compacted: the copy made by the last compaction, " + copy +
             L", could not be read to check it (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::FormerCopyNotRemoved:
      return L"The database could not be compacted: the copy made by the last compaction, " + copy +
             L", could not be removed, and the new copy would take its name.\r\n\r\n" + unchanged;
    case CompactionOutcome::DatabaseUnreadable:
      if (result.io == IoError::SharingViolation) return FromUtf8(DatabaseInUseText());
      return L"The database could not be compacted: the database file " + database +
             L" could not be read (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::TemporaryFailed:
      return L"The database could not be compacted: the temporary file " + temp +
             L" could not be written (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::ReplaceFailed:
      return L"The compacted database could not take the place of " + database + L" (" +
             Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::DatabaseLeftAside:
      return L"The compacted database could not take the place of " + database +
             L", and the database file could not be moved back to its name either (" +
             Cause(result.io) + L"): it is now\r\n" + FromUtf8(result.io.path) +
             L"\r\n\r\nThe compacted file " + temp +
             L" was kept. Close the program and start it again: it then puts the compacted file "
             L"in place, and the database as it was before compacting stays as the copy " +
             copy;
    case CompactionOutcome::Cancelled:
      return L"Compacting was cancelled. " + unchanged;
  }
  return std::wstring();
}

// What the progress window says a compaction is doing.
std::wstring CompactionStepText(CompactionStep step) {
  switch (step) {
    case CompactionStep::Checking:
      return L"checking the files left by earlier compactions";
    case CompactionStep::Writing:
      return L"writing the compacted database";
  }
  return std::wstring();
}

}  // namespace

void CompactDatabase(CommandEnv& env) {
  CommandHost& host = env.host;
  if (!Confirm(host, kCompactCaption)) return;
  CompactionResult result;
  host.WithWaitCursor([&] {
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Compacting");
    int shownStep = -1;
    auto tell = [&](CompactionStep step, int64_t done, int64_t total) {
      if (int(step) != shownStep) {
        shownStep = int(step);
        if (progress->Step(0, 0, CompactionStepText(step))) return true;
      }
      return progress->StepBytes(done, total);
    };
    result =
        RunCompaction([&env](const std::string& path) { env.files.Remove(FromUtf8(path)); }, tell);
  });
  if (result.outcome != CompactionOutcome::Compacted) {
    host.ShowMessageBox(CompactionFailureText(result), kCompactCaption, kRefusalFlags);
  } else if (!result.mismatches.empty()) {
    const std::wstring text =
        L"The database was compacted. These records no longer match what was stored; they were "
        L"kept as they are:\r\n" +
        SealMismatchLines(result.mismatches) +
        L"\r\n\r\nVerify Database can mend them from their backup copies.";
    host.ShowMessageBox(text, kCompactCaption, kRefusalFlags);
  }
}

void DisplayDatabaseSummary(CommandEnv& env) {
  env.host.ShowMessageBox(FromAnsi(DatabaseSummaryText()), L"Database Summary", kReportFlags);
}

void DisplayHeaders(CommandEnv& env) {
  env.host.ShowMessageBox(FromAnsi(HeaderSummaryText()), L"Header Summary", kReportFlags);
}
