// A stand-in for the main window, its dialogs and the commands' file-system calls, so that a
// command runs in a plain test program (natively under the sanitizers, or under Wine without a
// window). The list is a vector of rows loaded from the database file as the window loads them;
// every message box, Input Box, beep, counter, progress verb, settings save and shell opening is
// recorded; the answers to message boxes, Input Boxes and dialogs, a Cancel in the progress and the
// result of a settings save are scripted per test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "database/file_header.h"
#include "state/settings_record.h"

// A message box as the command showed it.
struct ShownBox {
  std::wstring text;
  std::wstring caption;
  unsigned flags = 0;
};

class FakeHost final : public CommandHost {
 public:
  struct Row {
    FileHeader header;
    bool checked = false;
    std::wstring description;  // the Description cell as shown (SetCellText changes it)
  };

  // The list, as the window shows it: rows, which one is selected (1-based, 0: none).
  std::vector<Row> rows;
  int selected = 0;
  // Which records a reload shows (the window's ViewDeleted).
  const SettingsRecord* settings = nullptr;

  // Scripted answers, taken in order: to message boxes (OK when none is left) and to Input
  // Boxes (the empty text, Cancel, when none is left). An answer may act first (hold the
  // database file while the box is up, say).
  std::deque<int> boxAnswers;
  std::deque<std::wstring> typedAnswers;
  std::function<void()> whileAsked;
  // The progress reports Cancel at its safe point number cancelAt (1 for the first Step,
  // StepBytes or Pulse of the command); 0: never.
  int cancelAt = 0;
  // The progress reports Cancel at the first StepBytes that has done at least this many bytes of
  // its file (a point inside a large file, however many pulses came before); 0: never.
  int64_t cancelAtBytes = 0;
  // What SaveSettings returns.
  bool saveSucceeds = true;

  // What the commands did.
  std::vector<ShownBox> boxes;
  std::vector<std::wstring> askedTitles, askedDefaults;
  int beeps = 0;
  int reloads = 0;
  std::vector<std::pair<int, int>> counters;
  std::vector<std::wstring> progressVerbs;
  std::vector<MaxFileIdRule> saves;
  std::vector<int32_t> savedMaxFileIds;
  int windowsClosed = 0;
  int safePoints = 0;  // of every progress so far

  // Loads rows as the window's ReloadList does, without counting a reload.
  IoError LoadRows();
  // Checks the rows with these File IDs.
  void Check(const std::vector<int32_t>& ids);
  // The 1-based row showing File ID id; 0 for none.
  int RowOf(int32_t id) const;
  std::vector<int32_t> RowIds() const;

  int RowCount() override { return int(rows.size()); }
  int SelectedRow() override { return selected; }
  bool IsRowChecked(int row) override { return rows.at(size_t(row - 1)).checked; }
  int32_t RowFileId(int row) override { return rows.at(size_t(row - 1)).header.FileID(); }
  std::wstring CellText(int row, int column) override;
  void SetCellText(int row, int column, const std::wstring& text) override;
  void DeleteRow(int row) override;
  void ClearRows() override { rows.clear(); }
  void AddRow(const FileHeader& header) override;
  void WithoutRedraw(const std::function<void()>& work) override { work(); }
  void ReloadList() override;

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                     unsigned flags) override;
  void Beep() override { ++beeps; }
  std::wstring AskForText(const std::wstring& title, const std::wstring& defaultText) override;
  void ShowCounters(int current, int total) override { counters.emplace_back(current, total); }
  void WithWaitCursor(const std::function<void()>& work) override { work(); }
  std::unique_ptr<CommandProgress> StartProgress(const std::wstring& verb) override;
  std::shared_ptr<void> WithoutProgressWindows(bool) override { return nullptr; }
  std::unique_ptr<PercentProgress> ShowPercentProgress() override;
  bool SaveSettings(MaxFileIdRule rule, const std::function<void()>& underTurn) override;
  void CloseWindow() override { ++windowsClosed; }
};

class FakeDialogs final : public CommandDialogs {
 public:
  // Scripted answers, in order; the open dialog is cancelled and Save As answers Cancel when none
  // is left. A Save As answer may act before it is given.
  std::deque<std::vector<std::wstring>> openAnswers;  // none: cancelled
  std::deque<SaveAsAnswer> saveAsAnswers;
  std::function<void()> whileSaveAsOpen;

  // What the dialogs were shown with, and what the shell was asked to open.
  std::vector<std::wstring> openFolders;
  std::vector<std::pair<std::wstring, std::wstring>> saveAsShown;  // initial name, folder
  std::vector<std::wstring> shellOpened;

  std::vector<std::wstring> ChooseFilesToStore(const std::wstring& initialFolder) override;
  SaveAsAnswer ChooseSaveAsName(const std::wstring& initialName,
                                const std::wstring& initialFolder) override;
  void OpenWithShell(const std::wstring& target, const std::wstring& parameters,
                     ShellShow show) override;
};

// Removals on the real disk of the test's folder, each one recorded; names in keep are never
// removed (a file held by another program, one that is hidden or system), and names in hidden
// are left out of a listing (the test's own hidden and system files).
class FakeFiles final : public CommandFiles {
 public:
  std::set<std::wstring> keep, hidden;
  std::vector<std::wstring> removed, removedPermanently, recycled;

  void Remove(const std::wstring& path) override;
  void RemovePermanently(const std::wstring& path) override;
  void RecycleAll(const std::vector<std::wstring>& paths) override;
  bool Exists(const std::wstring& path) override;
  std::optional<std::vector<std::wstring>> ListFiles(const std::wstring& folder,
                                                     const std::wstring& suffix) override;
  // "<data folder>copy_<File ID>.bak", a stand-in for the real rule (commands/backup.h).
  std::wstring BackupCopyName(const FileHeader& header) override;

 private:
  bool RemoveFromDisk(const std::wstring& path);
};

// The three fakes and the settings, as one CommandEnv.
struct FakeEnvironment {
  FakeEnvironment() { host.settings = &settings; }
  FakeHost host;
  FakeDialogs dialogs;
  FakeFiles files;
  SettingsRecord settings;
  CommandEnv env{host, dialogs, files, settings};
};
