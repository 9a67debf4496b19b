/*
 * Shows a small popup with a text label and a 0-100 bar, centred over its owner's client area. The
 * constructor registers the window class, creates the popup and its two children, and paints them;
 * SetPercent then moves the bar until Close destroys everything. Painting is forced after each
 * change, so progress shows without a message loop.
 */
#include "update/progress_window.h"

#include <commctrl.h>

#include <cmath>

#include "ui/command_ids.h"

namespace {

constexpr wchar_t kLabelText[] = L"\r\nDownloading ... please wait !";

// The label asks its parent for colours: black text on white.
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // The returned brush fills the label around its text; a stock object needs no deletion.
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterProgressClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  // A class name can be registered once per module, so later windows reuse the first registration.
  if (GetClassInfoExW(instance, ProgressWindow::kClassName, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ProgressWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = ProgressWindow::kClassName;
  RegisterClassExW(&windowClass);
}

// Half of (outer - inner), rounded to the nearest integer (a half to the even neighbour).
int CentredOffset(LONG outer, int inner) {
  // Outer 801 and inner 170 give 315.5, hence 316; outer 803 gives 316.5, also 316.
  return static_cast<int>(std::nearbyint((static_cast<double>(outer) - inner) / 2.0));
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  RegisterProgressClass(instance);

  POINT origin{0, 0};
  RECT client{};
  // With no owner the origin stays at the screen's (0, 0).
  if (owner && GetClientRect(owner, &client)) {
    origin = {CentredOffset(client.right, kWidth), CentredOffset(client.bottom, kHeight)};
    // A popup is placed in screen coordinates, but the offsets are relative to the owner's client
    // area.
    ClientToScreen(owner, &origin);
  }
  window_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, origin.x, origin.y, kWidth, kHeight,
                            owner, nullptr, instance, nullptr);
  // bar_ is not created then, and SetPercent returns without doing anything.
  if (!window_) return;
  CreateWindowExW(0, L"STATIC", kLabelText, WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER, 0, 0,
                  kWidth, kHeight, window_, reinterpret_cast<HMENU>(IDC_DOWNLOAD_LABEL), instance,
                  nullptr);
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10, 50, 150, 20, window_,
                         reinterpret_cast<HMENU>(IDC_DOWNLOAD_PROGRESS), instance, nullptr);
  // The bar lies on the label; it must be drawn above it.
  SetWindowPos(bar_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ShowWindow(window_, SW_SHOW);
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ProgressWindow::SetPercent(int percent) {
  if (!bar_) return;
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  RedrawWindow(bar_, nullptr, nullptr, RDW_UPDATENOW);
}

// Destroying the popup destroys its children too, so bar_ is simply cleared. The nulls make a
// second Close or a late SetPercent harmless.
void ProgressWindow::Close() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  bar_ = nullptr;
}
