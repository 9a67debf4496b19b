#include "ui/input_box.h"

#include <cstdint>

#include "ui/cbt_hooks.h"
#include "ui/command_ids.h"
#include "ui/dialog_template.h"
#include "ui/dpi_scaling.h"
#include "ui/main_window.h"

namespace {

struct InputBoxState {
  int x = 0, y = 0;
  std::wstring result;
  DisabledMainWindow mainWindow;  // while the box is up
};

constexpr int kInputTextUnits = 256;  // GetWindowTextW room: at most 255 characters come back

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the pointer, so code for earlier messages must not use it.
  auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<InputBoxState*>(lParam);
      // Both coordinates are tested as signed 16-bit values: -50, or 40000 (read as -25536),
      // leaves the box where the system put it.
      if (static_cast<int16_t>(state->x) >= 0 && static_cast<int16_t>(state->y) >= 0) {
        SetWindowPos(dialog, nullptr, state->x, state->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
      HWND edit = GetDlgItem(dialog, IDC_INPUT_EDIT);
      SetFocus(edit);
      // Selects the whole default text, so typing replaces it.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        wchar_t text[kInputTextUnits] = {};
        GetWindowTextW(GetDlgItem(dialog, IDC_INPUT_EDIT), text, kInputTextUnits);
        state->result = text;
        // Enable forgets the window it enabled, so the later call in ShowInputBox then changes
        // nothing.
        state->mainWindow.Enable();
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        state->result.clear();
        state->mainWindow.Enable();
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

LRESULT CALLBACK InputBoxHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) RemoveCbtHook();
  if (code == HCBT_CREATEWND) {
    CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    const std::wstring name = UpperClassName(reinterpret_cast<HWND>(wParam));
    const INT_PTR id = reinterpret_cast<INT_PTR>(create->hMenu);
    // The layout's pixels are sizes at 96 DPI.
    const auto px = [](int pixels) { return ScaledForWindow(pixels); };
    if (name == L"BUTTON" && id == IDOK) {
      create->x = px(20);
      create->y = px(45);
      create->cx = px(60);
    } else if (name == L"BUTTON" && id == IDCANCEL) {
      create->x = px(110);
      create->y = px(45);
      create->cx = px(60);
    } else if (name == L"STATIC") {
      create->x = px(400);
    } else if (name == L"EDIT") {
      create->x = px(10);
      create->y = px(10);
      create->cx = px(175);
      create->cy = px(30);
    } else if (name == L"#32770") {
      create->cx = px(200);
      create->cy = px(100);
    }
  }
  return result;
}

std::wstring ShowInputBox(const std::wstring& prompt, const std::wstring& title,
                          const std::wstring& defaultText, int x, int y) {
  DialogTemplate t;
  t.Header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 65, 65, 150, 100, 4,
           title);
  t.Item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 82, 140, 12,
         IDC_INPUT_EDIT, kEditAtom, defaultText);
  t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 104, 5, 40, 10, IDOK, kButtonAtom,
         L"OK");
  t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 104, 19, 40, 10, IDCANCEL, kButtonAtom, L"Cancel");
  t.Item(WS_CHILD | WS_VISIBLE, 5, 5, 95, 72, IDC_INPUT_PROMPT, kStaticAtom, prompt);

  InputBoxState state;
  state.x = x;
  state.y = y;
  // The box has no owner window, so nothing would keep the main window from taking clicks, keys
  // and drops while a command waits for the answer: it is disabled for the box's lifetime, as
  // MB_TASKMODAL does for the message boxes.
  state.mainWindow.Disable();
  InstallCbtHook(InputBoxHookProc);
  // Its return value is not used: a failed creation, Cancel and OK on an empty field all give the
  // empty text.
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, InputBoxProc,
                          reinterpret_cast<LPARAM>(&state));
  // Needed when the box was never activated and the hook could not remove itself.
  RemoveCbtHook();
  state.mainWindow.Enable();  // also when the box could not be created
  return state.result;
}

std::wstring ShowInputBoxOverMainWindow(const std::wstring& title,
                                        const std::wstring& defaultText) {
  RECT r{};
  GetWindowRect(MainWindow, &r);
  const int offset = ScaledForWindow(100);
  return ShowInputBox(L"", title, defaultText, r.left + offset, r.top + offset);
}
