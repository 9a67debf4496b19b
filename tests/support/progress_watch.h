// Watches the progress window of long commands in a GUI test: every label the program writes into
// it, and a real click on its Cancel button once the label holds a chosen text (handled when the
// command next dispatches messages), never after a time. While a watch lives, the progress window
// shows from a command's first safe point and is brought up to date at every one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ProgressWatch {
 public:
  // cancelAt empty: only watch.
  explicit ProgressWatch(std::wstring cancelAt = std::wstring());
  ~ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  const std::vector<std::wstring>& Labels() const { return labels_; }
  bool Clicked() const { return clicked_; }

 private:
  static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam);

  std::wstring cancelAt_;
  std::vector<std::wstring> labels_;
  bool clicked_ = false;
  HHOOK hook_ = nullptr;
};
