#include "ui/long_operation.h"

#include <algorithm>

#include "database/file_header.h"
#include "state/ansi_text.h"
#include "ui/main_window.h"

namespace {

DWORD Delay = 500;
// The window moves at least this often while the command runs (it must never stand still for a
// quarter of a second between safe points that come quicker than that).
DWORD Interval = 100;
int Suppressed = 0;
bool SessionEnding = false;

// Bytes are shown for an item larger than this (one chunk of a copy): a large file.
constexpr int64_t kShownBytesMin = 1 << 20;

std::wstring Grouped(int64_t value) { return FromAnsi(GroupedNumber(value)); }

}  // namespace

LongOperation::LongOperation(std::wstring verb)
    : verb_(std::move(verb)), showAt_(GetTickCount64() + Delay) {}

bool LongOperation::Step(int64_t done, int64_t total, const std::wstring& name) {
  done_ = done;
  total_ = total;
  bytesDone_ = bytesTotal_ = 0;
  name_ = name;
  return Tick();
}

bool LongOperation::StepBytes(int64_t done, int64_t total) {
  bytesDone_ = done;
  bytesTotal_ = total;
  return Tick();
}

// Every safe point costs one clock read; only a due tick touches a window or the queue.
bool LongOperation::Tick() {
  if (SessionEnding) cancelled_ = true;
  if (cancelled_) return true;
  if (Suppressed > 0) return false;
  const ULONGLONG now = GetTickCount64();
  if (now < nextTick_) return false;
  nextTick_ = now + Interval;
  if (now < showAt_) {
    // Before the window shows, only what other threads and programs send is answered (a session
    // end's question among it); the main window is enabled, so its input waits in the queue.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    cancelled_ = SessionEnding;
    return cancelled_;
  }
  if (!window_) Show();
  if (!window_) return false;

  const double itemPart = bytesTotal_ > 0 ? double(bytesDone_) / double(bytesTotal_) : 0.0;
  const double whole = total_ > 0 ? (double(done_) + itemPart) / double(total_) : itemPart;
  window_->SetLabel(LabelText());
  window_->SetPercent(std::clamp(int(whole * 100.0), 0, 100));

  // The messages of every window of the thread: the progress window's own (its Cancel, Esc),
  // and the paint messages of the disabled main window, which takes no input meanwhile.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (window_->Handle() && IsDialogMessageW(window_->Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The hourglass over everything but the progress window, whose Cancel takes clicks.
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND under = WindowFromPoint(cursor);
  if (under != window_->Handle() && !IsChild(window_->Handle(), under)) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  cancelled_ = window_->CancelRequested() || SessionEnding;
  return cancelled_;
}

void LongOperation::Show() {
  if (!MainWindow || !IsWindow(MainWindow)) return;
  window_ = std::make_unique<ProgressWindow>(MainWindow, kCommandProgressForm);
  if (!window_->Handle()) {
    window_.reset();
    return;
  }
  mainWindow_.Disable();
  SetFocus(GetDlgItem(window_->Handle(), IDCANCEL));
}

void LongOperation::Hide() {
  // Enabled before the window goes, so that the main window, not another program's, becomes
  // active when it is destroyed.
  mainWindow_.Enable();
  window_.reset();
  showAt_ = GetTickCount64() + Delay;
}

std::wstring LongOperation::LabelText() const {
  std::wstring what = verb_;
  if (total_ > 0) {
    what += L" " + Grouped(std::min(done_ + 1, total_)) + L" of " + Grouped(total_);
  }
  if (!name_.empty()) what += L": " + name_;
  std::wstring bytes;
  if (bytesTotal_ > kShownBytesMin)
    bytes = Grouped(bytesDone_) + L" of " + Grouped(bytesTotal_) + L" bytes";
  return L"\r\n" + what + L"\r\n" + bytes;
}

NoProgressWindows::NoProgressWindows(bool active) : active_(active) {
  if (active_) ++Suppressed;
}

NoProgressWindows::~NoProgressWindows() {
  if (active_) --Suppressed;
}

void StopLongCommandsForSessionEnd() { SessionEnding = true; }
void SessionEndCancelled() { SessionEnding = false; }

void SetProgressWindowTiming(DWORD delay, DWORD interval) {
  Delay = delay;
  Interval = interval;
}
