#include "commands/database_commands.h"

#include <windows.h>

#include <string>

#include "app/ansi_text.h"
#include "commands/disk_files.h"
#include "database/compaction.h"
#include "database/record_engine.h"
#include "database/reports.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

constexpr wchar_t kCompactCaption[] = L"Compact Database";

std::wstring Cause(IoError io) { return FromAnsi(IoErrorText(io)); }

// What the user is told when a compaction did not complete. The first group left the database
// file as it was; the last two name every file that holds the records, with its full path.
std::wstring CompactionFailureText(const CompactionResult& result) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring copy = FromUtf8(CompactionCopyName());
  const std::wstring temp = FromUtf8(CompactionTempName());
  const std::wstring unchanged = L"The database was left unchanged.";
  switch (result.outcome) {
    case CompactionOutcome::Compacted:
      break;
    case CompactionOutcome::CopyFailed:
      return L"The database could not be compacted: its copy " + copy + L" could not be made (" +
             Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::DatabaseUnreadable:
      return L"The database could not be compacted: the database file " + database +
             L" could not be read (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::TemporaryFailed:
      return L"The database could not be compacted: the temporary file " + temp +
             L" could not be written (" + Cause(result.io) + L").\r\n\r\n" + unchanged;
    case CompactionOutcome::TooLarge:
      return L"The database could not be compacted: the compacted file would be larger than a "
             L"database file can be.\r\n\r\n" +
             unchanged;
    case CompactionOutcome::DatabaseNotRemoved:
      return L"The database file " + database + L" could not be replaced; it was left unchanged." +
             L"\r\n\r\nThe compacted records are in " + temp +
             L"\r\nThe copy made before compacting is " + copy;
    case CompactionOutcome::RenameFailed:
      return L"The compacted database could not take the name " + database + L" (" +
             Cause(result.io) + L").\r\n\r\nYour records are in " + temp +
             L"\r\nand in the copy made before compacting, " + copy +
             L"\r\n\r\nTo get them back, close the program and rename the first of these files "
             L"to " +
             database +
             L", replacing any file of that name. Do not compact the database again "
             L"before that: compacting replaces both files.";
  }
  return std::wstring();
}

}  // namespace

void CompactDatabase() {
  if (!Confirm(kCompactCaption)) return;
  CompactionResult result;
  WithWaitCursor(
      [&] { result = RunCompaction([](const std::string& path) { RemoveFile(FromUtf8(path)); }); });
  if (result.outcome != CompactionOutcome::Compacted) {
    ShowMessageBox(CompactionFailureText(result), kCompactCaption, kRefusalFlags);
  }
}

void DisplayDatabaseSummary() {
  ShowMessageBox(FromAnsi(DatabaseSummaryText()), L"Database Summary", kReportFlags);
}

void DisplayHeaders() {
  ShowMessageBox(FromAnsi(HeaderSummaryText()), L"Header Summary", kReportFlags);
}
