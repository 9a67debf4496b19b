/*
 * Measures how long a window's thread takes to accept a sent message. The constructor starts a
 * sampling thread, which runs until Stop raises stopping_ or a send fails.
 */
#include "tests/support/answer_watch.h"

namespace {

double Seconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

AnswerWatch::AnswerWatch(HWND window) : window_(window) {
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

DWORD WINAPI AnswerWatch::Run(void* self) {
  auto& watch = *static_cast<AnswerWatch*>(self);
  while (!watch.stopping_) {
    const double start = Seconds();
    DWORD_PTR result = 0;
    // A return of 0, on a time-out or an invalid window, ends the sampling.
    if (!SendMessageTimeoutW(watch.window_, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result)) break;
    const double waited = Seconds() - start;
    if (waited > watch.longest_) watch.longest_ = waited;
    ++watch.answered_;
    Sleep(50);  // the sampling interval, not a wait for an event
  }
  return 0;
}

double AnswerWatch::Stop() {
  if (thread_) {
    stopping_ = true;
    // The thread may be waiting for this thread to take its message.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) ==
           WAIT_OBJECT_0 + 1) {
      MSG msg;
      // PeekMessageW delivers waiting sent messages as a side effect, which frees the sampling
      // thread; posted messages stay queued.
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return longest_;
}
