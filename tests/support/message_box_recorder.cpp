/*
 * Turns each dialog's WM_INITDIALOG on the recorder's thread into one BoxSeen. The constructor
 * publishes the object through a file-level pointer, because a hook procedure gets no argument for
 * it, and installs the hook. Hook then passes the window to Record, which reads the box and
 * appends the result. There is one pointer for the whole process, so the lifetimes of two
 * recorders must not overlap.
 */
#include "tests/support/message_box_recorder.h"

#include "state/ansi_text.h"
#include "ui/main_window.h"

namespace {

MessageBoxRecorder* current = nullptr;

UINT IconFlag(HICON icon) {
  if (!icon) return 0;
  // A null instance gives the system's shared icons, so comparing handles is enough to tell the
  // kinds apart.
  if (icon == LoadIconW(nullptr, IDI_EXCLAMATION)) return MB_ICONEXCLAMATION;
  if (icon == LoadIconW(nullptr, IDI_ASTERISK)) return MB_ICONINFORMATION;
  if (icon == LoadIconW(nullptr, IDI_QUESTION)) return MB_ICONQUESTION;
  if (icon == LoadIconW(nullptr, IDI_HAND)) return MB_ICONERROR;
  return 0x00F0;  // an icon of none of these kinds
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const BoxSeen& box) {
  return out << "{\"" << ToAnsi(box.caption) << "\", \"" << ToAnsi(box.text) << "\", 0x" << std::hex
             << box.flags << std::dec << "}";
}

MessageBoxRecorder::MessageBoxRecorder() {
  current = this;
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

MessageBoxRecorder::~MessageBoxRecorder() {
  UnhookWindowsHookEx(hook_);
  current = nullptr;
}

LRESULT CALLBACK MessageBoxRecorder::Hook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  // This kind of hook runs after the window procedure has returned, so whatever it set up in
  // WM_INITDIALOG can be read here.
  if (code == HC_ACTION && message->message == WM_INITDIALOG && current) {
    current->Record(message->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MessageBoxRecorder::Record(HWND box) {
  wchar_t className[32] = {};
  GetClassNameW(box, className, 32);
  if (std::wstring(className) != L"#32770") return;
  BoxSeen seen;
  wchar_t caption[256] = {};
  GetWindowTextW(box, caption, 256);
  seen.caption = caption;
  // The box itself is not shown yet: a button's own WS_VISIBLE says whether it is in use.
  HWND cancel = GetDlgItem(box, IDCANCEL);
  seen.flags = cancel && (GetWindowLongW(cancel, GWL_STYLE) & WS_VISIBLE) ? MB_OKCANCEL : MB_OK;
  if (MainWindow && !IsWindowEnabled(MainWindow)) seen.flags |= MB_TASKMODAL;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (_wcsicmp(name, L"Static") != 0) continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      seen.flags |= IconFlag(reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)));
    } else {
      wchar_t text[4096] = {};
      GetWindowTextW(child, text, 4096);
      // Several static texts are joined in child order with nothing between them.
      seen.text += text;
    }
  }
  boxes_.push_back(seen);
}
