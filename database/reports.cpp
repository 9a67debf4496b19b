#include "database/reports.h"

#include <functional>

#include "database/record_engine.h"
#include "database/record_scan.h"

const char kNoFilesText[] = "No files in database!";

namespace {

constexpr char kLineEnd[] = "\r\n";

// Hands every header of the database file to visit, in file order; returns how many there were.
// *failure receives why the walk could not reach every header (None when it did).
int64_t WalkHeaders(const std::function<void(const FileHeader&)>& visit, IoError* failure,
                    bool* opened) {
  int64_t headers = 0;
  Database db;
  *opened = OpenDatabase(db);
  if (!*opened) {
    *failure = db.openError;
    return 0;
  }
  *failure = ScanRecords(db, [&](const RecordCursor& record) {
    ++headers;
    visit(record.header);
    return Visit::Continue;
  });
  CloseDatabase(db);
  return headers;
}

// The report's closing line when the walk could not reach every header: a report of part of the
// file must never pass for the whole.
std::string UnreadNote(IoError failure) {
  return std::string(kLineEnd) + kLineEnd + "The database file could not be read to its end (" +
         IoErrorText(failure) + "): this covers only the headers before that point.";
}

// What both reports say when the database file could not be opened at all.
std::string UnopenedText(IoError failure) {
  return std::string("The database file could not be opened (") + IoErrorText(failure) + ").";
}

std::string CountLine(const char* label, int64_t count, int64_t bytes) {
  return std::string(label) + '\t' + GroupedNumber(count) + '\t' + GroupedNumber(bytes) + " bytes";
}

}  // namespace

std::string DatabaseSummaryText() {
  int64_t activeFiles = 0, activeBytes = 0, deletedFiles = 0, deletedBytes = 0;
  int64_t damagedFiles = 0, damagedBytes = 0;
  IoError failure = IoError::None;
  bool opened = false;
  const int64_t headers = WalkHeaders(
      [&](const FileHeader& header) {
        if (header.ActiveFlag() == 1) {
          ++activeFiles;
          activeBytes += header.FileSize();
        } else if (header.ActiveFlag() == 0) {
          ++deletedFiles;
          deletedBytes += header.FileSize();
        } else {
          ++damagedFiles;
          damagedBytes += header.FileSize();
        }
      },
      &failure, &opened);
  if (!opened) return UnopenedText(failure);
  if (headers == 0 && failure == IoError::None) return kNoFilesText;
  const int64_t headerBytes = headers * header_layout::kHeaderSize;
  // A database without damaged flags keeps its five lines.
  const std::string damaged =
      damagedFiles == 0 ? std::string()
                        : CountLine("Damaged Flags: ", damagedFiles, damagedBytes) + kLineEnd;
  return CountLine("Active Files:  ", activeFiles, activeBytes) + kLineEnd +
         CountLine("Deleted Files: ", deletedFiles, deletedBytes) + kLineEnd + damaged +
         CountLine("Headers:       ", headers, headerBytes) + kLineEnd + kLineEnd +
         "Database Size: " +
         GroupedNumber(headerBytes + activeBytes + deletedBytes + damagedBytes) + " bytes" +
         (failure == IoError::None ? std::string() : UnreadNote(failure));
}

std::string HeaderSummaryText() {
  std::string text = "File Headers";
  IoError failure = IoError::None;
  bool opened = false;
  const int64_t headers = WalkHeaders(
      [&](const FileHeader& header) {
        text += kLineEnd;
        text += kLineEnd + FileNameOfPath(header.OriginalPath());
        text += kLineEnd + GroupedNumber(header.FileSize()) + " bytes";
        text += kLineEnd + header.FileDate();
        text += kLineEnd + header.StorageDate();
        text += kLineEnd + std::to_string(header.FileID());
        text += kLineEnd;
        text += header.ActiveFlag() != 0 ? "Active" : "Inactive";
        if (IsDamagedActiveFlag(header.ActiveFlag())) {
          text += " (flag " + std::to_string(header.ActiveFlag()) + ")";
        }
      },
      &failure, &opened);
  if (!opened) return UnopenedText(failure);
  if (failure != IoError::None) return text + UnreadNote(failure);
  return headers == 0 ? kNoFilesText : text;
}
