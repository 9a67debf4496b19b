#include "ui/progress_window.h"

#include <commctrl.h>

#include <cmath>

#include "ui/command_ids.h"
#include "ui/dpi_scaling.h"

namespace {

// The label asks its parent for colours: black text on white. Cancel (the button, Esc through
// IsDialogMessageW, or a close of the window) only sets the flag the window's owner reads; the
// window stays until Close.
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  auto* cancelRequested = reinterpret_cast<bool*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const bool cancel = (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE;
  if (cancel && cancelRequested) {
    *cancelRequested = true;
    return 0;
  }
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterProgressClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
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
  return static_cast<int>(std::nearbyint((static_cast<double>(outer) - inner) / 2.0));
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                 const RECT& rect, int id) {
  // The controls overlap (the bar and the button lie on the label): each one clips the others, so
  // that a repaint of the label never covers them.
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                         rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, const ProgressWindowForm& form) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  RegisterProgressClass(instance);

  // The form's pixels are sizes at 96 DPI.
  const int width = ScaledForWindow(form.width), height = ScaledForWindow(form.height);
  POINT origin{0, 0};
  RECT client{};
  if (owner && GetClientRect(owner, &client)) {
    origin = {CentredOffset(client.right, width), CentredOffset(client.bottom, height)};
    ClientToScreen(owner, &origin);
  }
  window_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, origin.x, origin.y, width, height, owner,
                            nullptr, instance, nullptr);
  if (!window_) return;
  label_ = CreateChild(window_, L"STATIC", form.label, WS_BORDER | SS_CENTER | SS_NOPREFIX,
                       {0, 0, width, height}, IDC_DOWNLOAD_LABEL);
  bar_ = CreateChild(window_, PROGRESS_CLASSW, L"", 0, ScaledForWindow(form.bar),
                     IDC_DOWNLOAD_PROGRESS);
  // The bar (and the button) lie on the label; they must be drawn above it.
  SetWindowPos(bar_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  if (form.cancelButton) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&cancelRequested_));
    HWND cancel = CreateChild(window_, L"BUTTON", L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON,
                              ScaledForWindow(kCancelButtonRect), IDCANCEL);
    SetWindowPos(cancel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    font_ = CreateMessageFont();
    SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(cancel, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  ShowWindow(window_, SW_SHOW);
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ProgressWindow::SetPercent(int percent) {
  if (!bar_) return;
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  RedrawWindow(bar_, nullptr, nullptr, RDW_UPDATENOW);
}

void ProgressWindow::SetLabel(const std::wstring& text) {
  if (!label_) return;
  SetWindowTextW(label_, text.c_str());
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ProgressWindow::Close() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  label_ = nullptr;
  bar_ = nullptr;
  if (font_) DeleteObject(font_);
  font_ = nullptr;
}
