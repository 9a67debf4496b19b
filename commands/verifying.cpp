/*
 * Verifies the seals of the stored records and turns the resulting VerifyReport into text, for a
 * message box or for standard output. In the window, the report is shown first; after a finished
 * verification of a writable vault, changed records may then be mended from their backup copies
 * and unsealed ones sealed, each only once the user agrees. The long steps run inside
 * WithWaitCursor and leave their results in locals declared outside it, so that the message boxes
 * come after the wait. The command line shares the report text but offers nothing and changes no
 * record.
 */
#include "commands/verifying.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "commands/backup.h"
#include "commands/command_host.h"
#include "commands/own_files.h"
#include "commands/seal_texts.h"
#include "database/seal_mending.h"
#include "database/verification.h"
#include "state/ansi_text.h"
#include "state/original_case.h"
#include "state/vault_access.h"

namespace {

constexpr wchar_t kCaption[] = L"Verify Database";

std::wstring Number(int64_t n) { return FromAnsi(GroupedNumber(n)); }

// "1 record", "2 records".
std::wstring Records(int64_t n) { return Number(n) + (n == 1 ? L" record" : L" records"); }

std::wstring Cause(IoError io) { return FromAnsi(IoErrorText(io)); }

// The report, as the other reports lay theirs out: counts first, then one line per record.
std::wstring ReportText(const VerifyReport& report) {
  // Without a readable file there are no counts to show, so this text replaces the whole report. A
  // sharing violation gets the "in use" wording instead of a byte offset.
  if (report.outcome == VerifyOutcome::DatabaseUnreadable) {
    if (report.io == IoError::SharingViolation) return FromUtf8(DatabaseInUseText());
    return L"The database file " + FromUtf8(DatabaseFileName()) + L" could not be read at byte " +
           L"offset " + Number(report.stopsAt) + L" (" + Cause(report.io) + L").";
  }
  std::wstring text;
  // After a cancel the counts below cover only the records reached by then, which this line has to
  // say before them.
  if (report.outcome == VerifyOutcome::Cancelled) text += L"Cancelled; the records before:\r\n";
  // The changed count is the size of the mismatch list, so it agrees with the list that
  // SealMismatchLines is given below.
  text += L"Records:\t\t" + Number(report.records) + L"\r\nIntact:\t\t" + Number(report.intact) +
          L"\r\nNot sealed:\t" + Number(report.notSealed) + L"\r\nChanged:\t\t" +
          Number(int64_t(report.mismatches.size()));
  if (report.laterLayout > 0) {
    text += L"\r\nSealed by a later version (not checked):\t" + Number(report.laterLayout);
  }
  if (!report.mismatches.empty()) text += L"\r\n" + SealMismatchLines(report.mismatches);
  if (report.walkEnd == WalkEnd::Damaged) {
    text += L"\r\n\r\nThe database file stops making sense at byte offset " +
            Number(report.stopsAt) + L": the records after it could not be checked.";
  }
  return text;
}

// A changed record that its backup copy can mend: the copy's name, when it has the sealed hash.
std::wstring MendingCopy(const SealMismatch& mismatch) {
  // Only a record in the state ContentChanged is looked at further; for the others the empty name
  // puts them among those that cannot be mended.
  if (mismatch.state != SealState::ContentChanged) return std::wstring();
  const std::wstring name = BackupFileName(mismatch.header);
  if (name.empty()) return name;
  Sha256Digest digest{};
  int64_t length = -1;
  // A copy that is missing or cannot be read counts as no copy: the record is then listed as
  // unmendable, without an error of its own.
  if (HashDiskFile(ToUtf8(name), &digest, &length) != IoError::None) return std::wstring();
  const bool matches =
      length == mismatch.header.FileSize() && digest == ReadSeal(mismatch.header).hash;
  return matches ? name : std::wstring();
}

// Gives the reason that follows a record's line under "Not mended:". The two successful outcomes
// leave the switch and give an empty text; OfferMending sorts them out before it calls this.
std::wstring MendFailureText(const MendResult& result) {
  switch (result.outcome) {
    case MendOutcome::Mended:
    case MendOutcome::AlreadyIntact:
      break;
    case MendOutcome::NotFound:
      return L"the record is no longer where it was; verify again";
    case MendOutcome::NotMendable:
      return L"the record's fields have changed too";
    case MendOutcome::SourceDoesNotMatch:
      return L"its backup copy no longer has the content that was stored";
    case MendOutcome::SourceUnreadable:
      return L"its backup copy could not be read (" + Cause(result.io) + L")";
    case MendOutcome::DatabaseUnavailable:
      if (result.io == IoError::SharingViolation) return L"the database file is in use";
      return L"the database file could not be opened for writing (" + Cause(result.io) + L")";
    case MendOutcome::DatabaseDamaged:
      return L"the database file is damaged at byte offset " + Number(result.damagedAt);
    case MendOutcome::WriteFailed:
      return L"writing the database file failed (" + Cause(result.io) + L")";
    case MendOutcome::StillChanged:
      return L"the content read back still does not match: the disk may be failing";
  }
  return std::wstring();
}

void OfferSealing(CommandHost& host, int64_t notSealed) {
  if (host.ShowMessageBox(L"Stored before sealing: " + Records(notSealed) +
                              L". Seal them now, so that a later change of them can be found?",
                          kCaption, kConfirmFlags) != box::kAnswerOk) {
    return;
  }
  SealingResult result;
  host.WithWaitCursor([&] {
    // The progress object lives only inside the lambda, so it is gone before the result is shown.
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Sealing");
    result = SealUnsealedRecords(
        [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); });
  });
  std::wstring text;
  switch (result.outcome) {
    case SealingOutcome::Done:
      // A cancelled run also arrives here as Done, with the records sealed so far: "Sealed 1
      // record. Cancelled; the others are not sealed."
      text = L"Sealed " + Records(result.sealed) + L"." +
             (result.cancelled ? L" Cancelled; the others are not sealed." : L"");
      break;
    case SealingOutcome::DatabaseUnavailable:
      text = result.io == IoError::SharingViolation
                 ? FromUtf8(DatabaseInUseText())
                 : L"No record was sealed: the database file could not be opened for writing (" +
                       Cause(result.io) + L").";
      break;
    case SealingOutcome::DatabaseDamaged:
      text = L"No record was sealed: the database file is damaged at byte offset " +
             Number(result.damagedAt) + L".";
      break;
    case SealingOutcome::WriteFailed:
      text = L"No record was sealed: writing the database file failed (" + Cause(result.io) + L").";
      break;
  }
  host.ShowMessageBox(text, kCaption,
                      result.outcome == SealingOutcome::Done ? kReportFlags : kRefusalFlags);
}

void OfferMending(CommandHost& host, const VerifyReport& report) {
  // The pointers refer to elements of report.mismatches, so the report must stay alive and its
  // list unchanged until the last message is built.
  std::vector<std::pair<const SealMismatch*, std::wstring>> mendable;
  std::wstring unmendable;
  // The copies are hashed before the question is asked, so the number it names counts only records
  // whose copy matched.
  host.WithWaitCursor([&] {
    for (const SealMismatch& mismatch : report.mismatches) {
      const std::wstring copy = MendingCopy(mismatch);
      if (copy.empty()) {
        unmendable += L"\r\n" + SealRecordLine(mismatch.header, mismatch.headerAt);
      } else {
        mendable.push_back({&mismatch, copy});
      }
    }
  });
  // With nothing to mend no box appears; the changed records were already part of the report shown
  // before.
  if (mendable.empty()) return;
  if (host.ShowMessageBox(L"Changed, with a backup copy in the data folder that has the "
                          L"content that was stored: " +
                              Records(int64_t(mendable.size())) + L". Mend them from their copies?",
                          kCaption, kConfirmFlags) != box::kAnswerOk) {
    return;
  }
  std::wstring mended, failed;
  host.WithWaitCursor([&] {
    for (const auto& [mismatch, copy] : mendable) {
      // The record is named by File ID and by the offset the verification found. File and copy may
      // both have changed while the question waited, which is why NotFound and SourceDoesNotMatch
      // can still come back here.
      const MendResult result =
          MendRecordContent(mismatch->header.FileID(), mismatch->headerAt, ToUtf8(copy));
      const std::wstring line = L"\r\n" + SealRecordLine(mismatch->header, mismatch->headerAt);
      // A record found intact by now needs no mending and is listed with the mended ones.
      if (result.outcome == MendOutcome::Mended || result.outcome == MendOutcome::AlreadyIntact) {
        mended += line;
      } else {
        failed += line + L": " + MendFailureText(result);
      }
    }
  });
  std::wstring text;
  if (!mended.empty()) text += L"Mended from their backup copies:" + mended;
  if (!failed.empty())
    text += std::wstring(text.empty() ? L"" : L"\r\n\r\n") + L"Not mended:" + failed;
  // The blank line needs no test for an empty text: mendable is not empty here, and each of its
  // records has added a line to mended or failed.
  if (!unmendable.empty()) {
    text += L"\r\n\r\nWithout a backup copy that has the stored content:" + unmendable;
  }
  // Only a failed mending changes the box to the refusal flags; records without a usable copy do
  // not.
  host.ShowMessageBox(text, kCaption, failed.empty() ? kReportFlags : kRefusalFlags);
}

}  // namespace

void VerifyDatabaseCommand(CommandEnv& env) {
  CommandHost& host = env.host;
  VerifyReport report;
  host.WithWaitCursor([&] {
    const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Verifying");
    report = VerifyDatabase(
        [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); });
  });
  const bool clean = report.outcome == VerifyOutcome::Verified && report.AllSealedIntact();
  host.ShowMessageBox(ReportText(report), kCaption, clean ? kReportFlags : kRefusalFlags);
  // A read-only vault is verified all the same; nothing is offered that would write it.
  if (report.outcome != VerifyOutcome::Verified || VaultIsReadOnly()) return;
  // The database file is not held while a question waits: each offer walks it anew.
  OfferMending(host, report);
  // This count comes from the first walk and serves only the question; the number reported
  // afterwards is the one SealUnsealedRecords returns.
  if (report.notSealed > 0) OfferSealing(host, report.notSealed);
}

bool IsVerifyCommandLine(const std::wstring& tail) {
  // Blanks and tabs are removed at the end only: "Verify \t" matches, while " verify" and "verify
  // all" do not.
  std::wstring word = tail;
  while (!word.empty() && (word.back() == L' ' || word.back() == L'\t')) word.pop_back();
  return LowerCase(word) == L"verify";
}

int RunVerifyCommandLine() {
  const VerifyReport report = VerifyDatabase();
  std::wstring text = ReportText(report);
  if (report.notSealed > 0 || !report.mismatches.empty()) {
    text +=
        L"\r\n\r\nActions > Verify Database in the window offers to seal the records that "
        L"are not sealed and to mend changed records from their backup copies.";
  }
  const std::string bytes = ToUtf8(text + L"\r\n");
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  // GetStdHandle gives null when the process has no standard output and INVALID_HANDLE_VALUE when
  // it fails. The report is then not written, but the exit code still carries the result.
  if (output != nullptr && output != INVALID_HANDLE_VALUE) {
    WriteFile(output, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  }
  return report.AllSealedIntact() ? 0 : 1;
}
