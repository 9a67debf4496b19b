/*
 * Answers a command's calls from data the test set up and keeps what the command did in plain
 * vectors the test can read afterwards. The list calls work on rows, which LoadRows fills through
 * LoadList and which the commands address from 1. Questions take the front of a queue, after a
 * one-time callback has had its chance to change things. Progress objects refer back to the host,
 * so their safe points add up across a test, while the file calls really delete and list files on
 * disk.
 */
#include "tests/commands/support/fake_host.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "database/list_loading.h"
#include "database/record_engine.h"
#include "platform/file.h"
#include "state/ansi_text.h"

namespace {

namespace fs = std::filesystem;

class FakeProgress final : public CommandProgress {
 public:
  // Must not outlive the host it refers to. The cancelled state is its own, so the next progress
  // starts uncancelled though the count of safe points runs on.
  explicit FakeProgress(FakeHost& host) : host_(host) {}
  bool Step(int64_t, int64_t, const std::wstring&) override { return SafePoint(); }
  bool StepBytes(int64_t done, int64_t) override {
    // With cancelAtBytes at 100, a call with done at 64 goes on and one at 128 cancels. Either way
    // the call still counts as a safe point.
    if (host_.cancelAtBytes > 0 && done >= host_.cancelAtBytes) cancelled_ = true;
    return SafePoint();
  }
  bool Pulse() override { return SafePoint(); }
  bool Cancelled() const override { return cancelled_; }
  void Hide() override {}

 private:
  bool SafePoint() {
    // Counting comes before comparing, so cancelAt 3 cancels at the third safe point and 0 never
    // matches. A test that sets cancelAt after earlier progress has to reset safePoints first.
    if (++host_.safePoints == host_.cancelAt) cancelled_ = true;
    return cancelled_;
  }
  FakeHost& host_;
  bool cancelled_ = false;
};

class FakePercent final : public PercentProgress {
 public:
  void SetPercent(int) override {}
  void Close() override {}
};

std::wstring FilePart(const std::wstring& path) {
  // "C:\files\a.txt" and "C:a.txt" both give "a.txt"; a path ending in a separator gives the empty
  // text.
  const size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace

IoError FakeHost::LoadRows() {
  ListSink sink;
  // Rows are emptied only when LoadList calls this, not on entry, so the caller can't take an
  // empty list for granted after an error.
  sink.clearRows = [this] { rows.clear(); };
  sink.addRow = [this](const FileHeader& header) { AddRow(header); };
  return LoadList(sink, settings ? settings->ViewDeleted : 0);
}

void FakeHost::Check(const std::vector<int32_t>& ids) {
  for (Row& row : rows) {
    // Only sets checks: rows checked earlier stay checked, and an ID without a row is ignored.
    if (std::find(ids.begin(), ids.end(), row.header.FileID()) != ids.end()) row.checked = true;
  }
}

int FakeHost::RowOf(int32_t id) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].header.FileID() == id) return int(i + 1);
  }
  return 0;
}

std::vector<int32_t> FakeHost::RowIds() const {
  std::vector<int32_t> ids;
  for (const Row& row : rows) ids.push_back(row.header.FileID());
  return ids;
}

std::wstring FakeHost::CellText(int row, int column) {
  // Row 0 wraps to a huge index, so at() throws instead of reading outside the list.
  const Row& shown = rows.at(size_t(row - 1));
  const FileHeader& header = shown.header;
  switch (column) {
    case kColumnFileName:
      return FilePart(FromAnsi(header.OriginalPath()));
    case kColumnExt:
      return FromAnsi(header.FileExt());
    case kColumnFileDate:
      return FromAnsi(header.FileDate());
    case kColumnBytes:
      return FromAnsi(GroupedNumber(header.FileSize()));
    case kColumnStorageDate:
      return FromAnsi(header.StorageDate());
    case kColumnDescription:
      // Comes from the row, not the header, so text set by SetCellText shows while the header
      // keeps its own description.
      return shown.description;
    case kColumnOriginalPath:
      return FromAnsi(header.OriginalPath());
    case kColumnFileID:
      return std::to_wstring(header.FileID());
  }
  return std::wstring();
}

void FakeHost::SetCellText(int row, int column, const std::wstring& text) {
  if (column == kColumnDescription) rows.at(size_t(row - 1)).description = text;
}

// Needs a row from 1 to rows.size(), as erase checks nothing. Later rows move up by one and
// selected is not adjusted.
void FakeHost::DeleteRow(int row) { rows.erase(rows.begin() + (row - 1)); }

void FakeHost::AddRow(const FileHeader& header) {
  rows.push_back({header, false, FromAnsi(header.Description())});
}

void FakeHost::ReloadList() {
  ++reloads;
  // The window says a failed load itself; the tests look at the rows.
  (void)LoadRows();
}

int FakeHost::ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             unsigned flags) {
  boxes.push_back({text, caption, flags});
  // The callback is taken out before it runs, so it runs once and may itself ask or set another.
  // It runs before the queue is read, so it can still add the answer to this box.
  if (whileAsked) std::exchange(whileAsked, nullptr)();
  if (boxAnswers.empty()) return box::kAnswerOk;
  const int answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

std::wstring FakeHost::AskForText(const std::wstring& title, const std::wstring& defaultText) {
  askedTitles.push_back(title);
  askedDefaults.push_back(defaultText);
  if (whileAsked) std::exchange(whileAsked, nullptr)();
  if (typedAnswers.empty()) return std::wstring();
  std::wstring typed = typedAnswers.front();
  typedAnswers.pop_front();
  return typed;
}

std::unique_ptr<CommandProgress> FakeHost::StartProgress(const std::wstring& verb) {
  progressVerbs.push_back(verb);
  return std::make_unique<FakeProgress>(*this);
}

std::unique_ptr<PercentProgress> FakeHost::ShowPercentProgress() {
  return std::make_unique<FakePercent>();
}

bool FakeHost::SaveSettings(MaxFileIdRule rule, const std::function<void()>& underTurn) {
  saves.push_back(rule);
  // Runs before MaxFileID is noted, so savedMaxFileIds shows the value underTurn left, even when
  // the save is scripted to fail.
  if (underTurn) underTurn();
  savedMaxFileIds.push_back(settings ? settings->MaxFileID : 0);
  return saveSucceeds;
}

std::vector<std::wstring> FakeDialogs::ChooseFilesToStore(const std::wstring& initialFolder) {
  openFolders.push_back(initialFolder);
  if (openAnswers.empty()) return {};
  std::vector<std::wstring> answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

SaveAsAnswer FakeDialogs::ChooseSaveAsName(const std::wstring& initialName,
                                           const std::wstring& initialFolder) {
  saveAsShown.emplace_back(initialName, initialFolder);
  if (whileSaveAsOpen) std::exchange(whileSaveAsOpen, nullptr)();
  if (saveAsAnswers.empty()) return SaveAsAnswer{};
  SaveAsAnswer answer = saveAsAnswers.front();
  saveAsAnswers.pop_front();
  return answer;
}

void FakeDialogs::OpenWithShell(const std::wstring& target, const std::wstring& parameters,
                                ShellShow) {
  shellOpened.push_back(parameters.empty() ? target : target + L" " + parameters);
}

bool FakeFiles::RemoveFromDisk(const std::wstring& path) {
  // Compared by exact spelling, including case. A false result keeps the path out of the callers'
  // records.
  if (keep.count(path) != 0) return false;
  return RemoveDiskFile(ToUtf8(path)) == IoError::None;
}

void FakeFiles::Remove(const std::wstring& path) {
  if (RemoveFromDisk(path)) removed.push_back(path);
}

void FakeFiles::RemovePermanently(const std::wstring& path) {
  if (RemoveFromDisk(path)) removedPermanently.push_back(path);
}

void FakeFiles::RecycleAll(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    if (RemoveFromDisk(path)) recycled.push_back(path);
  }
}

bool FakeFiles::Exists(const std::wstring& path) { return IsExistingFile(ToUtf8(path)); }

std::optional<std::vector<std::wstring>> FakeFiles::ListFiles(const std::wstring& folder,
                                                              const std::wstring& suffix) {
  std::error_code error;
  std::filesystem::directory_iterator entries(ToUtf8(folder), error);
  // A folder that can't be opened gives nullopt; one without matching files gives an empty vector.
  if (error) return std::nullopt;
  std::vector<std::wstring> names;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (!entry.is_regular_file(error)) continue;
    const std::wstring name = FromUtf8(entry.path().filename().string());
    const wchar_t last = folder.empty() ? L'\0' : folder.back();
    const std::wstring path = last == L'\\' || last == L'/'
                                  ? folder + name
                                  : folder + wchar_t(fs::path::preferred_separator) + name;
    if (hidden.count(path) != 0) continue;
    // The length test comes first, so the subtraction can't wrap. For suffix ".bak", "a.BAK" is
    // cut at 1 and matches.
    if (name.size() < suffix.size() ||
        LowerCase(name.substr(name.size() - suffix.size())) != LowerCase(suffix)) {
      continue;
    }
    names.push_back(path);
  }
  // Directory iteration has no fixed order, so sorting gives tests a stable result.
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring FakeFiles::BackupCopyName(const FileHeader& header) {
  return FromUtf8(DataFolder()) + L"copy_" + std::to_wstring(header.FileID()) + L".bak";
}
