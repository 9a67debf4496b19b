#include "database/list_loading.h"

#include "database/record_scan.h"

IoError LoadList(const ListSink& list, int32_t viewDeleted) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (list.clearRows) list.clearRows();
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    if (ShownInView(record.header.ActiveFlag(), viewDeleted) && list.addRow) {
      list.addRow(record.header);
    }
    return Visit::Continue;
  });
  CloseDatabase(db);
  return read;
}
