#include "ui/message_boxes.h"

#include <cmath>

#include "ui/cbt_hooks.h"
#include "ui/dpi_scaling.h"
#include "ui/main_window.h"
#include "ui/report_dialog.h"

namespace {

// Pixels (at 96 DPI) a message box needs beyond its text's lines and its caption: the margins above
// and below the text and the row of the OK button.
constexpr int kMessageBoxMarginsAt96 = 90;

// (a + b) / 2 rounded to the nearest integer, a half going to the even neighbour.
int HalfToEven(int64_t twice) {
  return static_cast<int>(std::nearbyint(static_cast<double>(twice) / 2.0));
}

}  // namespace

POINT CenterOver(int width, int height) {
  RECT r{};
  GetWindowRect(MainWindow, &r);
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  return POINT{HalfToEven(2 * int64_t{r.left} + w - width),
               HalfToEven(2 * int64_t{r.top} + h - height)};
}

LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM) {
  if (code == HCBT_ACTIVATE) {
    // Without a main window (a command-line run that has already ended it) there is nothing to
    // place the box over; it then stays where the system put it.
    if (IsWindow(MainWindow)) {
      const POINT at = CenterOver(ScaledForWindow(200), ScaledForWindow(200));
      SetWindowPos(reinterpret_cast<HWND>(wParam), nullptr, at.x, at.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RemoveCbtHook();
  }
  return 0;
}

bool FitsMessageBox(const std::wstring& text) {
  const RECT work = MainWindowWorkArea();
  const HFONT font = CreateMessageFont();
  HDC dc = GetDC(nullptr);
  HGDIOBJ former = SelectObject(dc, font);
  // A message box wraps its text at well under the screen's width; three quarters of the work
  // area is the widest it could be, which gives the fewest lines.
  RECT needed{0, 0, (work.right - work.left) * 3 / 4, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, former);
  ReleaseDC(nullptr, dc);
  if (font) DeleteObject(font);
  // The caption, the frame, the margins around the text and the row of the OK button.
  const int chrome = SystemMetricForWindow(SM_CYCAPTION) +
                     2 * SystemMetricForWindow(SM_CYFIXEDFRAME) +
                     ScaledForWindow(kMessageBoxMarginsAt96);
  return needed.bottom + chrome <= work.bottom - work.top;
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  // A report that would not fit the screen (its title and OK off it, and no way to scroll) is
  // shown whole in a window that scrolls; a question always stays a message box.
  if ((flags & MB_TYPEMASK) == MB_OK && !FitsMessageBox(text)) {
    ShowReportDialog(text, caption);
    return IDOK;
  }
  InstallCbtHook(SBPROC);
  const int result = MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
  RemoveCbtHook();
  return result;
}
