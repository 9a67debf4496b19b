#include "ui/message_boxes.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

#include "state/settings.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

HHOOK HookHandle = nullptr;

namespace {

// ---- CBT hook helpers --------------------------------------------------------------------------

std::wstring UpperClassName(HWND window) {
  wchar_t name[261] = {};
  GetClassNameW(window, name, 260);
  CharUpperW(name);
  return name;
}

// (a + b) / 2 rounded to the nearest integer, a half going to the even neighbour.
int HalfToEven(int64_t twice) {
  return static_cast<int>(std::nearbyint(static_cast<double>(twice) / 2.0));
}

// ---- the Input Box -----------------------------------------------------------------------------

struct InputBoxState {
  int x = 0, y = 0;
  std::wstring result;
  HWND disabledWindow = nullptr;  // the main window, disabled while the box is up
};

// Enabled again just before the box goes, so that the main window, not some other program's
// window, becomes active when the box is destroyed.
void EnableDisabledWindow(InputBoxState& state) {
  if (state.disabledWindow) EnableWindow(state.disabledWindow, TRUE);
  state.disabledWindow = nullptr;
}

constexpr int kInputTextUnits = 256;  // GetWindowTextW room: at most 255 characters come back

// An in-memory dialog template, written WORD by WORD with the alignment DLGTEMPLATE asks for.
class DialogTemplate {
 public:
  void Header(DWORD style, short x, short y, short cx, short cy, WORD items,
              const std::wstring& title) {
    DLGTEMPLATE t{};
    t.style = style;
    t.cdit = items;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    Append(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(title);
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
            const std::wstring& text) {
    Align();
    DLGITEMTEMPLATE t{};
    t.style = style;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    t.id = id;
    Append(&t, sizeof t);
    Word(0xFFFF);
    Word(classAtom);
    Text(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Append(const void* data, size_t size) {
    const size_t at = words_.size();
    words_.resize(at + (size + 1) / 2);
    std::memcpy(words_.data() + at, data, size);
  }
  void Word(WORD w) { words_.push_back(w); }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }
  void Align() {
    if (words_.size() % 2) words_.push_back(0);
  }
  std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<InputBoxState*>(lParam);
      if (static_cast<int16_t>(state->x) >= 0 && static_cast<int16_t>(state->y) >= 0) {
        SetWindowPos(dialog, nullptr, state->x, state->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
      HWND edit = GetDlgItem(dialog, IDC_INPUT_EDIT);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        wchar_t text[kInputTextUnits] = {};
        GetWindowTextW(GetDlgItem(dialog, IDC_INPUT_EDIT), text, kInputTextUnits);
        state->result = text;
        EnableDisabledWindow(*state);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        state->result.clear();
        EnableDisabledWindow(*state);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallCbtHook(HOOKPROC procedure) {
  HookHandle =
      SetWindowsHookExW(WH_CBT, procedure, GetModuleHandleW(nullptr), GetCurrentThreadId());
}

// SBPROC and the other hooks remove themselves on activation; HookHandle is then already null.
void RemoveCbtHook() {
  if (HookHandle) UnhookWindowsHookEx(HookHandle);
  HookHandle = nullptr;
}

// ---- message boxes -----------------------------------------------------------------------------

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

std::wstring ReportLines(const std::vector<std::wstring>& lines, size_t max) {
  std::wstring text;
  for (size_t i = 0; i < lines.size() && i < max; ++i) text += (i ? L"\r\n" : L"") + lines[i];
  if (lines.size() > max) text += L"\r\n... and " + std::to_wstring(lines.size() - max) + L" more";
  return text;
}

std::wstring DialogFailureText(const std::wstring& dialog, DWORD code) {
  wchar_t hex[16] = {};
  swprintf(hex, std::size(hex), L"0x%04lX", static_cast<unsigned long>(code));
  return L"the " + dialog + L" dialog failed with error " + hex;
}

bool Confirm(const std::wstring& caption) {
  return ShowMessageBox(L"Are you sure?", caption, kConfirmFlags) == IDOK;
}

// ---- hooks of the font dialog and the Input Box ------------------------------------------------

LRESULT CALLBACK FontDialogHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) RemoveCbtHook();
  if (code == HCBT_CREATEWND && UpperClassName(reinterpret_cast<HWND>(wParam)) == L"#32770") {
    CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    create->cy -= 165;
    create->cx -= 10;
  }
  return result;
}

LRESULT CALLBACK InputBoxHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) RemoveCbtHook();
  if (code == HCBT_CREATEWND) {
    CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    const std::wstring name = UpperClassName(reinterpret_cast<HWND>(wParam));
    const INT_PTR id = reinterpret_cast<INT_PTR>(create->hMenu);
    if (name == L"BUTTON" && id == IDOK) {
      create->x = 20;
      create->y = 45;
      create->cx = 60;
    } else if (name == L"BUTTON" && id == IDCANCEL) {
      create->x = 110;
      create->y = 45;
      create->cx = 60;
    } else if (name == L"STATIC") {
      create->x = 400;
    } else if (name == L"EDIT") {
      create->x = 10;
      create->y = 10;
      create->cx = 175;
      create->cy = 30;
    } else if (name == L"#32770") {
      create->cx = 200;
      create->cy = 100;
    }
  }
  return result;
}

// ---- the Input Box -----------------------------------------------------------------------------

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
  if (MainWindow && IsWindowEnabled(MainWindow)) {
    EnableWindow(MainWindow, FALSE);
    state.disabledWindow = MainWindow;
  }
  InstallCbtHook(InputBoxHookProc);
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, InputBoxProc,
                          reinterpret_cast<LPARAM>(&state));
  RemoveCbtHook();
  EnableDisabledWindow(state);  // also when the box could not be created
  return state.result;
}

std::wstring ShowInputBoxOverMainWindow(const std::wstring& title,
                                        const std::wstring& defaultText) {
  RECT r{};
  GetWindowRect(MainWindow, &r);
  return ShowInputBox(L"", title, defaultText, r.left + 100, r.top + 100);
}

// ---- the caption -------------------------------------------------------------------------------

void DialogSetCaption(int current, int total) {
  std::wstring caption = kProgramTitle;
  if (current != 0 || total != 0) {
    caption += L"      " + SettingNumberText(current) + L" /" + SettingNumberText(total);
  }
  SetWindowTextW(MainWindow, caption.c_str());
}
