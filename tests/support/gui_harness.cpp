/*
 * Runs the real main window inside the test process and drives it with messages and synthetic
 * input. Each test gets a temporary program folder and freshly reset global state, then a thread
 * timer that looks for open dialogs and menus and answers them from a queue or a rule. Since the
 * timer is served by whatever message loop is running, answers arrive even while a modal dialog
 * blocks the test's own call. TearDown turns dialogs nobody expected, unused answers and
 * conditions that did not come true into test failures. Everything except the list reader runs on
 * the test's thread, which owns the windows.
 */
#include "tests/support/gui_harness.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "app/startup.h"
#include "commands/command_line_store.h"
#include "commands/file_id_issuer.h"
#include "commands/storing.h"
#include "commands/write_journal.h"
#include "database/file_header.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "tests/support/program_process.h"
#include "ui/cbt_hooks.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/toolbar_menus.h"
#include "update/update_install.h"

namespace {
Answer MakeAnswer(Answer::Kind kind, int id, const std::wstring& text) {
  Answer answer;
  answer.kind = kind;
  answer.id = id;
  answer.text = text;
  return answer;
}
}  // namespace

Answer Answer::Press(int id) { return MakeAnswer(Kind::Press, id, L""); }
Answer Answer::Type(const std::wstring& text, int id) { return MakeAnswer(Kind::Type, id, text); }
Answer Answer::Choose(int command) { return MakeAnswer(Kind::Choose, command, L""); }
Answer Answer::Dismiss() { return MakeAnswer(Kind::Dismiss, IDCANCEL, L""); }
// WhileOpen and When return changed copies, so they can be chained, as in
// Answer::Press(IDOK).WhileOpen(act).When(done), and the original answer can be used again.
Answer Answer::WhileOpen(std::function<void(HWND dialog)> act) const {
  Answer acting = *this;
  acting.whileOpen = std::move(act);
  return acting;
}
Answer Answer::When(std::function<bool()> done) const {
  Answer waiting = *this;
  waiting.until = std::move(done);
  return waiting;
}

// ---- files -------------------------------------------------------------------------------------

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing both reading and writing lets a test look at a file the program still has open for
  // writing. A file that cannot be opened and an empty one both give an empty string.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // Writes at most 1 MiB at a time, so 2.5 MiB takes three calls. The loop does not run for
    // empty bytes, which leaves an empty file and returns true.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD wrote = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) && wrote == chunk;
    done += wrote;
  }
  CloseHandle(file);
  return ok;
}

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HWND OwnWindowOfClass(const wchar_t* className) {
  return FirstTopLevelWindow([className](HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return process == GetCurrentProcessId() && _wcsicmp(name, className) == 0;
  });
}

// Finds an existing folder whose listing fails, for tests of unreadable folders. An empty result
// means that neither candidate exists and refuses to be listed for this user, so the caller has to
// handle that case.
std::wstring UnlistableFolder() {
  for (const wchar_t* candidate : {L"Z:\\proc\\1\\fdinfo", L"C:\\System Volume Information"}) {
    const DWORD attributes = GetFileAttributesW(candidate);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((std::wstring(candidate) + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return candidate;
    FindClose(find);
  }
  return L"";
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports wine_get_version and the Windows one does not, so the presence of the
  // export tells them apart.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// Deletes depth first, because RemoveDirectoryW refuses a folder that still has entries. Failures
// are not reported: what cannot be deleted stays behind.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      // DeleteFileW refuses read-only files, and tests may have set that attribute.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

std::wstring NewTempFolder() {
  static int counter = 0;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring base = temp;
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  for (;;) {
    const std::wstring folder = base + L"\\qbtest_" + std::to_wstring(GetCurrentProcessId()) +
                                L"_" + std::to_wstring(++counter) + L"_" +
                                std::to_wstring(GetTickCount());
    // A successful CreateDirectoryW is what claims the name; checking for existence first would
    // leave a gap for another process. If the name is taken, the loop tries the next counter
    // value, and any other error ends it, since repeating would not help.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return folder;
  }
}

// Everything a previous test may have left in the process-wide state.
void ResetProgramState(const std::wstring& folder) {
  // These globals outlive a single test because all tests of the program share one process. State
  // that a test can change and that lives outside its fixture has to be reset here, or results
  // will depend on the order of the tests.
  Settings = SettingsRecord{};
  RunAddCount = 0;
  InstallOnExit = 0;
  SortDirection = 0;
  HookHandle = nullptr;
  SetCommandLineTail(L"");
  FailWriteNumber(0);
  FailReadNumber(0);
  FailReadsOfRange({}, 0, 0);
  FixLocalClock(nullptr);
  FixFileTimes(nullptr);
  // A database file a test holds is reported held at once; a test of the wait sets its own.
  SetHeldDatabaseWait(0);
  RunBeforeReplace(nullptr);
  EndWriteJournal();
  // SetUp passes the test's folder; TearDown passes an empty one, which clears both paths so that
  // nothing points into the folder about to be removed.
  SetExecutablePathForTesting(folder.empty() ? L"" : folder + L"\\quillbay.exe");
  SetDataFolder(folder.empty() ? std::string() : ToUtf8(folder + L"\\data\\"));
  SetFileIdIssuer(FileIdIssuerFor(MainWindowCommands()));
  ResetVaultAccess();
}

}  // namespace

void ProgramFolderTest::SetUp() {
  temp_ = NewTempFolder();
  folder_ = programFolderName_.empty() ? temp_ : temp_ + L"\\" + programFolderName_;
  // With no programFolderName_, folder_ equals temp_ and already exists; the call then fails
  // without effect.
  CreateDirectoryW(folder_.c_str(), nullptr);
  CreateDirectoryW((folder_ + L"\\data").c_str(), nullptr);
  ResetProgramState(folder_);
}

void ProgramFolderTest::TearDown() {
  ResetProgramState(L"");
  // Removes temp_ rather than folder_, so that a named program folder goes together with its
  // parent.
  RemoveTree(temp_);
}

void ProgramFolderTest::WriteSettingsText(const std::string& text) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), text));
}

void ProgramFolderTest::WriteSetting(const std::wstring& key, const std::wstring& value) {
  WritePrivateProfileStringW(L"All", key.c_str(), value.c_str(), SettingsPath().c_str());
}

std::wstring ProgramFolderTest::ReadSetting(const std::wstring& key) const {
  wchar_t value[1024] = {};
  // The default "<missing>" lets a test tell an absent key from one with an empty value, which
  // comes back as an empty string. Values longer than 1023 characters are cut.
  GetPrivateProfileStringW(L"All", key.c_str(), L"<missing>", value, 1024, SettingsPath().c_str());
  return value;
}

std::string ProgramFolderTest::SettingsText() const { return ReadFileBytes(SettingsPath()); }

std::string ProgramFolderTest::DatabaseBytes() const { return ReadFileBytes(DatabasePath()); }

// Lays the records end to end, a header followed by as many 'x' bytes as its size says. Records of
// 3 and 5 bytes give header, xxx, header, xxxxx. The content has to match the size, since the next
// header starts right behind it.
void ProgramFolderTest::WriteDatabase(const std::vector<RecordSpec>& records) {
  std::string bytes;
  for (const RecordSpec& r : records) {
    FileHeader h;
    h.SetOriginalPath(r.path);
    h.SetFileExt(ExtensionOfPath(r.path));
    h.SetFileSize(r.size);
    h.SetFileDate(r.fileDate);
    h.SetStorageDate(r.storageDate);
    h.SetFileID(r.id);
    h.SetActiveFlag(r.active);
    h.SetDescription(r.description);
    bytes.append(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size());
    bytes.append(static_cast<size_t>(r.size), 'x');
  }
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), bytes));
}

std::wstring ProgramFolderTest::MakeFile(const std::wstring& name, const std::string& bytes) {
  // "C:\a.txt" counts as absolute by its colon and "\\server\share" by its first backslash;
  // "sub\a.txt" is placed under the program folder.
  const bool absolute = name.size() > 1 && (name[1] == L':' || name[0] == L'\\');
  const std::wstring path = absolute ? name : folder_ + L"\\" + name;
  // Create the folders on the way.
  for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos;
       slash = path.find(L'\\', slash + 1)) {
    // The search starts at index 3, behind the drive's root. For C:\t\a\f.txt it finds the slashes
    // at 4 and 6 and creates C:\t and then C:\t\a. For a folder that exists the call just fails.
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  // EXPECT is used because the fatal ASSERT macros can stand only in functions that return void.
  EXPECT_TRUE(WriteFileBytes(path, bytes)) << "could not write the test file";
  return path;
}

// ---- the dialog answerer -----------------------------------------------------------------------

namespace {

constexpr UINT kAnswerIntervalMs = 30;
// How long an answer waits for its condition before it is given anyway and the test fails; a guard
// against a hang only.
constexpr DWORD kConditionLimitMs = 10000;

// An answer waiting for its act to run and its condition to hold.
struct DueAnswer {
  HWND window;
  DialogSeen seen;
  Answer answer;
  // True once whileOpen has been handed out to run, or from the start when there is none; the
  // answer is not considered before that.
  bool acted;
  DWORD seenAt;
};

// What the timer callback and the GuiTest methods share. GuiTest::SetUp replaces it as a whole, so
// a new member needs a default that suits the start of a test.
struct Answerer {
  UINT_PTR timer = 0;
  // Set while AnswerDialogs examines windows, so that a timer message dispatched in the middle
  // does not start a second pass over the same containers.
  bool busy = false;
  bool allowUnexpected = false;
  std::deque<Answer> answers;
  // Consulted only when the queue is empty; returning nullopt marks the dialog as unexpected.
  std::function<std::optional<Answer>(const DialogSeen&)> rule;
  std::vector<DialogSeen> seen;
  std::vector<DueAnswer> due;
  std::set<HWND> handled;  // seen and still on screen
  std::vector<DialogSeen> conditionNeverHeld;
};

// A global because a timer callback receives no pointer to context of the caller's own.
Answerer answerer;

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  // GetWindowTextLengthW may report more than the real length, so the string is cut at the first
  // terminator.
  text.resize(wcslen(text.c_str()));
  return text;
}

std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool SameClass(const std::wstring& name, const wchar_t* wanted) {
  return _wcsicmp(name.c_str(), wanted) == 0;
}

// Captions and ids are filled in step, so the same index means the same item in both lists;
// separators appear as "-" and keep their place.
std::vector<std::wstring> CaptionsOf(HMENU menu, std::vector<int>* ids) {
  std::vector<std::wstring> captions;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID;
    item.dwTypeData = text;
    // Leaves the last element of the buffer for the terminator.
    item.cch = 255;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    captions.push_back((item.fType & MFT_SEPARATOR) ? L"-" : std::wstring(text));
    if (ids) ids->push_back(static_cast<int>(item.wID));
  }
  return captions;
}

DialogSeen Describe(HWND window) {
  DialogSeen d;
  d.className = ClassOf(window);
  d.caption = TextOf(window);
  GetWindowRect(window, &d.rect);
  if (d.IsMenu()) {
    // A popup menu's window has no child controls to read; MN_GETHMENU asks it for the menu handle
    // it displays.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    d.menuItems = CaptionsOf(menu, &d.menuIds);
    return d;
  }
  for (HWND child : Descendants(window)) {
    const std::wstring name = ClassOf(child);
    ControlSeen control{name, GetDlgCtrlID(child), TextOf(child), RECT{},
                        IsWindowVisible(child) != FALSE};
    GetWindowRect(child, &control.rect);
    // Treats the rectangle as two points and converts it from screen coordinates to the dialog's
    // client area, so positions do not depend on where the dialog opened.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&control.rect), 2);
    d.controls.push_back(control);
    // Hidden controls are recorded in controls, but they add nothing to the buttons, texts and
    // edit fields a user could see.
    if (!control.visible) continue;
    if (SameClass(name, L"Button")) {
      d.buttons.push_back({GetDlgCtrlID(child), TextOf(child)});
    } else if (SameClass(name, L"Static")) {
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      const std::wstring text = TextOf(child);
      // For an icon control the window text is not a message to the user, so it is left out of the
      // dialog's text.
      if ((style & SS_TYPEMASK) != SS_ICON && !text.empty()) {
        if (!d.text.empty()) d.text += L"\n";
        d.text += text;
      }
    } else if (SameClass(name, L"Edit")) {
      d.editTexts.push_back(TextOf(child));
    }
  }
  return d;
}

void PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  // Posted rather than sent, so the timer callback returns before the dialog handles the click; a
  // handler that opens another dialog would otherwise keep the callback from finishing.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The dialog's text field: a file dialog's file name box, or else its first visible edit field.
HWND TextFieldOf(HWND dialog) {
  constexpr int kFileNameCombo = 0x47C;  // cmb13
  constexpr int kFileNameEdit = 0x480;   // edt1
  // The combo box is tried first because it encloses the edit field in dialogs that have one;
  // setting its text sets the field's.
  for (int id : {kFileNameCombo, kFileNameEdit}) {
    HWND field = GetDlgItem(dialog, id);
    if (field && IsWindowVisible(field)) return field;
  }
  for (HWND child : Descendants(dialog)) {
    if (IsWindowVisible(child) && SameClass(ClassOf(child), L"Edit")) return child;
  }
  return nullptr;
}

// Cancels where that is possible. A box with just Yes and No has no IDCANCEL button, so its first
// button is pressed instead; a dialog without visible buttons is sent IDCANCEL.
void DismissDialog(HWND dialog, const DialogSeen& d) {
  if (d.IsMenu()) {
    EndMenu();
    return;
  }
  const bool hasCancel = std::any_of(d.buttons.begin(), d.buttons.end(),
                                     [](const ButtonSeen& b) { return b.id == IDCANCEL; });
  if (hasCancel || d.buttons.empty()) {
    PressButton(dialog, IDCANCEL);
  } else {
    PressButton(dialog, d.buttons.front().id);
  }
}

void Apply(HWND window, const DialogSeen& d, const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::Press:
      if (d.IsMenu()) {
        EndMenu();
      } else {
        PressButton(window, answer.id);
      }
      break;
    case Answer::Kind::Type:
      // Without a text field the text is dropped and the button is still pressed, so the dialog
      // does not stay open.
      if (HWND field = TextFieldOf(window)) SetWindowTextW(field, answer.text.c_str());
      PressButton(window, answer.id);
      break;
    case Answer::Kind::Choose:
      // TrackPopupMenu without TPM_RETURNCMD sends the chosen item to its owner once the menu
      // has closed; the posted command arrives in the same order.
      EndMenu();
      PostMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(answer.id, 0), 0);
      break;
    case Answer::Kind::Dismiss:
      DismissDialog(window, d);
      break;
  }
}

std::vector<HWND> OpenDialogs() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        const std::wstring name = ClassOf(window);
        // #32770 is the system's window class for dialogs, message boxes included, and #32768 the
        // one for popup menus. Dialogs that use a class of their own are not found here.
        if (window != MainWindow && IsWindowVisible(window) &&
            (name == L"#32770" || name == L"#32768")) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// One pass of the timer: forget windows that have gone, record new ones with the answer chosen for
// them, sort the waiting answers into acts to run and answers to give, then carry those out.
// Deciding is kept apart from carrying out because acts and answers may run message loops that
// enter this function again.
void CALLBACK AnswerDialogs(HWND, UINT, UINT_PTR, DWORD) {
  if (answerer.busy) return;
  answerer.busy = true;
  for (auto it = answerer.handled.begin(); it != answerer.handled.end();) {
    // Window handles are reused, and a closed window's handle left in the set would cause a later
    // dialog with the same handle to be ignored.
    it = (IsWindow(*it) && IsWindowVisible(*it)) ? std::next(it) : answerer.handled.erase(it);
  }
  for (HWND window : OpenDialogs()) {
    if (answerer.handled.count(window)) continue;
    answerer.handled.insert(window);
    DialogSeen d = Describe(window);
    Answer answer = Answer::Dismiss();
    // A queued answer goes to the next new window whatever it is, so the queue must follow the
    // order in which dialogs appear. With an empty queue the rule decides, and without a ruling
    // the dialog is dismissed.
    if (answerer.answers.empty()) {
      const std::optional<Answer> ruled = answerer.rule ? answerer.rule(d) : std::nullopt;
      d.expected = ruled.has_value();
      if (ruled) answer = *ruled;
    } else {
      answer = answerer.answers.front();
      answerer.answers.pop_front();
    }
    answerer.seen.push_back(d);
    // Without whileOpen, acted starts true and the answer can be given in this same pass. With it,
    // the act runs now and the answer follows in a later pass.
    answerer.due.push_back({window, d, answer, !answer.whileOpen, GetTickCount()});
  }
  std::vector<DueAnswer> toAct, ready;
  for (auto it = answerer.due.begin(); it != answerer.due.end();) {
    if (!it->acted) {
      it->acted = true;
      toAct.push_back(*it);
      ++it;
    } else if (it->answer.until && !it->answer.until()) {
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
      // gives 32 ms.
      if (GetTickCount() - it->seenAt < kConditionLimitMs) {
        ++it;
        continue;
      }
      // The answer is given all the same, so that a modal dialog cannot hang the test; TearDown
      // reports the entry.
      answerer.conditionNeverHeld.push_back(it->seen);
      ready.push_back(*it);
      it = answerer.due.erase(it);
    } else {
      ready.push_back(*it);
      it = answerer.due.erase(it);
    }
  }
  // Acts run outside the busy mark, so that a dialog or menu they bring up is answered too.
  answerer.busy = false;
  // Works on copies, since an act may let the timer run again and change answerer.due. The window
  // is checked just before use because an earlier act may have closed it.
  for (const DueAnswer& a : toAct) {
    if (IsWindow(a.window)) a.answer.whileOpen(a.window);
  }
  for (const DueAnswer& r : ready) {
    if (IsWindow(r.window)) Apply(r.window, r.seen, r.answer);
  }
}

// The key sent after every key input: it is taken out of the message (WM_NULL) before any window
// sees it, and counted, so that a test knows when the keys before it have been handled.
constexpr WORD kInputMarkerKey = VK_F24;
HHOOK inputHook = nullptr;
// Both counts start at 0 in SetUp; once markersTaken has caught up with markersSent, the keys sent
// ahead of the markers have been taken from the queue.
int markersSent = 0;
int markersTaken = 0;

LRESULT CALLBACK WatchForInputMarker(int code, WPARAM removal, LPARAM message) {
  auto* msg = reinterpret_cast<MSG*>(message);
  if (code == HC_ACTION && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
      msg->wParam == kInputMarkerKey) {
    // The hook also sees messages that are merely peeked at, and a marker consists of a key press
    // and a release. Counting the release on removal alone makes it one count per marker.
    if (removal == PM_REMOVE && msg->message == WM_KEYUP) ++markersTaken;
    msg->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

std::wstring Summary(const DialogSeen& d) {
  std::wstring text = d.className + L" \"" + d.caption + L"\": " + d.text;
  for (const std::wstring& item : d.menuItems) text += L" [" + item + L"]";
  return text;
}

}  // namespace

// ---- a desktop of its own ----------------------------------------------------------------------

namespace {

// Key input goes to the foreground window of the sending thread's desktop. A test program that
// sends keys runs with QB_OWN_DESKTOP set and gets a desktop of its own, so that another test
// program opening its window meanwhile (which takes the foreground of its desktop) can neither
// take its keys nor be given them.
class OwnDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    // With a size of 0 the call returns the length needed, including the terminator, so a variable
    // that is set to something gives more than 0 and an unset one gives 0.
    if (GetEnvironmentVariableW(L"QB_OWN_DESKTOP", nullptr, 0) == 0) return;
    const std::wstring name = L"quillbay-test-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(desktop, nullptr) << "CreateDesktopW failed: " << GetLastError();
    // SetThreadDesktop fails for a thread that already has windows or hooks, so this has to happen
    // in a global environment, before the first test creates them.
    ASSERT_TRUE(SetThreadDesktop(desktop)) << "SetThreadDesktop failed: " << GetLastError();
  }
};

::testing::Environment* const ownDesktop = ::testing::AddGlobalTestEnvironment(new OwnDesktop);

}  // namespace

// ---- the window --------------------------------------------------------------------------------

void GuiTest::SetUp() {
  ProgramFolderTest::SetUp();
  answerer = Answerer{};
  // A timer without a window is dispatched by any message loop on this thread, also the one inside
  // a modal dialog or an open menu. That is how a dialog gets its answer while the call that
  // opened it has not returned.
  answerer.timer = SetTimer(nullptr, 0, kAnswerIntervalMs, AnswerDialogs);
  markersSent = markersTaken = 0;
  // Limited to this thread, whose queue receives the keys sent by SendKeys.
  inputHook = SetWindowsHookExW(WH_GETMESSAGE, WatchForInputMarker, nullptr, GetCurrentThreadId());
  ASSERT_NE(inputHook, nullptr);
}

void GuiTest::TearDown() {
  // The window is destroyed and the queue emptied while the timer still runs, so a dialog that
  // appears during closing is still answered and recorded.
  if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
  PumpPending();
  KillTimer(nullptr, answerer.timer);
  UnhookWindowsHookEx(inputHook);
  inputHook = nullptr;
  if (!answerer.allowUnexpected) {
    for (const DialogSeen& d : answerer.seen) {
      if (!d.expected) ADD_FAILURE() << "unexpected dialog: " << ToAnsi(Summary(d));
    }
  }
  for (const DialogSeen& d : answerer.conditionNeverHeld) {
    ADD_FAILURE() << "the answer's condition never held: " << ToAnsi(Summary(d));
  }
  EXPECT_TRUE(answerer.answers.empty())
      << answerer.answers.size() << " queued answers were not used";
  answerer = Answerer{};
  // Comes last because destroying the window may still use the program folder and the settings.
  ProgramFolderTest::TearDown();
}

HWND GuiTest::OpenWindow(const std::wstring& tail) {
  // Set before the window opens, so that startup code reads this test's command line.
  SetCommandLineTail(tail);
  HWND window = OpenMainWindow();
  PumpPending();
  return window;
}

void GuiTest::PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Messages pass through the program's own translation first, as accelerator keys depend on it;
    // dispatching directly would turn them into plain key presses.
    if (!PreTranslateMainWindowMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool GuiTest::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD start = GetTickCount();
  // The condition is tested before the time limit, so one that already holds returns true without
  // pumping, and one that came true in the last round still counts.
  while (!done()) {
    if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
    PumpPending();
    Sleep(1);
  }
  return true;
}

void GuiTest::SendCommand(int id) {
  // SendMessageW returns when the command has finished, including any modal dialogs it opened, and
  // the pumping then handles what it posted.
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  PumpPending();
}

void GuiTest::PressKeys(std::initializer_list<WORD> keys) {
  SetForegroundWindow(MainWindow);
  HWND focus = GetFocus();
  // Keys go to the window with the focus. If that is not the main window or one of its children,
  // the file list gets it, so the program's handling sees the keys.
  if (!focus || (focus != MainWindow && !IsChild(MainWindow, focus))) SetFocus(FileList);
  SendKeys(keys);
  EXPECT_TRUE(PumpUntil(InputHandled)) << "the key input never reached this thread's queue";
}

// Presses the keys in the given order and releases them in reverse, followed by the marker.
// {VK_CONTROL, 'A'} becomes Ctrl down, A down, A up, Ctrl up, marker down, marker up. One
// SendInput call keeps other input from getting in between. It does not wait; use InputHandled for
// that.
void GuiTest::SendKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  auto add = [&inputs](WORD key, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = flags;
    inputs.push_back(in);
  };
  for (WORD key : keys) add(key, 0);
  for (auto it = keys.end(); it != keys.begin();) add(*--it, KEYEVENTF_KEYUP);
  add(kInputMarkerKey, 0);
  add(kInputMarkerKey, KEYEVENTF_KEYUP);
  ++markersSent;
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool GuiTest::InputHandled() { return markersTaken >= markersSent; }

void GuiTest::ClickColumn(int column) {
  NMLISTVIEW click{};
  click.hdr.hwndFrom = FileList;
  click.hdr.idFrom = IDC_FILELIST;
  click.hdr.code = LVN_COLUMNCLICK;
  // A column click belongs to no row, and the list view control reports -1 for it.
  click.iItem = -1;
  click.iSubItem = column;
  SendMessageW(MainWindow, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&click));
  PumpPending();
}

void GuiTest::DoubleClickList() {
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = FileList;
  click.hdr.idFrom = IDC_FILELIST;
  click.hdr.code = NM_DBLCLK;
  // No row is named, as for a double click on the empty part of the list.
  click.iItem = -1;
  SendMessageW(MainWindow, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&click));
  PumpPending();
}

// The coordinates are screen positions; -1 for both is how Windows reports a context menu opened
// from the keyboard.
void GuiTest::ContextMenuOnList(int x, int y) {
  SendMessageW(MainWindow, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FileList),
               MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  PumpPending();
}

void GuiTest::ClickDropDownArrow(int buttonId) {
  NMTOOLBARW click{};
  click.hdr.hwndFrom = Toolbar;
  click.hdr.idFrom = IDC_TOOLBAR;
  click.hdr.code = TBN_DROPDOWN;
  click.iItem = buttonId;
  SendMessageW(MainWindow, WM_NOTIFY, IDC_TOOLBAR, reinterpret_cast<LPARAM>(&click));
  PumpPending();
}

// Builds the block behind WM_DROPFILES: a DROPFILES header, the paths with a terminator after
// each, and one more terminator for the end. "C:\a" and "C:\b" take 11 characters, 22 bytes after
// the 20-byte header. The receiver of the message releases the block with DragFinish, so it must
// not be freed here.
HDROP NewDropHandle(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
         list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

void GuiTest::DropFiles(const std::vector<std::wstring>& paths) {
  SendMessageW(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(NewDropHandle(paths)), 0);
  PumpPending();
}

void GuiTest::CloseWindow() {
  // Kept in a local variable, so that the wait tests the window that was closed even if MainWindow
  // changes.
  HWND window = MainWindow;
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PumpUntil([window] { return !IsWindow(window); })) << "the window did not close";
}

void GuiTest::ExpectDialog(const Answer& answer) { answerer.answers.push_back(answer); }

const std::vector<DialogSeen>& GuiTest::Dialogs() const { return answerer.seen; }

// Empties the record as well, so TearDown no longer reports the dialogs taken here as unexpected.
std::vector<DialogSeen> GuiTest::TakeDialogs() {
  std::vector<DialogSeen> seen;
  seen.swap(answerer.seen);
  return seen;
}

void GuiTest::AllowUnexpectedDialogs() { answerer.allowUnexpected = true; }

void GuiTest::AnswerUnqueuedDialogsWith(
    std::function<std::optional<Answer>(const DialogSeen&)> rule) {
  answerer.rule = std::move(rule);
}

std::wstring GuiTest::Caption() const { return TextOf(MainWindow); }

RECT GuiTest::WindowRect() const {
  RECT r{};
  GetWindowRect(MainWindow, &r);
  return r;
}

std::vector<std::vector<std::wstring>> GuiTest::ListRows() const {
  std::vector<std::vector<std::wstring>> rows;
  // Rows count from 1 here, and the text comes from the program's GetCellText; ListControlRows
  // asks the control itself, whose rows count from 0.
  for (int row = 1; row <= RowCount(); ++row) {
    std::vector<std::wstring> cells;
    for (int column = kColumnFileName; column <= kColumnFileID; ++column) {
      cells.push_back(GetCellText(row, column));
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::vector<std::wstring>> GuiTest::ListControlRows() {
  // Shared with the reading thread, which outlives this call if it never finishes.
  struct Reading {
    std::vector<std::vector<std::wstring>> rows;
    std::atomic<bool> done{false};
  };
  auto reading = std::make_shared<Reading>();
  HWND list = FileList;
  // The reader's SendMessageW calls need this thread to receive them, so it pumps messages below
  // instead of joining at once.
  std::thread reader([reading, list] {
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::vector<std::wstring> cells;
      for (int column = kColumnFileName; column <= kColumnFileID; ++column) {
        wchar_t text[1024] = {};
        LVITEMW item{};
        item.iSubItem = column - kColumnFileName;
        item.pszText = text;
        item.cchTextMax = static_cast<int>(std::size(text));
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        cells.push_back(text);
      }
      reading->rows.push_back(cells);
    }
    // Set last: once the atomic flag reads true, the rows written before it are complete and
    // visible to the waiting thread.
    reading->done = true;
  });
  if (!PumpUntil([&reading] { return reading->done.load(); })) {
    // Joining a reader that is still stuck in SendMessageW would block the test for good.
    reader.detach();
    ADD_FAILURE() << "the list control did not answer";
    return {};
  }
  reader.join();
  return reading->rows;
}

std::vector<int> GuiTest::ToolbarButtonIds() const {
  std::vector<int> ids;
  const int count = static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    SendMessageW(Toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
    ids.push_back(button.idCommand);
  }
  return ids;
}

std::vector<std::wstring> GuiTest::ToolbarCaptions() const {
  std::vector<std::wstring> captions;
  for (int id : ToolbarButtonIds()) {
    wchar_t text[256] = {};
    // An id of 0 is taken as a separator and keeps an empty caption, so the captions line up with
    // ToolbarButtonIds.
    if (id != 0) SendMessageW(Toolbar, TB_GETBUTTONTEXTW, id, reinterpret_cast<LPARAM>(text));
    captions.push_back(text);
  }
  return captions;
}

int GuiTest::ToolbarButtonState(int id) const {
  return static_cast<int>(SendMessageW(Toolbar, TB_GETSTATE, id, 0));
}

bool GuiTest::ToolbarButtonPressed(int id) const {
  const int state = ToolbarButtonState(id);
  // TB_GETSTATE gives -1 for an unknown button, and -1 has all bits set, so without the first test
  // a missing button would look pressed.
  return state != -1 && (state & TBSTATE_CHECKED) != 0;
}

bool GuiTest::MenuItemChecked(HMENU menu, int id) const {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STATE;
  // FALSE looks the item up by command id, submenus included. If it is not found, the zeroed state
  // reads as unchecked.
  GetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &item);
  return (item.fState & MFS_CHECKED) != 0;
}

std::vector<std::wstring> GuiTest::MenuCaptions(HMENU menu) const {
  return CaptionsOf(menu, nullptr);
}

bool StoreInWindow(const std::wstring& path) {
  // Needed by the call but not passed on; the caller learns just whether the file was stored.
  CommandOutcome outcome(0, L"");
  return StoreOneFile(MainWindowCommands(), path, outcome);
}
