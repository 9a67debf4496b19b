/*
 * Rebuilds the main window's caption from scratch, so passing 0, 0 drops earlier counters.
 */
#include "ui/caption.h"

#include <string>

#include "state/settings.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

void DialogSetCaption(int current, int total) {
  std::wstring caption = kProgramTitle;
  // One non-zero value shows both, as with 0 and 5.
  if (current != 0 || total != 0) {
    caption += L"      " + SettingNumberText(current) + L" /" + SettingNumberText(total);
  }
  SetWindowTextW(MainWindow, caption.c_str());
}
