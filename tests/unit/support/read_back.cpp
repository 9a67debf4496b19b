/*
 * Runs the engine's own read paths and collects what their callbacks receive. Unexpected errors
 * are recorded as test failures here, and the caller still gets what was collected so far.
 */
#include "tests/unit/support/read_back.h"

#include <gtest/gtest.h>

#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_scan.h"

ListResult Listed(int32_t viewDeleted) {
  ListResult result;
  EXPECT_EQ(LoadList({[&] {
                        ++result.clears;
                        // Each clear sets this anew, so one that comes after a row makes it false.
                        // It stays true if the list is never cleared, so check clears too.
                        result.clearedFirst = result.ids.empty();
                      },
                      [&](const FileHeader& header) { result.ids.push_back(header.FileID()); }},
                     viewDeleted),
            IoError::None);
  return result;
}

std::vector<int32_t> ListedIds(int32_t viewDeleted) { return Listed(viewDeleted).ids; }

std::string ContentOf(int32_t id, bool* matched) {
  std::string content;
  const IoError found = GetFileContent(id, [&](const uint8_t* data, size_t size) {
    EXPECT_LE(size, kContentChunkSize);
    content.append(reinterpret_cast<const char*>(data), size);
    return IoError::None;
  });
  // NotFound is an allowed answer; matched tells a missing record from one with empty content.
  EXPECT_TRUE(found == IoError::None || found == IoError::NotFound) << IoErrorText(found);
  if (matched) *matched = found == IoError::None;
  return content;
}

std::vector<int64_t> VisitedOffsets() {
  std::vector<int64_t> offsets;
  ::Database db;
  // No offsets come back when the database cannot be opened.
  if (!OpenDatabase(db)) return offsets;
  EXPECT_EQ(ScanRecords(db,
                        [&](const RecordCursor& record) {
                          offsets.push_back(record.headerAt);
                          return Visit::Continue;
                        }),
            IoError::None);
  CloseDatabase(db);
  return offsets;
}
