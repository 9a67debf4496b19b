// What a command needs from the window that runs it: the list's rows, the user's answers, the
// caption's counters and a progress window with its Cancel. The commands own this interface and
// the main window implements it (ui/window_host.cpp), so that no command knows the window's code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/file_header.h"

// Message box flag sets used throughout the program.
constexpr UINT kRefusalFlags = MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL;     // 0x2030
constexpr UINT kConfirmFlags = MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL;  // 0x2021
constexpr UINT kReportFlags = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL;      // 0x2040

// Column numbers (1-based) of the list, as the row and cell operations take them.
enum ListColumn : int {
  kColumnFileName = 1,
  kColumnExt = 2,
  kColumnFileDate = 3,
  kColumnBytes = 4,
  kColumnStorageDate = 5,
  kColumnDescription = 6,
  kColumnOriginalPath = 7,
  kColumnFileID = 8,
};

// A long command's progress and Cancel. The command calls Step at its safe points (between
// files, records or rows) and StepBytes inside a large item; both return true once the user
// pressed Cancel, and the command then stops at that safe point.
class CommandProgress {
 public:
  virtual ~CommandProgress() = default;
  // A safe point before item done + 1 of total (total 0: no count is shown), named name.
  virtual bool Step(int64_t done, int64_t total, const std::wstring& name) = 0;
  // A safe point inside the current item: done of its total bytes.
  virtual bool StepBytes(int64_t done, int64_t total) = 0;
  // A safe point in work that shows nothing new (a command's closing steps): the window stays
  // drawn and answering.
  virtual bool Pulse() = 0;
  virtual bool Cancelled() const = 0;
  // Puts the progress out of the way for a dialog the command shows on the way (a Save As).
  virtual void Hide() = 0;
};

// A window with a 0-100 bar and no Cancel (the update's download), shown while it lives.
class PercentProgress {
 public:
  virtual ~PercentProgress() = default;
  virtual void SetPercent(int percent) = 0;
  virtual void Close() = 0;  // later calls do nothing
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  // The window that owns the commands' dialogs and shell openings, and whose place the settings
  // file records.
  virtual HWND Window() = 0;

  // The list's rows, 1-based in the order shown.
  virtual int RowCount() = 0;
  virtual int SelectedRow() = 0;  // 0 when no row is selected
  virtual bool IsRowChecked(int row) = 0;
  virtual int32_t RowFileId(int row) = 0;
  virtual std::wstring CellText(int row, int column) = 0;
  virtual void SetCellText(int row, int column, const std::wstring& text) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void ClearRows() = 0;
  virtual void AddRow(const FileHeader& header) = 0;  // as the last row
  // Runs work with the list's redrawing off, then redraws it once. Not to be nested.
  virtual void WithoutRedraw(const std::function<void()>& work) = 0;
  // Loads the list from the database file again; a failure is said once in a message box.
  virtual void ReloadList() = 0;

  // A message box over the window; returns IDOK, IDCANCEL, ...
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) = 0;
  // The Input Box under title, holding defaultText: the typed text, or the empty text for Cancel.
  virtual std::wstring AskForText(const std::wstring& title, const std::wstring& defaultText) = 0;
  // The caption's counters of a running command (0, 0: none).
  virtual void ShowCounters(int current, int total) = 0;
  // The progress of a long command named by verb ("Storing", "Restoring", ...).
  virtual std::unique_ptr<CommandProgress> StartProgress(const std::wstring& verb) = 0;
  // While the returned object lives and active is true, no progress window is shown (a run that
  // shows nothing at all).
  virtual std::shared_ptr<void> WithoutProgressWindows(bool active) = 0;
  // The download's window: "Downloading ... please wait !" over the bar.
  virtual std::unique_ptr<PercentProgress> ShowPercentProgress() = 0;
};

// The host of every command: the main window's (ui/window_host.cpp).
CommandHost& Host();

// The selected row for a command on it; 0, after MessageBeep(0), when no row is selected.
int SelectedRowOrBeep();

// Asks "Are you sure?" under caption with kConfirmFlags; true only for IDOK.
bool Confirm(const std::wstring& caption);

// Runs fn with the hourglass cursor shown, then SetCursor(NULL).
template <typename Fn>
void WithWaitCursor(Fn&& fn) {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  fn();
  SetCursor(nullptr);
}
