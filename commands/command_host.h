// What a command needs from what runs it: the window's list rows, the user's answers, the
// caption's counters, a progress window with its Cancel (CommandHost); the common dialogs and the
// shell's openings (CommandDialogs); the file-system calls it makes (CommandFiles); and the
// settings it reads.
// A command is given all of them in one CommandEnv and reaches for nothing else, so that the
// program passes the main window's (ui/window_host.h) and a test passes fakes. Portable: no
// windows.h, so that the commands that need nothing more build natively too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/file_header.h"
#include "platform/file.h"
#include "state/settings_record.h"

// Message box flags and answers, with the values the system gives them (ui/window_host.cpp checks
// them against windows.h).
namespace box {
constexpr unsigned kOk = 0x0;                // MB_OK
constexpr unsigned kOkCancel = 0x1;          // MB_OKCANCEL
constexpr unsigned kIconQuestion = 0x20;     // MB_ICONQUESTION
constexpr unsigned kIconExclamation = 0x30;  // MB_ICONEXCLAMATION
constexpr unsigned kIconInformation = 0x40;  // MB_ICONINFORMATION
constexpr unsigned kDefaultSecond = 0x100;   // MB_DEFBUTTON2: the second button is the default
constexpr unsigned kTaskModal = 0x2000;      // MB_TASKMODAL
constexpr int kAnswerOk = 1;                 // IDOK
constexpr int kAnswerCancel = 2;             // IDCANCEL
}  // namespace box

// Message box flag sets used throughout the program.
constexpr unsigned kRefusalFlags = box::kOk | box::kIconExclamation | box::kTaskModal;     // 0x2030
constexpr unsigned kConfirmFlags = box::kOkCancel | box::kIconQuestion | box::kTaskModal;  // 0x2021
constexpr unsigned kReportFlags = box::kOk | box::kIconInformation | box::kTaskModal;      // 0x2040
static_assert(kRefusalFlags == 0x2030 && kConfirmFlags == 0x2021 && kReportFlags == 0x2040);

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

  // A task-modal message box over the window, flags as above; returns box::kAnswerOk, ...
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             unsigned flags) = 0;
  // MessageBeep(0): a command that needs a selected or checked row found none.
  virtual void Beep() = 0;
  // The Input Box under title, holding defaultText: the typed text, or the empty text for Cancel.
  virtual std::wstring AskForText(const std::wstring& title, const std::wstring& defaultText) = 0;
  // The caption's counters of a running command (0, 0: none).
  virtual void ShowCounters(int current, int total) = 0;
  // Runs work with the hourglass cursor shown.
  virtual void WithWaitCursor(const std::function<void()>& work) = 0;
  // The progress of a long command named by verb ("Storing", "Restoring", ...).
  virtual std::unique_ptr<CommandProgress> StartProgress(const std::wstring& verb) = 0;
  // While the returned object lives and active is true, no progress window is shown (a run that
  // shows nothing at all).
  virtual std::shared_ptr<void> WithoutProgressWindows(bool active) = 0;
  // The download's window: "Downloading ... please wait !" over the bar.
  virtual std::unique_ptr<PercentProgress> ShowPercentProgress() = 0;

  // SaveSettings (state/settings.h) with the window's place: the settings file gets every key.
  virtual bool SaveSettings(MaxFileIdRule rule = MaxFileIdRule::NeverLower,
                            const std::function<void()>& underTurn = nullptr) = 0;
  // Ends the window, when there is one (a run without a window, an update that installs now).
  virtual void CloseWindow() = 0;
};

// What the user answered in the Save As dialog.
struct SaveAsAnswer {
  enum Kind { Chosen, Cancelled, Failed } kind = Cancelled;
  std::wstring path;        // Chosen: the name picked
  unsigned long error = 0;  // Failed: the dialog's own error code (CommDlgExtendedError)
};

// How the shell shows what it opens.
enum class ShellShow { Normal, Restore };

// The common dialogs the commands show, owned by the window, and the shell's openings.
class CommandDialogs {
 public:
  virtual ~CommandDialogs() = default;
  // The Add command's open-file dialog (existing files of any type, one or several of one folder),
  // starting in initialFolder: the full names chosen, or none when the dialog was cancelled or
  // failed.
  virtual std::vector<std::wstring> ChooseFilesToStore(const std::wstring& initialFolder) = 0;
  // The Save As dialog of a restore or a view file, titled "Save As", holding initialName (cut to
  // 259 characters) and starting in initialFolder (empty: where the system chooses); it asks
  // before a chosen name replaces a file.
  virtual SaveAsAnswer ChooseSaveAsName(const std::wstring& initialName,
                                        const std::wstring& initialFolder) = 0;
  // ShellExecuteW "Open" of target with parameters, owned by the window.
  virtual void OpenWithShell(const std::wstring& target, const std::wstring& parameters,
                             ShellShow show) = 0;
};

// The file-system calls of the commands that the window does not make for them: removals (the
// clean-ups of the data folder, the backup copies of deleted records, the compaction's old copy,
// a stored original), a folder's listing, whether a file exists, the name of a backup copy.
class CommandFiles {
 public:
  virtual ~CommandFiles() = default;
  // The Recycle Bin when the settings' UseRecycleBin is not 0, otherwise RemovePermanently.
  // Failures are ignored.
  virtual void Remove(const std::wstring& path) = 0;
  // A permanent delete of an existing file that is neither hidden nor system.
  virtual void RemovePermanently(const std::wstring& path) = 0;
  // One Recycle Bin request for all of paths (full paths of existing files).
  virtual void RecycleAll(const std::vector<std::wstring>& paths) = 0;
  // FileExists (state/file_existence.h).
  virtual bool Exists(const std::wstring& path) = 0;
  // The files of folder whose names end with suffix (any letter case; empty: every file), hidden
  // and system files and folders left out, listed in full before anything acts on them; nothing
  // when the folder cannot be listed.
  virtual std::optional<std::vector<std::wstring>> ListFiles(const std::wstring& folder,
                                                             const std::wstring& suffix) = 0;
  // BackupFileName (commands/backup.h): the storage-time name of header's backup copy; empty for
  // one that would lie outside the data folder.
  virtual std::wstring BackupCopyName(const FileHeader& header) = 0;
};

// Everything a command is given.
struct CommandEnv {
  CommandHost& host;
  CommandDialogs& dialogs;
  CommandFiles& files;
  SettingsRecord& settings;
};

// The selected row for a command on it; 0, after a beep, when no row is selected.
int SelectedRowOrBeep(CommandHost& host);

// Asks "Are you sure?" under caption with kConfirmFlags; true only for OK.
bool Confirm(CommandHost& host, const std::wstring& caption);
