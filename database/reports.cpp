#include "database/reports.h"

#include <functional>

#include "database/record_engine.h"

const char kNoFilesText[] = "No files in database!";

namespace {

constexpr char kLineEnd[] = "\r\n";

// Hands every header of the database file to visit, in file order; returns how many there were.
int64_t WalkHeaders(const std::function<void(const FileHeader&)>& visit) {
  int64_t headers = 0;
  Database db;
  if (!OpenDatabase(db)) return 0;
  ScanRecords(db, [&] {
    ++headers;
    visit(CurrentHeader);
    return Visit::Continue;
  });
  CloseDatabase(db);
  return headers;
}

std::string CountLine(const char* label, int64_t count, int64_t bytes) {
  return std::string(label) + '\t' + GroupedNumber(count) + '\t' + GroupedNumber(bytes) + " bytes";
}

}  // namespace

std::string DatabaseSummaryText() {
  int64_t activeFiles = 0, activeBytes = 0, deletedFiles = 0, deletedBytes = 0;
  const int64_t headers = WalkHeaders([&](const FileHeader& header) {
    if (header.ActiveFlag() == 1) {
      ++activeFiles;
      activeBytes += header.FileSize();
    } else {
      ++deletedFiles;
      deletedBytes += header.FileSize();
    }
  });
  if (headers == 0) return kNoFilesText;
  const int64_t headerBytes = headers * header_layout::kHeaderSize;
  return CountLine("Active Files:  ", activeFiles, activeBytes) + kLineEnd +
         CountLine("Deleted Files: ", deletedFiles, deletedBytes) + kLineEnd +
         CountLine("Headers:       ", headers, headerBytes) + kLineEnd + kLineEnd +
         "Database Size: " + GroupedNumber(headerBytes + activeBytes + deletedBytes) + " bytes";
}

std::string HeaderSummaryText() {
  std::string text = "File Headers";
  const int64_t headers = WalkHeaders([&](const FileHeader& header) {
    text += kLineEnd;
    text += kLineEnd + FileNameOfPath(header.OriginalPath());
    text += kLineEnd + GroupedNumber(header.FileSize()) + " bytes";
    text += kLineEnd + header.FileDate();
    text += kLineEnd + header.StorageDate();
    text += kLineEnd + std::to_string(header.FileID());
    text += kLineEnd;
    text += header.ActiveFlag() != 0 ? "Active" : "Inactive";
  });
  return headers == 0 ? kNoFilesText : text;
}
