/*
 * Turns the host's answers into a command's go-ahead or stop.
 */
#include "commands/command_host.h"

bool Confirm(CommandHost& host, const std::wstring& caption) {
  return host.ShowMessageBox(L"Are you sure?", caption, kConfirmFlags) == box::kAnswerOk;
}

int SelectedRowOrBeep(CommandHost& host) {
  const int row = host.SelectedRow();
  // The beep is given here, so callers just return on 0.
  if (row == 0) host.Beep();
  return row;
}
