#include "ui/message_boxes.h"

#include <cmath>

#include "ui/cbt_hooks.h"
#include "ui/main_window.h"

namespace {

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
      const POINT at = CenterOver(200, 200);
      SetWindowPos(reinterpret_cast<HWND>(wParam), nullptr, at.x, at.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RemoveCbtHook();
  }
  return 0;
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  InstallCbtHook(SBPROC);
  const int result = MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
  RemoveCbtHook();
  return result;
}
