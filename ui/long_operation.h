// A long command's progress window and its Cancel. The command creates one LongOperation and
// calls Step at its safe points (between files, records or rows) and StepBytes inside a large
// one. About every tenth of a second they answer the messages other threads and programs send to
// the window (a session end's question); once the command has run for half a second they show the
// progress window (owned by the main window, which is disabled meanwhile so that no command can
// start), write what is being done into it and dispatch the waiting messages, so that the window is
// drawn and its Cancel button works. They return true once the user pressed Cancel; the command
// then stops at that safe point. Nothing is shown for a command that ends sooner, or while
// NoProgressWindows lives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "commands/command_host.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

class LongOperation final : public CommandProgress {
 public:
  // verb names the work in the window: "Storing", "Restoring", "Compacting", "Searching".
  explicit LongOperation(std::wstring verb);
  ~LongOperation() override { Hide(); }
  LongOperation(const LongOperation&) = delete;
  LongOperation& operator=(const LongOperation&) = delete;

  // A safe point before item done + 1 of total (total 0: no count is shown), named name.
  bool Step(int64_t done, int64_t total, const std::wstring& name) override;
  // A safe point inside the current item: done of its total bytes (shown on a second line when
  // the item is larger than 1 MiB).
  bool StepBytes(int64_t done, int64_t total) override;
  bool Pulse() override { return Tick(); }

  bool Cancelled() const override { return cancelled_; }

  // Closes the window and enables the main window again, and starts the half second anew: for a
  // dialog the command shows on the way (a Save As), and at the end.
  void Hide() override;

 private:
  bool Tick();
  void Show();
  std::wstring LabelText() const;

  std::wstring verb_;
  ULONGLONG showAt_ = 0;    // when the window appears
  ULONGLONG nextTick_ = 0;  // the next safe point that looks at the queue
  std::unique_ptr<ProgressWindow> window_;
  DisabledMainWindow mainWindow_;
  bool cancelled_ = false;
  int64_t done_ = 0, total_ = 0, bytesDone_ = 0, bytesTotal_ = 0;
  std::wstring name_;
};

// While one lives, no LongOperation shows a window (a "quiet" or Silent command-line run, which
// shows nothing at all); Cancel is then never pressed.
class NoProgressWindows {
 public:
  explicit NoProgressWindows(bool active);
  ~NoProgressWindows();
  NoProgressWindows(const NoProgressWindows&) = delete;
  NoProgressWindows& operator=(const NoProgressWindows&) = delete;

 private:
  bool active_;
};

// The session is ending (logoff or shutdown): every running and later LongOperation stops at its
// next safe point as if Cancel had been pressed, until SessionEndCancelled says the session goes
// on.
void StopLongCommandsForSessionEnd();
void SessionEndCancelled();

// How long a command runs before its window appears (500 milliseconds) and how often the window
// is then brought up to date (100 milliseconds). Tests set 0 and 0, so that a short command shows
// its window at its first safe point and every safe point is shown.
void SetProgressWindowTiming(DWORD delay, DWORD interval);
