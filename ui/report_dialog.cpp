#include "ui/report_dialog.h"

#include <algorithm>

#include "ui/command_ids.h"
#include "ui/dialog_template.h"
#include "ui/dpi_scaling.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

// Pixel sizes of the layout at 96 DPI: the margin around the field and the button, the OK button,
// and the smallest window that still shows both.
constexpr int kMarginAt96 = 10;
constexpr int kButtonWidthAt96 = 88;
constexpr int kButtonHeightAt96 = 26;
constexpr int kMinimumWidthAt96 = 260;
constexpr int kMinimumHeightAt96 = 160;

struct ReportState {
  const std::wstring* text = nullptr;
  HFONT font = nullptr;
  DisabledMainWindow mainWindow;  // while the window is up
};

void LayOut(HWND dialog) {
  const int margin = ScaledForWindow(kMarginAt96);
  const int buttonWidth = ScaledForWindow(kButtonWidthAt96);
  const int buttonHeight = ScaledForWindow(kButtonHeightAt96);
  RECT client{};
  GetClientRect(dialog, &client);
  const int buttonTop = std::max(0, static_cast<int>(client.bottom) - margin - buttonHeight);
  SetWindowPos(GetDlgItem(dialog, IDOK), nullptr, (client.right - buttonWidth) / 2, buttonTop,
               buttonWidth, buttonHeight, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_REPORT_TEXT), nullptr, margin, margin,
               std::max(0, static_cast<int>(client.right) - 2 * margin),
               std::max(0, buttonTop - 2 * margin), SWP_NOZORDER);
}

// The outer size that shows the text whole where the work area allows it, and its place: centred
// over the main window, moved inside the work area.
RECT Placement(HWND dialog, const std::wstring& text, HFONT font) {
  const int margin = ScaledForWindow(kMarginAt96);
  const int buttonHeight = ScaledForWindow(kButtonHeightAt96);
  const int minimumWidth = ScaledForWindow(kMinimumWidthAt96);
  const int minimumHeight = ScaledForWindow(kMinimumHeightAt96);
  const int scrollBar = SystemMetricForWindow(SM_CXVSCROLL);
  const RECT work = MainWindowWorkArea();
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  HDC dc = GetDC(dialog);
  HGDIOBJ former = SelectObject(dc, font);
  RECT needed{0, 0, workWidth * 3 / 4 - 2 * margin - scrollBar, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, former);
  ReleaseDC(dialog, dc);
  const int slack = ScaledForWindow(8);  // the field's border and inner margins
  RECT outer{0, 0, needed.right + 2 * margin + scrollBar + slack,
             needed.bottom + 3 * margin + buttonHeight + slack};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = std::clamp(static_cast<int>(outer.right - outer.left), minimumWidth,
                               std::max(minimumWidth, workWidth * 3 / 4));
  const int height = std::clamp(static_cast<int>(outer.bottom - outer.top), minimumHeight,
                                std::max(minimumHeight, workHeight * 3 / 4));
  POINT at = IsWindow(MainWindow)
                 ? CenterOver(width, height)
                 : POINT{work.left + (workWidth - width) / 2, work.top + (workHeight - height) / 2};
  at.x = std::max(work.left, std::min(at.x, work.right - width));
  at.y = std::max(work.top, std::min(at.y, work.bottom - height));
  return RECT{at.x, at.y, at.x + width, at.y + height};
}

INT_PTR CALLBACK ReportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<ReportState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<ReportState*>(lParam);
      HWND field = GetDlgItem(dialog, IDC_REPORT_TEXT);
      for (HWND control : {field, GetDlgItem(dialog, IDOK)}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
      }
      SetWindowTextW(field, state->text->c_str());
      const RECT placed = Placement(dialog, *state->text, state->font);
      SetWindowPos(dialog, nullptr, placed.left, placed.top, placed.right - placed.left,
                   placed.bottom - placed.top, SWP_NOZORDER);
      LayOut(dialog);
      // The field has the focus, so the arrows and Page Down scroll; Enter still presses OK, the
      // default button, and Tab moves to it.
      SetFocus(field);
      SendMessageW(field, EM_SETSEL, 0, 0);
      return FALSE;
    }
    case WM_SIZE:
      LayOut(dialog);
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {ScaledForWindow(kMinimumWidthAt96),
                                ScaledForWindow(kMinimumHeightAt96)};
      return TRUE;
    }
    case WM_COMMAND:
      // Esc and the close button arrive as IDCANCEL; a report has OK alone, as its message box.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        state->mainWindow.Enable();
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

RECT MainWindowWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  HMONITOR nearest = MainWindow ? MonitorFromWindow(MainWindow, MONITOR_DEFAULTTONEAREST)
                                : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(nearest, &monitor)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  }
  return monitor.rcWork;
}

void ShowReportDialog(const std::wstring& text, const std::wstring& caption) {
  // The size and place are set once the window exists (WM_INITDIALOG), from the text's measure.
  DialogTemplate t;
  t.Header(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_MODALFRAME, 0,
           0, 200, 120, 2, caption);
  t.Item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
             ES_AUTOVSCROLL,
         5, 5, 190, 90, IDC_REPORT_TEXT, kEditAtom, L"");
  t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 80, 100, 40, 14, IDOK, kButtonAtom,
         L"OK");

  ReportState state;
  state.text = &text;
  state.font = CreateMessageFont();
  // As the Input Box: no owner window, and the main window disabled while it is up (the
  // message box's MB_TASKMODAL).
  state.mainWindow.Disable();
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, ReportProc,
                          reinterpret_cast<LPARAM>(&state));
  state.mainWindow.Enable();
  if (state.font) DeleteObject(state.font);
}
