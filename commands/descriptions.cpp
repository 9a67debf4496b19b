#include "commands/descriptions.h"

#include <string>

#include "commands/command_host.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "state/ansi_text.h"

namespace {

// The first row showing this File ID, as the first record with it is the one edited; 0 for none.
int FirstRowWithFileId(CommandHost& host, int32_t id) {
  const int rows = host.RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (host.RowFileId(row) == id) return row;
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
void EditDescription(CommandEnv& env) {
  CommandHost& host = env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  const int32_t id = host.RowFileId(row);
  const std::wstring current = host.CellText(row, kColumnDescription);

  {
    Database db;
    if (!OpenDatabase(db)) {
      if (db.openError == IoError::SharingViolation) {
        host.ShowMessageBox(FromUtf8(DatabaseInUseText()), L"Edit Description", kRefusalFlags);
      }
      return;
    }
    RecordCursor record;
    const IoError found = FindRecord(db, id, record);
    CloseDatabase(db);
    if (found != IoError::None) return;
  }

  const std::wstring typed = host.AskForText(L"Input Box", current);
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
    host.ShowMessageBox(SaveFailureText(written), L"Edit Description", kRefusalFlags);
    return;
  }
  if (const int shown = FirstRowWithFileId(host, id)) {
    host.SetCellText(shown, kColumnDescription, FromAnsi(record.header.Description()));
  }
}
