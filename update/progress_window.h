// The download's ProgressWindow: a 170 x 90 popup owned by the main window, centred in its client
// area, with the "Downloading ... please wait !" label and a 0-100 progress bar. It shows
// progress only; it neither pumps messages nor disables its owner.
#pragma once

#include <windows.h>

class ProgressWindow {
 public:
  static constexpr int kWidth = 170;
  static constexpr int kHeight = 90;
  static constexpr wchar_t kClassName[] = L"QuillbayDownloadProgress";

  // Creates and shows the window over owner (which may be null: then it is centred on nothing
  // and placed at the screen's origin).
  explicit ProgressWindow(HWND owner);
  ~ProgressWindow() { Close(); }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // PBM_SETPOS with percent, then repaints the bar at once (no message loop runs meanwhile).
  void SetPercent(int percent);

  // Destroys the window; later calls do nothing.
  void Close();

  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
  HWND bar_ = nullptr;
};
