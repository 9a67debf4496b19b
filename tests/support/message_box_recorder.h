// Test support: every message box shown while a recorder lives, read back from the box itself
// once it is laid out: caption, text, and the flags it shows (OK or OK and Cancel, the icon, and
// MB_TASKMODAL when the thread's windows were disabled with no owner). A call-window-procedure
// hook sees each box's WM_INITDIALOG beside the program's own placing hook, which is a CBT hook.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

struct BoxSeen {
  std::wstring caption;
  std::wstring text;
  UINT flags = 0;
  bool operator==(const BoxSeen& other) const {
    return caption == other.caption && text == other.text && flags == other.flags;
  }
};

std::ostream& operator<<(std::ostream& out, const BoxSeen& box);

class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  const std::vector<BoxSeen>& Boxes() const { return boxes_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  void Record(HWND box);

  HHOOK hook_ = nullptr;
  std::vector<BoxSeen> boxes_;
};
