/*
 * Turns one scan of the database into list rows, chosen by each header's active flag.
 */
#include "database/list_loading.h"

#include "database/record_scan.h"

IoError LoadList(const ListSink& list, int32_t viewDeleted) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  if (list.clearRows) list.clearRows();
  CurrentHeader.Clear();
  const IoError read = ScanRecords(db, [&] {
    const int32_t flag = CurrentHeader.ActiveFlag();
    // A flag of 2, say, matches neither view, so that record gets no row.
    const bool listed = (flag == 1 && viewDeleted == 0) || (flag == 0 && viewDeleted == 1);
    if (listed && list.addRow) list.addRow(CurrentHeader);
    return Visit::Continue;
  });
  CloseDatabase(db);
  return read;
}
