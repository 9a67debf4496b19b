/*
 * Turns the host's message-box answer and row selection into values a command can test.
 */
#include "commands/command_host.h"

bool Confirm(const std::wstring& caption) {
  return Host().ShowMessageBox(L"Are you sure?", caption, kConfirmFlags) == IDOK;
}

int SelectedRowOrBeep() {
  const int row = Host().SelectedRow();
  if (row == 0) MessageBeep(0);
  return row;
}
