#include "commands/descriptions.h"

#include <windows.h>

#include <string>

#include "commands/command_host.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "state/ansi_text.h"

namespace {

// The first row showing this File ID, as the first record with it is the one edited; 0 for none.
int FirstRowWithFileId(int32_t id) {
  const int rows = Host().RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (Host().RowFileId(row) == id) return row;
  }
  return 0;
}

// Why a description could not be saved, as the box says it.
std::wstring SaveFailureText(IoError error) {
  if (error == IoError::SharingViolation) return FromUtf8(DatabaseInUseText());
  return L"The description could not be saved (" + FromAnsi(IoErrorText(error)) + L").";
}

}  // namespace

// The database file is closed while the Input Box waits for the user, so that another running
// copy of the program is never kept out of it by an open box. After the box the record is found
// again by its File ID and only its Description is changed in the header as the file holds it
// then: whatever another program changed meanwhile (its flag, say) is kept. Within this program
// nothing else runs while the box is up (the main window takes no input), and the cell is found
// again by File ID rather than by the row number it had before the box.
void EditDescription() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  const int32_t id = Host().RowFileId(row);
  const std::wstring current = Host().CellText(row, kColumnDescription);

  {
    Database db;
    if (!OpenDatabase(db)) {
      if (db.openError == IoError::SharingViolation) {
        Host().ShowMessageBox(FromUtf8(DatabaseInUseText()), L"Edit Description", kRefusalFlags);
      }
      return;
    }
    RecordCursor record;
    const IoError found = FindRecord(db, id, record);
    CloseDatabase(db);
    if (found != IoError::None) return;
  }

  const std::wstring typed = Host().AskForText(L"Input Box", current);
  if (typed.empty()) return;

  Database db;
  RecordCursor record;
  IoError written = OpenDatabase(db) ? FindRecord(db, id, record) : db.openError;
  if (written == IoError::None) {
    record.header.SetDescription(ToAnsi(typed));
    written = RewriteHeader(db, record);
  }
  CloseDatabase(db);

  // The cell shows what the file holds: the new text only once it was written.
  if (written != IoError::None) {
    Host().ShowMessageBox(SaveFailureText(written), L"Edit Description", kRefusalFlags);
    return;
  }
  if (const int shown = FirstRowWithFileId(id)) {
    Host().SetCellText(shown, kColumnDescription, FromAnsi(record.header.Description()));
  }
}
