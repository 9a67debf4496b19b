/*
 * Carries the window's place between the screen and the global Settings record. A load applies it
 * through a callback while the keys are still being read; a save captures it into the record
 * before the file is written. Positions stay in screen pixels, while sizes are converted to and
 * from 96 DPI here.
 */
#include "state/settings.h"

#include <algorithm>

#include "state/window_dpi.h"

namespace {

// The window's rectangle, when it lies on no monitor, moved onto the nearest monitor's work area:
// as far as it fits, its nearest edges go to the work area's edges.
void BringOntoMonitor(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  // The max is outermost, so a window wider than the work area keeps its left edge visible. With a
  // work area from 0 to 1920, an 800 wide window at 3000 goes to 1120, and a 2500 wide one goes to
  // 0.
  const LONG left = std::max(work.left, std::min(r.left, work.right - (r.right - r.left)));
  const LONG top = std::max(work.top, std::min(r.top, work.bottom - (r.bottom - r.top)));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Settings.Left = left;
  Settings.Top = top;
}

}  // namespace

void LoadSettings(HWND window) {
  if (!window) {
    LoadSettingsFile();
    return;
  }
  LoadSettingsFile([window](SettingsLoadStep step) {
    if (step == SettingsLoadStep::PositionRead) {
      SetWindowPos(window, nullptr, Settings.Left, Settings.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return;
    }
    // Asked only now, after the move to the stored position, which may have brought the window to
    // a monitor with another DPI.
    const int dpi = DpiOfWindow(window);
    SetWindowPos(window, nullptr, 0, 0, ScaledToDpi(Settings.Width, dpi),
                 ScaledToDpi(Settings.Height, dpi), SWP_NOMOVE | SWP_NOZORDER);
    BringOntoMonitor(window);
  });
}

bool SaveSettings(HWND window, MaxFileIdRule rule, const std::function<void()>& underTurn) {
  RECT outer{};
  const bool geometry = window && IsWindow(window) && !IsIconic(window) && !IsZoomed(window) &&
                        GetWindowRect(window, &outer);
  if (geometry) {
    Settings.Left = outer.left;
    Settings.Top = outer.top;
    const int dpi = DpiOfWindow(window);
    Settings.Width = UnscaledFromDpi(outer.right - outer.left, dpi);
    Settings.Height = UnscaledFromDpi(outer.bottom - outer.top, dpi);
  }
  return SaveSettingsFile(geometry, rule, underTurn);
}
