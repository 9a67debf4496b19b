// How long a window leaves messages unanswered: a thread of its own sends WM_NULL to the window
// about every 50 ms (SendMessageTimeoutW, which waits until the window's thread takes it) and
// keeps the longest wait. For the benchmarks and the tests of a window that must keep answering
// while a long command runs on its thread.
#pragma once

#include <windows.h>

#include <atomic>

class AnswerWatch {
 public:
  // Starts sending to window.
  explicit AnswerWatch(HWND window);
  ~AnswerWatch() { Stop(); }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // Stops the thread (answering its last message meanwhile, on the window's thread) and returns
  // the longest wait in seconds; later calls return the same.
  double Stop();
  // Messages answered so far.
  int Answered() const { return answered_; }

 private:
  static DWORD WINAPI Run(void* self);

  HWND window_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<int> answered_{0};
  std::atomic<double> longest_{0.0};
};
