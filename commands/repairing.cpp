/*
 * Runs a database repair from the question to the offer to mark damaged records, and builds the
 * texts shown on the way. RunRepair does the work and hands back one RepairResult; the report, the
 * choice of message box and the marking all read from it. The marking comes last, since it needs
 * the finished repair's list of damaged records and a second consent from the user.
 */
#include "commands/repairing.h"

#include <memory>
#include <vector>

#include "commands/command_host.h"
#include "commands/report_texts.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"

namespace {

constexpr wchar_t kCaption[] = L"Repair Database";

std::wstring Number(int64_t n) { return FromAnsi(GroupedNumber(n)); }

std::wstring Cause(IoError io) { return FromAnsi(IoErrorText(io)); }

// The text for a run that did not replace the database. Repaired yields an empty string here, so
// RepairReportText tests for it first. The causes come from result.io.
std::wstring FailureText(const RepairResult& result) {
  const std::wstring unchanged = L"The database was left unchanged.";
  switch (result.outcome) {
    case RepairOutcome::Repaired:
      break;
    case RepairOutcome::NotDamaged:
      return L"The database file " + FromUtf8(DatabaseFileName()) +
             L" is not damaged: its records reach the end of the file. Nothing was changed.";
    case RepairOutcome::DatabaseUnreadable:
      // A file in use gets its own message in place of the general one, without the cause or the
      // closing sentence.
      if (result.io == IoError::SharingViolation) return FromUtf8(DatabaseInUseText());
      return L"The database could not be repaired: the database file " +
             FromUtf8(DatabaseFileName()) + L" could not be read (" + Cause(result.io) +
             L").\r\n\r\n" + unchanged;
    case RepairOutcome::KeptCopyFailed:
      return L"The database could not be repaired: the copy of the damaged file could not be "
             L"made (" +
             Cause(result.io) + L").\r\n\r\n" + unchanged;
    case RepairOutcome::SalvageFailed:
      return L"The database could not be repaired: the salvage file could not be written (" +
             Cause(result.io) + L").\r\n\r\n" + unchanged;
    case RepairOutcome::TemporaryFailed:
      return L"The database could not be repaired: the new database " + FromUtf8(RepairTempName()) +
             L" could not be written (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case RepairOutcome::ReplaceFailed:
      return L"The repaired database could not take the place of " + FromUtf8(DatabaseFileName()) +
             L" (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case RepairOutcome::Cancelled:
      return L"Repairing was cancelled. " + unchanged;
  }
  return std::wstring();
}

std::wstring StepText(RepairStep step) {
  switch (step) {
    case RepairStep::Copying:
      return L"keeping a copy of the damaged file";
    case RepairStep::Writing:
      return L"writing the records found";
  }
  return std::wstring();
}

}  // namespace

std::wstring RepairReportText(const RepairResult& result) {
  if (result.outcome != RepairOutcome::Repaired) return FailureText(result);
  std::wstring text = L"Records kept:\t\t" + Number(result.kept) + L"\r\nDamaged (kept):\t\t" +
                      Number(int64_t(result.damaged.size())) + L"\r\nBytes salvaged:\t\t" +
                      Number(result.salvageBytes);
  std::vector<std::wstring> lines;
  for (const DamagedRecord& record : result.damaged) {
    lines.push_back(FromAnsi(FileNameOfPath(record.header.OriginalPath())) + L" (File ID " +
                    std::to_wstring(record.header.FileID()) + L", byte offset " +
                    Number(record.formerAt) + L"): " + FromAnsi(RecordDamageText(record)));
  }
  if (!lines.empty())
    text += L"\r\n\r\nDamaged records, kept as they were found:" + ReportLines(lines);
  text += L"\r\n\r\nThe damaged file is kept whole as " + FromUtf8(result.keptName);
  if (!result.salvageName.empty()) {
    text += L"\r\nThe bytes that belong to no record found are in " + FromUtf8(result.salvageName);
  }
  // An error can accompany Repaired too: the new database is in place, but its flush to the disk
  // is in doubt. It is therefore added to the success report instead of turning it into a failure.
  if (result.io != IoError::None) {
    text +=
        L"\r\n\r\nThe new database could not be made sure on the disk (" + Cause(result.io) + L").";
  }
  return text;
}

std::string DamagedDescription(const DamagedRecord& record) {
  // The cut counts bytes, as the text is ANSI. "Damaged: " takes 9 of the 99, which leaves 90 for
  // the damage text; a longer one loses its end.
  return ("Damaged: " + RecordDamageText(record)).substr(0, 99);
}

void RepairDatabaseCommand(CommandEnv& env) {
  if (env.host.ShowMessageBox(std::wstring(kRepairExplained) + L"\r\n\r\nRepair the database now?",
                              kCaption, kConfirmFlags) != box::kAnswerOk) {
    return;
  }
  RepairDatabaseNow(env);
}

void RepairDatabaseNow(CommandEnv& env) {
  CommandHost& host = env.host;
  RepairResult result;
  // The result is declared outside the lambda to outlive it, while the progress object is
  // destroyed inside, before the report box opens.
  host.WithWaitCursor([&] {
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Repairing");
    // Stands for no step, so that the first callback already shows its step's text.
    int shownStep = -1;
    result = RunRepair(LocalClock(), [&](RepairStep step, int64_t done, int64_t total) {
      // The callback comes repeatedly within a step, but the text is set only when the step
      // changes. Returning true passes the user's Cancel on to RunRepair.
      if (int(step) != shownStep) {
        shownStep = int(step);
        if (progress->Step(0, 0, StepText(step))) return true;
      }
      return progress->StepBytes(done, total);
    });
  });
  const bool repaired = result.outcome == RepairOutcome::Repaired;
  // A repair that found damaged records or could not be flushed is reported with the refusal flags
  // although the database was replaced. An undamaged file gets the plain report flags, as nothing
  // went wrong.
  const bool clean = repaired && result.damaged.empty() && result.io == IoError::None;
  host.ShowMessageBox(
      RepairReportText(result), kCaption,
      clean || result.outcome == RepairOutcome::NotDamaged ? kReportFlags : kRefusalFlags);
  // Without damaged records there is nothing to mark, even when the flush failed.
  if (!repaired || result.damaged.empty()) return;
  // The database file is not held while the question waits: the marking reads each header again.
  if (host.ShowMessageBox(Number(int64_t(result.damaged.size())) +
                              L" kept records are damaged. Mark them as damaged in their "
                              L"descriptions?",
                          kCaption, kConfirmFlags) != box::kAnswerOk) {
    return;
  }
  // Filled in by MarkRecordsDamaged, so that a failure partway can still report how many
  // descriptions were written.
  int64_t marked = 0;
  const IoError error = MarkRecordsDamaged(result.damaged, DamagedDescription, &marked);
  if (error != IoError::None) {
    host.ShowMessageBox(error == IoError::SharingViolation
                            ? FromUtf8(DatabaseInUseText())
                            : L"The descriptions could not be written (" + Cause(error) + L"); " +
                                  Number(marked) + L" records were marked.",
                        kCaption, kRefusalFlags);
  }
}
