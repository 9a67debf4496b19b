/*
 * Turns a database file into a list of record strings, so that a crash test can compare what it
 * finds with what it built. WalkDatabase goes through the engine and also reports whether the walk
 * reached the file's end. RecordsOf splits bytes by their own FileSize fields, without the
 * engine's walk.
 */
#include "tests/unit/support/found_records.h"

#include <algorithm>

#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);

}  // namespace

// The record must hold at least a whole header; the copy does not check its length.
FileHeader HeaderOf(const std::string& record) {
  FileHeader header;
  std::copy_n(record.begin(), kHeader, header.bytes.begin());
  return header;
}

FoundFile WalkDatabase() {
  FoundFile found;
  ::Database db;
  // A database that cannot be opened gives no records and endsAtLength false, without failing the
  // test here.
  if (!OpenDatabase(db)) return found;
  EXPECT_EQ(ScanRecords(db,
                        [&](const RecordCursor& cursor) {
                          std::string record = HeaderBytes(cursor.header);
                          // A record that claims more than the file holds is damage; its bytes are
                          // not compared.
                          if (cursor.End() > db.length) record += "(past the end)";
                          if (cursor.End() <= db.length) {
                            EXPECT_EQ(ReadContent(db, cursor,
                                                  [&](const uint8_t* data, size_t size) {
                                                    record.append(
                                                        reinterpret_cast<const char*>(data), size);
                                                    return IoError::None;
                                                  }),
                                      IoError::None);
                          }
                          found.records.push_back(record);
                          return Visit::Continue;
                        }),
            IoError::None);
  // A second walk, made while the database is still open, tells how the walk ended.
  found.endsAtLength = WalkWholeFile(db).end == WalkEnd::AtEnd;
  CloseDatabase(db);
  return found;
}

std::vector<std::string> RecordsOf(const std::string& bytes) {
  std::vector<std::string> records;
  // Records with 21 and 700 content bytes start at 0 and 521, and the loop ends at 1721.
  for (size_t at = 0; at < bytes.size();) {
    const FileHeader header = HeaderOf(bytes.substr(at));
    const size_t size = kHeader + size_t(header.FileSize());
    records.push_back(bytes.substr(at, size));
    at += size;
  }
  return records;
}
