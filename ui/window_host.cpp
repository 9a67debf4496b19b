// The main window as the commands' host: each operation of the interface is the list's, the
// message boxes' or the progress window's own.
#include "commands/command_host.h"
#include "ui/caption.h"
#include "ui/file_list.h"
#include "ui/input_box.h"
#include "ui/long_operation.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/progress_window.h"

namespace {

class WindowHost final : public CommandHost {
 public:
  HWND Window() override { return MainWindow; }

  int RowCount() override { return ::RowCount(); }
  int SelectedRow() override { return GetSelectedRow(); }
  bool IsRowChecked(int row) override { return ::IsRowChecked(row); }
  int32_t RowFileId(int row) override { return ::RowFileId(row); }
  std::wstring CellText(int row, int column) override { return GetCellText(row, column); }
  void SetCellText(int row, int column, const std::wstring& text) override {
    ::SetCellText(row, column, text);
  }
  void DeleteRow(int row) override { ::DeleteRow(row); }
  void ClearRows() override { ClearList(); }
  void AddRow(const FileHeader& header) override { AddFileToListView(header); }
  void WithoutRedraw(const std::function<void()>& work) override { ::WithoutRedraw(work); }
  void ReloadList() override { LoadList(); }

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) override {
    return ::ShowMessageBox(text, caption, flags);
  }
  std::wstring AskForText(const std::wstring& title, const std::wstring& defaultText) override {
    return ShowInputBoxOverMainWindow(title, defaultText);
  }
  void ShowCounters(int current, int total) override { DialogSetCaption(current, total); }
  std::unique_ptr<CommandProgress> StartProgress(const std::wstring& verb) override {
    return std::make_unique<LongOperation>(verb);
  }
  std::shared_ptr<void> WithoutProgressWindows(bool active) override {
    return std::make_shared<NoProgressWindows>(active);
  }
  std::unique_ptr<PercentProgress> ShowPercentProgress() override {
    return std::make_unique<ProgressWindow>(MainWindow);
  }
};

}  // namespace

CommandHost& Host() {
  static WindowHost host;
  return host;
}
