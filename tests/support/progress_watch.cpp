/*
 * Records the texts set on children of the progress window and can press its Cancel button at a
 * chosen one. The constructor changes the window's timing and hooks the thread; the destructor
 * undoes both. Watch reaches the object through Active, so one watch may live at a time.
 */
#include "tests/support/progress_watch.h"

#include <utility>

#include "ui/long_operation.h"
#include "ui/progress_window.h"

namespace {
ProgressWatch* Active = nullptr;
}  // namespace

ProgressWatch::ProgressWatch(std::wstring cancelAt) : cancelAt_(std::move(cancelAt)) {
  SetProgressWindowTiming(0, 0);
  Active = this;
  hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
}

ProgressWatch::~ProgressWatch() {
  if (hook_) UnhookWindowsHookEx(hook_);
  Active = nullptr;
  SetProgressWindowTiming(500, 100);
}

LRESULT CALLBACK ProgressWatch::Watch(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  HWND parent = code == HC_ACTION && call->message == WM_SETTEXT ? GetParent(call->hwnd) : nullptr;
  wchar_t className[64] = {};
  if (parent) GetClassNameW(parent, className, 64);
  if (Active && parent && std::wstring(className) == ProgressWindow::kClassName) {
    const std::wstring text = reinterpret_cast<const wchar_t*>(call->lParam);
    Active->labels_.push_back(text);
    // An empty cancelAt_ never cancels, and clicked_ limits the watch to one click.
    if (!Active->clicked_ && !Active->cancelAt_.empty() &&
        text.find(Active->cancelAt_) != std::wstring::npos) {
      Active->clicked_ = true;
      // Posted, so the click waits for a message loop instead of running inside this WM_SETTEXT.
      PostMessageW(GetDlgItem(parent, IDCANCEL), BM_CLICK, 0, 0);
    }
  }
  return CallNextHookEx(Active ? Active->hook_ : nullptr, code, wParam, lParam);
}
