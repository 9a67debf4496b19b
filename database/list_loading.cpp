#include "database/list_loading.h"

#include "database/record_scan.h"

IoError LoadList(const ListSink& list, int32_t viewDeleted) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (list.clearRows) list.clearRows();
  CurrentHeader.Clear();
  const IoError read = ScanRecords(db, [&] {
    if (ShownInView(CurrentHeader.ActiveFlag(), viewDeleted) && list.addRow) {
      list.addRow(CurrentHeader);
    }
    return Visit::Continue;
  });
  CloseDatabase(db);
  return read;
}
