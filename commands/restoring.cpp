#include "commands/restoring.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/disk_files.h"
#include "commands/own_files.h"
#include "database/record_engine.h"
#include "database/record_index.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "ui/file_list.h"
#include "ui/long_operation.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

// The refusal to view an executable asks with a question mark, unlike the other refusals.
constexpr UINT kViewRefusalFlags = MB_OK | MB_ICONQUESTION | MB_TASKMODAL;  // 0x2020

// How many view file names are tried when earlier ones are still held open by a viewer.
constexpr int kViewNameAttempts = 100;

// More lines than this would make the failure report taller than the screen.
constexpr size_t kReportedFailuresMax = 20;

// The one table of file types whose "Open" runs code or changes the system instead of showing
// content: Windows' own high-risk types (every type of the system's dangerous-type list but
// ".bas"), the scripts of common interpreters, documents that can hold macros, pages and images
// that run script, shell and theme files, disk images that open as drives, packages that install,
// and certificates and stores that open an import wizard. Viewing refuses every one of them, and
// besides them whatever the system's own AssocIsDangerous calls dangerous (on Windows ".bas"
// among them; Wine's knows no type). The text types of the search option (".txt", ".inc",
// ".bas") only show their text; ".bat" is refused by FileType_EXE and by this table. Legacy
// Office documents (".doc", ".xls", ".ppt") are the users' own documents, and Office asks before
// it runs their macros: they are viewed.
// clang-format off
constexpr const wchar_t* kExecutableTypes[] = {
    // programs, libraries of code and the system's script hosts
    L".exe", L".com", L".scr", L".pif", L".cpl", L".msc", L".gadget", L".bat", L".cmd", L".vb",
    L".vbe", L".vbs", L".js", L".jse", L".mjs", L".cjs", L".ws", L".wsc", L".wsf", L".wsh", L".sct",
    L".hta", L".jar", L".jnlp", L".ps1", L".ps1xml", L".ps2", L".ps2xml", L".psc1", L".psc2",
    L".psd1", L".psm1", L".msh", L".msh1", L".msh2", L".mshxml", L".msh1xml", L".msh2xml",
    L".cdxml",
    // scripts of common interpreters
    L".py", L".pyw", L".pyc", L".pyo", L".pyz", L".pyzw", L".pl", L".plx", L".pm", L".rb", L".rbw",
    L".php", L".lua", L".tcl", L".ahk", L".au3", L".sh", L".bash", L".csh", L".ksh",
    // shortcuts, links and shell files that start or fetch something
    L".lnk", L".url", L".website", L".scf", L".shb", L".shs", L".xnk", L".rdp", L".wsb",
    L".library-ms", L".search-ms", L".searchconnector-ms", L".settingcontent-ms", L".appref-ms",
    L".theme", L".themepack", L".deskthemepack", L".msstyles", L".asx", L".udl",
    // help, registry and setup files
    L".chm", L".hlp", L".hpj", L".cnt", L".reg", L".inf", L".ins", L".isp", L".its", L".cer",
    L".crt", L".der", L".tmp", L".diagcab", L".mcf", L".iqy", L".slk", L".ica", L".wcx",
    // certificates and certificate stores, which open an import wizard
    L".pfx", L".p12", L".p7b", L".sst",
    // installers and packages
    L".msi", L".msp", L".mst", L".msu", L".msix", L".msixbundle", L".appx", L".appxbundle",
    L".appinstaller", L".application", L".xbap", L".vsto", L".cab", L".osd", L".printerexport",
    L".webpnp", L".vsix", L".xaml",
    // disk images, which open as a drive
    L".iso", L".img", L".vhd", L".vhdx",
    // documents and databases that can run macros or code
    L".docm", L".dotm", L".xlsm", L".xltm", L".xlsb", L".xlam", L".xla", L".xll", L".pptm",
    L".potm", L".ppsm", L".ppam", L".sldm", L".ppa", L".xlm", L".one", L".vsdm", L".vssm",
    L".vstm", L".ade", L".adp", L".app", L".accda", L".accdb",
    L".accde", L".accdr", L".accdt", L".mad", L".maf", L".mag", L".mam", L".maq", L".mar", L".mas",
    L".mat", L".mau", L".mav", L".maw", L".mda", L".mdb", L".mde", L".mdt", L".mdw", L".mdz",
    L".fxp", L".prg", L".ops", L".pcd", L".plg", L".prf", L".pst", L".vsmacros", L".vsw", L".grp",
    L".asp", L".vbp",
    // pages and images that run script where they are shown
    L".htm", L".html", L".shtml", L".xht", L".xhtml", L".mht", L".mhtml", L".svg", L".svgz",
    L".htc",
};
// clang-format on

// ---- failures of the running command --------------------------------------------------------

// What the running command could not do: files not written ("path (reason)"), and files written
// whose records could not then be marked deleted, with the first reason.
struct RestoreFailures {
  std::vector<std::wstring> notRestored;
  std::vector<std::wstring> notMarked;
  IoError markError = IoError::None;
};

RestoreFailures& Failures() {
  static RestoreFailures failures;
  return failures;
}

// "Restored 1,234 of 10,000 files; cancelled." when the running command was cancelled.
std::wstring CancelNote;

void NoteCancel(int64_t written, int64_t total) {
  CancelNote = L"Restored " + FromAnsi(GroupedNumber(written)) + L" of " +
               FromAnsi(GroupedNumber(total)) + L" files; cancelled.";
}

void NoteFailure(const std::wstring& path, const std::wstring& reason) {
  Failures().notRestored.push_back(path + L" (" + reason + L")");
}

void NoteMarkFailure(std::vector<std::wstring> paths, IoError error) {
  RestoreFailures& failures = Failures();
  failures.notMarked.insert(failures.notMarked.end(), paths.begin(), paths.end());
  if (failures.markError == IoError::None) failures.markError = error;
}

// Shows what the command could not do, once, after the command has finished: each kind of
// failure under its own heading.
void ReportRestoreFailures() {
  const RestoreFailures failures = std::exchange(Failures(), RestoreFailures{});
  std::wstring text = std::exchange(CancelNote, std::wstring());
  const bool onlyTheNote = failures.notRestored.empty() && failures.notMarked.empty();
  if (!failures.notRestored.empty()) {
    if (!text.empty()) text += L"\r\n\r\n";
    text += L"These files could not be restored:\r\n" +
            ReportLines(failures.notRestored, kReportedFailuresMax);
  }
  if (!failures.notMarked.empty()) {
    if (!text.empty()) text += L"\r\n\r\n";
    text += L"These files were restored but could not be marked deleted (" +
            FromAnsi(IoErrorText(failures.markError)) + L"):\r\n" +
            ReportLines(failures.notMarked, kReportedFailuresMax);
  }
  if (!text.empty()) ShowMessageBox(text, L"Restore", onlyTheNote ? kReportFlags : kRefusalFlags);
}

// ---- writing one record -------------------------------------------------------------------------

// Why a write failed, for the report: one of the program's own files says which it is.
std::wstring WriteFailureText(const std::wstring& path, IoError error) {
  if (error == IoError::AccessDenied) {
    const std::wstring ownFile = OwnFileRefusalFor(path);
    if (!ownFile.empty()) return ownFile;
  }
  return FromAnsi(IoErrorText(error));
}

// A write that failed is not a restore: it is noted for the report and the caller must not mark
// the record deleted. A write the user cancelled is no failure of the file: the report tells of
// the cancel as a whole.
bool Restored(const std::wstring& path, IoError error, const LongOperation& progress) {
  if (error != IoError::None && !progress.Cancelled()) {
    NoteFailure(path, WriteFailureText(path, error));
  }
  return error == IoError::None;
}

// The bytes of the file being written shown in the progress window, whose Cancel stops the write
// after any chunk; the writers then leave no part of the file behind (see WriteDiskFile).
CopyProgress BytesShownBy(LongOperation& progress) {
  return [&progress](int64_t done, int64_t total) { return progress.StepBytes(done, total); };
}

// What one restore command keeps while it runs: its progress window, the index of the database
// file - opened when a record is first needed and closed before every dialog, so that no other
// program is kept out of the file while a dialog waits for the user, and walked anew after it -
// and the folders whose stale temporaries it has removed.
class RestoreRun {
 public:
  explicit RestoreRun(LongOperation& progress) : progress_(progress) {}

  LongOperation& Progress() { return progress_; }

  RecordIndex& Index() {
    if (!index_) index_.emplace();
    return *index_;
  }
  void ReleaseDatabase() { index_.reset(); }

  // Before the first write into a folder: the temporaries that earlier writes left there when they
  // were stopped are removed (once per folder and command; the listing costs a scan).
  void SweepFolderOf(const std::wstring& path) {
    const std::wstring folder = LowerCase(FolderPart(FullPathOf(path)));
    if (folder.empty() || !sweptFolders_.insert(folder).second) return;
    RemoveStaleTemporaries(folder);
  }

 private:
  LongOperation& progress_;
  std::optional<RecordIndex> index_;
  std::set<std::wstring> sweptFolders_;
};

// The content of record id written to path (WriteDiskFile: beside it, then under its name), with
// the record's FileDate as its last-write time.
IoError WriteRecordTo(const std::wstring& path, int32_t id, RestoreRun& run,
                      ExistingTarget existing = ExistingTarget::Replace) {
  RecordIndex& index = run.Index();
  if (const IoError found = index.Find(id); found != IoError::None) return found;
  run.SweepFolderOf(path);
  LongOperation& progress = run.Progress();
  return WriteDiskFile(
      path,
      [&index, &progress](DiskFile& target) {
        return WriteContentTo(index.Open(), target, BytesShownBy(progress));
      },
      GiveStoredFileDate, existing);
}

bool RestoreTo(const std::wstring& path, int32_t id, RestoreRun& run) {
  return Restored(path, WriteRecordTo(path, id, run), run.Progress());
}

enum class FreePathOutcome { Written, WriteFailed, NotFree };

// The restore to a plain original path without asking, when its folder is there and no file is
// in the way. The write itself finds that out (a taken name or a missing folder refuses it before
// any content is written, and a file that takes the name meanwhile is left alone), which saves
// looking the name up twice in a folder that may hold thousands; NotFree then means that the
// caller asks.
FreePathOutcome RestoreToFreePath(const std::wstring& path, int32_t id, RestoreRun& run) {
  const IoError error = WriteRecordTo(path, id, run, ExistingTarget::Refuse);
  if (error != IoError::None && !run.Progress().Cancelled() &&
      (FileExists(path) || !FolderExists(FolderPart(path)))) {
    return FreePathOutcome::NotFree;
  }
  return Restored(path, error, run.Progress()) ? FreePathOutcome::Written
                                               : FreePathOutcome::WriteFailed;
}

// The name the Save As dialog starts with. A stored path that is not plain is not offered as it
// stands (the dialog would resolve it, or refuse it): only its last component, without a stream
// part and without the trailing dots and blanks that Windows drops.
std::wstring InitialSaveAsName(const std::wstring& path) {
  if (IsPlainPath(path)) return path;
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.find(L':'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  return name;
}

enum class DialogOutcome { Written, WriteFailed, Cancelled, DialogFailed, Stop };

// The Save As dialog for one record, in place of the progress window and with the database file
// released. A chosen name replaces path and receives the content; the progress window's half
// second starts anew with that write.
DialogOutcome RestoreDialog(std::wstring& path, int32_t id, RestoreRun& run) {
  run.Progress().Hide();
  run.ReleaseDatabase();
  std::array<wchar_t, MAX_PATH> file{};
  const std::wstring initialName = InitialSaveAsName(path);
  initialName.copy(file.data(), std::min(initialName.size(), file.size() - 1));
  const std::wstring initialFolder =
      IsPlainPath(path) && FileExists(path) ? path : ExecutableFolder();

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow;
  dialog.lpstrFilter = L"Any File (*.*)\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = DWORD(file.size());
  dialog.lpstrInitialDir = initialFolder.c_str();
  dialog.lpstrTitle = L"Save As";
  dialog.lpstrDefExt = nullptr;
  dialog.Flags =
      OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    // FALSE is the user's Cancel only when the dialog reports no error of its own (a name longer
    // than the buffer, a dialog that could not be created): nothing was chosen then, either.
    const DWORD code = CommDlgExtendedError();
    if (code == 0) return DialogOutcome::Cancelled;
    NoteFailure(path, DialogFailureText(L"Save As", code));
    return DialogOutcome::DialogFailed;
  }

  const std::wstring chosen(file.data());
  if (IsStopName(chosen)) return DialogOutcome::Stop;
  path = chosen;
  run.Progress().Hide();
  // The database file is walked anew: another program may have changed it while the dialog was
  // open.
  return RestoreTo(path, id, run) ? DialogOutcome::Written : DialogOutcome::WriteFailed;
}

// A record that DeleteOnRestore marks deleted once the run is over.
struct RestoredRecord {
  std::wstring path;  // where the content went (the Save As name when one was chosen)
  int32_t id;
  std::wstring storageDate;
};

// One walk of the database marks every restored record; the backup copies go only when the
// records were marked, so a record that stays active keeps its copy.
void MarkRestoredDeleted(const std::vector<RestoredRecord>& restored) {
  if (restored.empty()) return;
  std::vector<int32_t> ids;
  ids.reserve(restored.size());
  for (const RestoredRecord& record : restored) ids.push_back(record.id);
  if (const IoError error = MarkRecords(ids, 0); error != IoError::None) {
    std::vector<std::wstring> paths;
    for (const RestoredRecord& record : restored) paths.push_back(record.path);
    NoteMarkFailure(std::move(paths), error);
    return;
  }
  for (const RestoredRecord& record : restored) {
    DeleteBackupFile(record.path, record.id, record.storageDate);
  }
}

// ---- viewing --------------------------------------------------------------------------------

// Windows drops trailing blanks and dots from a file name, so "x.exe " is created as "x.exe".
std::wstring WithoutTrailingBlanksAndDots(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

// A view file name can be used when nothing holds the file open (a viewer showing an earlier file)
// and it is not read-only.
bool ViewNameFree(const std::wstring& name) {
  if (!FileExists(name)) return true;
  ScopedHandle probe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return probe.IsValid();
}

// Windows' mark of origin, the "Zone.Identifier" stream: a view file marked as coming from the
// internet zone makes whatever opens it apply the system's own protections (SmartScreen,
// Protected View, macro blocking), whatever the origin of the stored file was.
constexpr char kInternetZoneMark[] = "[ZoneTransfer]\r\nZoneId=3\r\n";

bool VolumeHasNamedStreams(const std::wstring& path) {
  std::array<wchar_t, MAX_PATH> root{};
  DWORD flags = 0;
  return GetVolumePathNameW(path.c_str(), root.data(), DWORD(root.size())) &&
         GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_NAMED_STREAMS) != 0;
}

// Gives the view file its mark of origin. A volume without named streams (FAT, the file systems
// under Wine) cannot hold one: there, and only there, the file goes without it. Writing the
// stream name on such a volume would create a stray file of that name instead.
bool MarkAsFromInternet(const std::wstring& path) {
  if (!VolumeHasNamedStreams(path)) return true;
  ScopedHandle stream(CreateFileW((path + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  const DWORD size = DWORD(sizeof kInternetZoneMark - 1);
  return stream.IsValid() && WriteFile(stream.Get(), kInternetZoneMark, size, &written, nullptr) &&
         written == size;
}

std::wstring WindowsFolder() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetWindowsDirectoryW(folder.data(), UINT(folder.size()));
  if (length == 0 || length >= folder.size()) return std::wstring();
  std::wstring text(folder.data(), length);
  if (text.back() != L'\\') text += L'\\';
  return text;
}

}  // namespace

// ---- text rules ---------------------------------------------------------------------------------

std::wstring FolderPart(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\:");
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

std::wstring ExtensionOfName(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos) return std::wstring();
  const size_t separator = name.find_last_of(L"\\:");
  if (separator != std::wstring::npos && separator > dot) return std::wstring();
  return name.substr(dot);
}

bool FileTypeExeRefuses(const std::wstring& extension, const std::wstring& fileTypeExe) {
  return !fileTypeExe.empty() && fileTypeExe.find(extension) != std::wstring::npos;
}

bool IsExecutableType(const std::wstring& extension) {
  const std::wstring type = LowerCase(WithoutTrailingBlanksAndDots(extension));
  if (type.empty()) return false;
  return std::any_of(std::begin(kExecutableTypes), std::end(kExecutableTypes),
                     [&](const wchar_t* entry) { return type == entry; });
}

bool SystemCallsDangerous(const std::wstring& extension) {
  const std::wstring type = LowerCase(WithoutTrailingBlanksAndDots(extension));
  return !type.empty() && AssocIsDangerous(type.c_str());
}

bool ViewAllowed(const std::wstring& fileName, const std::wstring& originalPath,
                 const std::wstring& fileTypeExe) {
  // Windows drops trailing dots and blanks from a name: "tool.py. " is created as "tool.py".
  const std::wstring extension = LowerCase(ExtensionOfName(WithoutTrailingBlanksAndDots(fileName)));
  // The view file is named from the original path, so its extension is what the shell acts on;
  // one that holds a separator would put the view file outside the data folder's own names.
  const std::wstring viewExtension = ExtensionOfName(WithoutTrailingBlanksAndDots(originalPath));
  if (viewExtension.find_first_of(L"\\/:") != std::wstring::npos) return false;
  return !FileTypeExeRefuses(extension, fileTypeExe) && !IsExecutableType(extension) &&
         !SystemCallsDangerous(extension) && !IsExecutableType(viewExtension) &&
         !SystemCallsDangerous(viewExtension);
}

bool IsStopName(const std::wstring& chosen) {
  const size_t separator = chosen.find_last_of(L"\\:");
  const std::wstring filePart =
      separator == std::wstring::npos ? chosen : chosen.substr(separator + 1);
  return LowerCase(filePart) == L"stop";
}

// ---- operations -------------------------------------------------------------------------------

bool RestoreChecked() {
  bool anyChecked = false;
  std::vector<RestoredRecord> restored;
  // One walk of the database while no dialog is shown. The rows are still decided one by one in
  // order: a Save As for one row may create the original path of a later one.
  const int rows = RowCount();
  LongOperation progress(L"Restoring");
  RestoreRun run(progress);
  int64_t checkedRows = 0, visited = 0, written = 0;
  for (int row = 1; row <= rows; ++row) checkedRows += IsRowChecked(row) ? 1 : 0;
  for (int row = 1; row <= rows; ++row) {
    if (!IsRowChecked(row)) continue;
    anyChecked = true;
    const int32_t id = RowFileId(row);
    std::wstring path = GetCellText(row, kColumnOriginalPath);
    const std::wstring storageDate = GetCellText(row, kColumnStorageDate);
    if (progress.Step(visited++, checkedRows, ShortNameForProgress(path))) break;

    // A stored path that is not plain is never written without asking, AutoOverWrite or not.
    bool ask = !IsPlainPath(path);
    bool restoredOrCancelled = false;
    if (!ask && Settings.AutoOverWrite == 1) {
      restoredOrCancelled = RestoreTo(path, id, run);
    } else if (!ask) {
      const FreePathOutcome outcome = RestoreToFreePath(path, id, run);
      ask = outcome == FreePathOutcome::NotFree;
      restoredOrCancelled = outcome == FreePathOutcome::Written;
    }
    if (ask) {
      const DialogOutcome outcome = RestoreDialog(path, id, run);
      if (outcome == DialogOutcome::Stop) break;
      // A cancelled dialog still counts: the user saw the file and chose not to write it.
      restoredOrCancelled =
          outcome == DialogOutcome::Written || outcome == DialogOutcome::Cancelled;
      written += outcome == DialogOutcome::Written ? 1 : 0;
    } else {
      written += restoredOrCancelled ? 1 : 0;
    }
    if (restoredOrCancelled && Settings.DeleteOnRestore == 1) {
      restored.push_back({path, id, storageDate});
    }
  }
  run.ReleaseDatabase();  // marking opens the database file again
  progress.Hide();
  if (progress.Cancelled()) NoteCancel(written, checkedRows);
  MarkRestoredDeleted(restored);
  return anyChecked;
}

void RestoreSelected() {
  const int row = GetSelectedRow();
  if (row == 0) {
    MessageBeep(0);
    return;
  }
  const int32_t id = RowFileId(row);
  std::wstring path = GetCellText(row, kColumnOriginalPath);
  // A large file is a long command of its own: its bytes are shown, and Cancel stops it.
  LongOperation progress(L"Restoring");
  RestoreRun run(progress);
  progress.Step(0, 0, ShortNameForProgress(path));
  bool written = false;
  bool ask = !IsPlainPath(path);
  if (!ask) {
    const FreePathOutcome outcome = RestoreToFreePath(path, id, run);
    ask = outcome == FreePathOutcome::NotFree;
    written = outcome == FreePathOutcome::Written;
  }
  if (ask) RestoreDialog(path, id, run);
  run.ReleaseDatabase();
  if (progress.Cancelled()) NoteCancel(0, 1);
  if (written && Settings.DeleteOnRestore == 1) {
    if (const IoError error = MarkRecordDeleted(id); error != IoError::None) {
      NoteMarkFailure({path}, error);
    }
  }
}

void RestoreCheckedFilesCommand() {
  if (Settings.ViewDeleted == 1) {
    ShowMessageBox(L"Cannot restored deleted files!", L"Restore", kRefusalFlags);
    return;
  }
  if (Settings.ConfirmationRequired == 1 && !Confirm(L"Restore Checked Files")) return;
  WithWaitCursor([] {
    if (RestoreChecked()) {
      LoadList();
    } else {
      MessageBeep(0);
    }
  });
  ReportRestoreFailures();
}

void RestoreSelectedFileCommand() {
  if (Settings.ConfirmationRequired == 1 && !Confirm(L"Restore Selected File")) return;
  WithWaitCursor([] {
    RestoreSelected();
    LoadList();
  });
  ReportRestoreFailures();
}

void DisplayDocument(const std::wstring& path, int32_t id) {
  const std::wstring extension = ExtensionOfName(WithoutTrailingBlanksAndDots(path));
  const std::wstring base = DataFolderPath() + L"_tempfile";
  std::wstring name = base + extension;
  for (int attempt = 1; attempt < kViewNameAttempts && !ViewNameFree(name); ++attempt) {
    name = base + std::to_wstring(attempt) + extension;
  }
  RemoveStaleTemporaries(DataFolderPath());
  // Opening a view file that was not written would show an earlier record as if it were this one;
  // one without its mark of origin would be opened without the system's protections. The mark is
  // given before the file takes its name, so the view file never goes without it. The view file
  // keeps the time of writing.
  bool marked = true;
  const IoError error = WriteDiskFile(
      name, [id](DiskFile& target) { return WriteContentToFile(id, target); },
      [&marked](const std::wstring& written) {
        marked = MarkAsFromInternet(written);
        return marked ? IoError::None : IoError::Other;
      });
  std::wstring failure;
  if (!marked) {
    failure = L"its mark of origin could not be written";
  } else if (error != IoError::None) {
    failure = WriteFailureText(name, error);
  }
  if (!failure.empty()) {
    ShowMessageBox(
        L"The file could not be written for viewing:\r\n" + name + L"\r\n(" + failure + L")",
        L"View File", kRefusalFlags);
    return;
  }
  ShellExecuteW(MainWindow, L"Open", name.c_str(), L"", L"", SW_SHOWNORMAL);
}

void ViewSelectedFile() {
  const int row = GetSelectedRow();
  if (row == 0) {
    MessageBeep(0);
    return;
  }
  const std::wstring path = GetCellText(row, kColumnOriginalPath);
  if (!ViewAllowed(GetCellText(row, kColumnFileName), path, Settings.FileType_EXE)) {
    ShowMessageBox(L"Executable file. Cannot view!", L"View File", kViewRefusalFlags);
    return;
  }
  DisplayDocument(path, RowFileId(row));
}

void OpenSelectedFolder() {
  const int row = GetSelectedRow();
  if (row == 0) {
    MessageBeep(0);
    return;
  }
  const std::wstring path = GetCellText(row, kColumnOriginalPath);
  const std::wstring folder = FolderPart(path);
  // The shell would resolve a path that is not plain against the current folder or open a device:
  // only the folder of a plain full path is opened.
  if (!IsPlainPath(path)) {
    ShowMessageBox(
        L"The stored path is not a plain full path; its folder is not opened:\r\n" + path,
        L"Open File Path", kRefusalFlags);
  } else if (FolderExists(folder)) {
    ShellExecuteW(MainWindow, L"Open", folder.c_str(), L"", L"", SW_RESTORE);
  } else {
    ShowMessageBox(L"Path not found!\r\n" + folder, L"Open File Path", kRefusalFlags);
  }
}

void OpenRecycleBin() {
  // The Windows folder's own explorer.exe: a bare "Explorer" would be looked for in the current
  // folder first, where any program of that name would be started instead.
  const std::wstring explorer = WindowsFolder() + L"explorer.exe";
  ShellExecuteW(MainWindow, L"Open", explorer.c_str(),
                L"/root,::{645FF040-5081-101B-9F08-00AA002F954E}", L"", SW_SHOWNORMAL);
}

void OpenDataFolder() {
  ShellExecuteW(MainWindow, L"Open", DataFolderPath().c_str(), L"", L"", SW_RESTORE);
}
