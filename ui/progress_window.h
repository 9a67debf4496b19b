// A progress popup owned by the main window and centred in its client area: a bordered label
// (black text on white) covering the window, a 0-100 progress bar lying on it and, in the form
// for long commands, a Cancel button. The update's download uses the 170 x 90 form. The window
// shows progress and notes a Cancel; it neither pumps messages nor disables its owner (see
// ui/long_operation.h for that).
#pragma once

#include <windows.h>

#include <string>

#include "commands/command_host.h"

// The size of the window, the label's first text, the bar's place (window pixels, at 96 DPI: the
// window scales them to the main window's DPI) and whether there is a Cancel button (ID IDCANCEL,
// so that Esc presses it too).
struct ProgressWindowForm {
  int width;
  int height;
  const wchar_t* label;
  RECT bar;
  bool cancelButton;
};

// The download's window: "Downloading ... please wait !" on the second line, the bar at (10, 50),
// 150 x 20.
inline constexpr ProgressWindowForm kDownloadProgressForm{
    170, 90, L"\r\nDownloading ... please wait !", {10, 50, 160, 70}, false};

// A long command's window: two lines of text (what is done and, for a large file, its bytes),
// the bar and a Cancel button under it.
inline constexpr ProgressWindowForm kCommandProgressForm{360, 132, L"", {10, 62, 350, 82}, true};
inline constexpr RECT kCancelButtonRect{140, 96, 220, 122};

class ProgressWindow final : public PercentProgress {
 public:
  static constexpr wchar_t kClassName[] = L"QuillbayProgress";

  // Creates and shows the window over owner (which may be null: then it is centred on nothing
  // and placed at the screen's origin).
  explicit ProgressWindow(HWND owner, const ProgressWindowForm& form = kDownloadProgressForm);
  ~ProgressWindow() override { Close(); }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // PBM_SETPOS with percent, then repaints the bar at once (no message loop runs meanwhile).
  void SetPercent(int percent) override;

  // Replaces the label's text and repaints it at once.
  void SetLabel(const std::wstring& text);

  // True once Cancel was pressed (or Esc, or the window was asked to close); only the messages
  // the caller dispatches can set it.
  bool CancelRequested() const { return cancelRequested_; }

  // Destroys the window; later calls do nothing.
  void Close() override;

  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;  // the long commands' form: the message font at the window's DPI
  bool cancelRequested_ = false;
};
