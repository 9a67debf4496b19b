#include "commands/descriptions.h"

#include <windows.h>

#include <string>

#include "app/ansi_text.h"
#include "database/record_engine.h"
#include "ui/file_list.h"
#include "ui/message_boxes.h"

// The database file stays open, without sharing, while the Input Box is shown, so nothing else
// can change the header between reading it and writing it back.
void EditDescription() {
  const int row = GetSelectedRow();
  if (row == 0) {
    MessageBeep(0);
    return;
  }
  const int32_t id = RowFileId(row);
  const std::wstring current = GetCellText(row, kColumnDescription);

  Database db;
  if (!OpenDatabase(db)) return;
  if (!FindRecord(db, id)) {
    CloseDatabase(db);
    return;
  }
  const std::wstring typed = ShowInputBoxOverMainWindow(L"Input Box", current);
  if (!typed.empty()) CurrentHeader.SetDescription(ToAnsi(typed));
  const IoError written = RewriteHeader(db);
  CloseDatabase(db);

  if (typed.empty()) return;
  // The cell shows what the file holds: the new text only once it was written.
  if (written != IoError::None) {
    ShowMessageBox(L"The description could not be saved (" + FromAnsi(IoErrorText(written)) + L").",
                   L"Edit Description", kRefusalFlags);
    return;
  }
  SetCellText(row, kColumnDescription, FromAnsi(CurrentHeader.Description()));
}
