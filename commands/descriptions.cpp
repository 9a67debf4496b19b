#include "commands/descriptions.h"

#include <windows.h>

#include <string>

#include "commands/command_host.h"
#include "database/record_engine.h"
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

}  // namespace

// The database file stays open, without sharing, while the Input Box is shown, so no other program
// can change the header between reading it and writing it back. Within this program nothing else
// runs while the box is up (the main window takes no input); all the same, the header written
// back is this command's own copy of the one it found, and the cell is found again by File ID
// rather than by the row number it had before the box.
void EditDescription() {
  const int row = SelectedRowOrBeep();
  if (row == 0) return;
  const int32_t id = Host().RowFileId(row);
  const std::wstring current = Host().CellText(row, kColumnDescription);

  Database db;
  if (!OpenDatabase(db)) return;
  if (FindRecord(db, id) != IoError::None) {
    CloseDatabase(db);
    return;
  }
  FileHeader edited = CurrentHeader;
  const std::wstring typed = Host().AskForText(L"Input Box", current);
  if (!typed.empty()) edited.SetDescription(ToAnsi(typed));
  CurrentHeader = edited;
  const IoError written = RewriteHeader(db);
  CloseDatabase(db);

  if (typed.empty()) return;
  // The cell shows what the file holds: the new text only once it was written.
  if (written != IoError::None) {
    Host().ShowMessageBox(
        L"The description could not be saved (" + FromAnsi(IoErrorText(written)) + L").",
        L"Edit Description", kRefusalFlags);
    return;
  }
  if (const int shown = FirstRowWithFileId(id)) {
    Host().SetCellText(shown, kColumnDescription, FromAnsi(edited.Description()));
  }
}
