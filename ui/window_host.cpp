// The main window as the commands' host: each operation of the interface is the list's, the
// message boxes', the progress window's or a common dialog's own.
#include "ui/window_host.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <vector>

#include "commands/disk_command_files.h"
#include "state/settings.h"
#include "ui/caption.h"
#include "ui/file_list.h"
#include "ui/input_box.h"
#include "ui/long_operation.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/progress_window.h"

static_assert(box::kOk == MB_OK && box::kOkCancel == MB_OKCANCEL &&
              box::kIconQuestion == MB_ICONQUESTION &&
              box::kIconExclamation == MB_ICONEXCLAMATION &&
              box::kIconInformation == MB_ICONINFORMATION && box::kDefaultSecond == MB_DEFBUTTON2 &&
              box::kTaskModal == MB_TASKMODAL && box::kAnswerOk == IDOK &&
              box::kAnswerCancel == IDCANCEL);

namespace {

class WindowHost final : public CommandHost {
 public:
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

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                     unsigned flags) override {
    return ::ShowMessageBox(text, caption, flags);
  }
  void Beep() override { MessageBeep(0); }
  std::wstring AskForText(const std::wstring& title, const std::wstring& defaultText) override {
    return ShowInputBoxOverMainWindow(title, defaultText);
  }
  void ShowCounters(int current, int total) override { DialogSetCaption(current, total); }
  void WithWaitCursor(const std::function<void()>& work) override {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    work();
    SetCursor(nullptr);
  }
  std::unique_ptr<CommandProgress> StartProgress(const std::wstring& verb) override {
    return std::make_unique<LongOperation>(verb);
  }
  std::shared_ptr<void> WithoutProgressWindows(bool active) override {
    return std::make_shared<NoProgressWindows>(active);
  }
  std::unique_ptr<PercentProgress> ShowPercentProgress() override {
    return std::make_unique<ProgressWindow>(MainWindow);
  }
  bool SaveSettings(MaxFileIdRule rule, const std::function<void()>& underTurn) override {
    return ::SaveSettings(MainWindow, rule, underTurn);
  }
  void CloseWindow() override {
    if (MainWindow != nullptr && IsWindow(MainWindow)) DestroyWindow(MainWindow);
  }
};

constexpr size_t kLongestPath = 32768;  // UTF-16 units of the longest path Win32 knows

class WindowDialogs final : public CommandDialogs {
 public:
  std::vector<std::wstring> ChooseFilesToStore(const std::wstring& initialFolder) override {
    // Room for the longest name Windows can hand over: a longer name than a record can hold is
    // then refused by the store with its reason, instead of failing the dialog without a word.
    std::vector<wchar_t> chosen(kLongestPath, L'\0');
    static const wchar_t kFilter[] = L"Any File (*.*)\0*.*\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = MainWindow;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = DWORD(chosen.size());
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&dialog)) return {};
    // One file: its full name. Several: the folder, then each name, each ended by a NUL, and an
    // empty text after the last.
    const std::wstring first(chosen.data());
    std::vector<std::wstring> names;
    for (const wchar_t* name = chosen.data() + first.size() + 1; *name; name += wcslen(name) + 1) {
      names.push_back(first + (first.back() == L'\\' ? L"" : L"\\") + name);
    }
    if (names.empty()) names.push_back(first);
    return names;
  }

  SaveAsAnswer ChooseSaveAsName(const std::wstring& initialName,
                                const std::wstring& initialFolder) override {
    std::array<wchar_t, MAX_PATH> file{};
    initialName.copy(file.data(), std::min(initialName.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = MainWindow;
    dialog.lpstrFilter = L"Any File (*.*)\0*.*\0";
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    dialog.lpstrTitle = L"Save As";
    dialog.lpstrDefExt = nullptr;
    dialog.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    SaveAsAnswer answer;
    if (GetSaveFileNameW(&dialog)) {
      answer.kind = SaveAsAnswer::Chosen;
      answer.path = file.data();
      return answer;
    }
    // FALSE is the user's Cancel only when the dialog reports no error of its own (a name longer
    // than the buffer, a dialog that could not be created): nothing was chosen then, either.
    answer.error = CommDlgExtendedError();
    answer.kind = answer.error == 0 ? SaveAsAnswer::Cancelled : SaveAsAnswer::Failed;
    return answer;
  }

  void OpenWithShell(const std::wstring& target, const std::wstring& parameters,
                     ShellShow show) override {
    ShellExecuteW(MainWindow, L"Open", target.c_str(), parameters.c_str(), L"",
                  show == ShellShow::Restore ? SW_RESTORE : SW_SHOWNORMAL);
  }
};

}  // namespace

CommandEnv& MainWindowCommands() {
  static WindowHost host;
  static WindowDialogs dialogs;
  static DiskCommandFiles files(Settings);
  static CommandEnv env{host, dialogs, files, Settings};
  return env;
}
