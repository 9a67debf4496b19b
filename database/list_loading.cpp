#include "database/list_loading.h"

#include <algorithm>
#include <vector>

#include "database/record_finding.h"
#include "database/record_scan.h"

IoError LoadList(const ListSink& list, int32_t viewDeleted) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (list.clearRows) list.clearRows();
  const auto add = [&](const FileHeader& header) {
    if (ShownInView(header.ActiveFlag(), viewDeleted) && list.addRow) list.addRow(header);
  };
  // Where the headers the walk read start: ascending, as the walk only moves forward.
  std::vector<int64_t> walked;
  RecordCursor last;  // the last record the walk read
  IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    add(record.header);
    walked.push_back(record.headerAt);
    last = record;
    return Visit::Continue;
  });
  // A walk that stops short of the file's end: the records found past the damage follow. The
  // finding walks the same chain from offset 0 up to the damage, so only records it finds past
  // the damage can be missing from the walk's rows.
  if (read == IoError::None && WalkStoppedShort(db, last)) {
    FindingVisits visits;
    visits.record = [&](const FoundRecord& found) {
      if (found.pastDamage &&
          !std::binary_search(walked.begin(), walked.end(), found.record.headerAt)) {
        add(found.record.header);
      }
      return Visit::Continue;
    };
    FindingSummary summary;
    read = FindRecords(db, visits, &summary);
  }
  CloseDatabase(db);
  return read;
}
