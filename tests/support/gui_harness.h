// Test harness for the Windows and GUI tests: a temporary program folder with the process-wide
// state reset, the real main window driven through its own message loop, and modal dialogs
// (message boxes, the Input Box, common dialogs, popup menus) answered from a timer on the test
// thread. It never changes the program's behaviour; it only drives it the way a user would.
//
// Usage:
//   class StoreTest : public ProgramFolderTest {};    // folder only (no window)
//   class WindowTest : public GuiTest {};             // folder + window helpers
//
//   TEST_F(WindowTest, DeleteAllAsksFirst) {
//     WriteSettingsText("[All]\r\nShowNuclear=1\r\n");  // before opening: what LoadSettings reads
//     ASSERT_TRUE(OpenWindow(L""));                     // SetCommandLineTail + OpenMainWindow
//     ExpectDialog(Answer::Press(IDCANCEL));           // answers are used in order
//     SendCommand(ID_TB_DELETE_ALL);                   // dialogs inside are answered by the timer
//     ASSERT_EQ(Dialogs().size(), 1u);
//     EXPECT_EQ(Dialogs()[0].caption, L"...");  EXPECT_EQ(Dialogs()[0].text, L"Are you sure?");
//     PressKeys({VK_CONTROL, 'T'});                     // real key input through the loop
//     PumpUntil([] { return ...; });                    // waits for an event, never for a time
//     CloseWindow();                                    // system close: WM_DESTROY saves
//     EXPECT_EQ(ReadSetting(L"MiniMode"), L"1");
//   }
//
// Answers: Answer::Press(id) clicks the button with that ID; Answer::Type(text, id) first puts
// text into the dialog's text field (the Input Box's edit, a file dialog's file name), then
// clicks id (IDOK by default); Answer::Choose(command) picks a popup-menu item; Answer::Dismiss()
// closes a popup menu or cancels a dialog. .WhileOpen(act) runs act inside the dialog's own
// message loop once the dialog is seen, and .When(done) keeps the dialog open until done() holds
// (for example until keys sent by act have been handled). A
// dialog or menu that appears with no answer queued is recorded as unexpected and cancelled, and
// the test fails at its end (call AllowUnexpectedDialogs() where that is the point). Answers still
// queued at the end also fail it.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_host.h"

struct Answer {
  enum class Kind { Press, Type, Choose, Dismiss };
  Kind kind = Kind::Dismiss;
  int id = IDCANCEL;
  std::wstring text;
  std::function<void(HWND dialog)> whileOpen;  // runs once the dialog is seen, before the answer
  std::function<bool()> until;                 // the answer waits until this holds

  static Answer Press(int id);
  static Answer Type(const std::wstring& text, int id = IDOK);
  static Answer Choose(int command);
  static Answer Dismiss();
  // The same answer, given after act has run inside the dialog's loop / once done() holds.
  Answer WhileOpen(std::function<void(HWND dialog)> act) const;
  Answer When(std::function<bool()> done) const;
};

struct ButtonSeen {
  int id;
  std::wstring text;
};

// A child window of a dialog: its class, ID, text and rectangle in the dialog's client pixels.
struct ControlSeen {
  std::wstring className;
  int id;
  std::wstring text;
  RECT rect;
  bool visible;
};

// One dialog or popup menu as the harness found it, before answering it.
struct DialogSeen {
  std::wstring className;  // "#32770" for dialogs and message boxes, "#32768" menus
  std::wstring caption;
  std::wstring text;                    // a message box's text: its non-empty static texts
  std::vector<ButtonSeen> buttons;      // visible buttons in child order
  std::vector<std::wstring> editTexts;  // visible edit fields' texts
  std::vector<ControlSeen> controls;    // every child window, visible or not
  std::vector<std::wstring> menuItems;  // a popup menu's captions ("-" for a separator)
  std::vector<int> menuIds;
  RECT rect{};           // window rectangle in screen pixels
  bool expected = true;  // false: no answer was queued
  bool IsMenu() const { return className == L"#32768"; }
};

// One record for ProgramFolderTest::WriteDatabase.
struct RecordSpec {
  std::string path;  // OriginalPath; FileExt is derived from it
  int32_t size;      // content: this many bytes of 'x'
  int32_t id;
  int32_t active = 1;
  std::string description = "-";
  std::string fileDate = "2020-01-02  03:04:05";
  std::string storageDate = "2021-06-07  08:09:10";
};

// A fresh program folder under the Windows temp folder, for tests that need files but no window.
// The program behaves as if it were <folder>\quillbay.exe: settings in <folder>\quillbay.ini,
// the database in <folder>\data\_torveldata.bin. Every process-wide value a test could have
// changed is reset before and after the test.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::wstring& Folder() const { return folder_; }  // no trailing backslash
  // The fresh temporary folder: Folder() itself, or its parent when the fixture names the program
  // folder (programFolderName_).
  const std::wstring& TempFolder() const { return temp_; }
  std::wstring DataFolderW() const { return folder_ + L"\\data\\"; }
  std::wstring SettingsPath() const { return folder_ + L"\\quillbay.ini"; }
  std::wstring DatabasePath() const { return DataFolderW() + L"_torveldata.bin"; }

  // The settings file, written whole as ANSI text / one key written with the profile functions.
  void WriteSettingsText(const std::string& text);
  void WriteSetting(const std::wstring& key, const std::wstring& value);
  // One key as the profile functions read it; "<missing>" when the key is absent.
  std::wstring ReadSetting(const std::wstring& key) const;
  std::string SettingsText() const;  // the file's bytes ("" when there is none)

  std::string DatabaseBytes() const;  // "" when there is no database file
  // Writes the database file with one record per entry, in order.
  void WriteDatabase(const std::vector<RecordSpec>& records);

  // A file under the folder (relative names) or anywhere (absolute names); returns its path.
  std::wstring MakeFile(const std::wstring& name, const std::string& bytes);

  // Set by a fixture's constructor to run the program from a folder of this name inside the
  // temporary folder, for tests of what a folder's name may hold. Empty: the temporary folder.
  std::wstring programFolderName_;

 private:
  std::wstring temp_;
  std::wstring folder_;
};

// Reads / writes a whole disk file as bytes.
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool PathExists(const std::wstring& path);

// Stores path as the window does, in a store command of its own; whether it was stored.
bool StoreInWindow(const std::wstring& path);

// A name with Cyrillic, Polish and Chinese letters, which no single-byte ANSI code page holds: for
// tests of folder and file names outside the system's code page. (Under a UTF-8 code page every
// name fits; such tests then skip.)
inline constexpr wchar_t kNameOutsideCodePage[] =
    L"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b \u017ar\u00f3d\u0142o \u4e2d\u6587";

// A drop handle holding these paths, as the shell hands it over with WM_DROPFILES; the window
// procedure that receives it frees it (DragFinish).
HDROP NewDropHandle(const std::vector<std::wstring>& paths);

// A top-level window of this process with this window class, or null. FindWindowW would also find
// another test program's, which may run at the same time.
HWND OwnWindowOfClass(const wchar_t* className);

// A folder that exists but refuses to be listed, or "" when there is none here. Such a folder
// cannot be made by a test: Wine run by root lists every Linux folder it can open, and shows one
// it cannot read as empty. This is the first process's descriptor folder, which even root in a
// container may not open, or the volume's own folder on Windows.
std::wstring UnlistableFolder();

// True when the tests run under Wine, whose user32 differs from Windows in a few places that the
// tests write down where they meet them.
bool RunningUnderWine();

// The program folder plus the real main window and the dialog answering timer.
class GuiTest : public ProgramFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // SetCommandLineTail(tail) and OpenMainWindow; pumps until the window is idle. Returns the
  // window, or null when the initialisation ended it (quiet, Silent).
  HWND OpenWindow(const std::wstring& tail = L"");

  // Runs the message loop's own step (accelerators, dialog keys, dispatch) until done() holds
  // (true) or timeoutMs passes (false) / until the queue is empty.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
  void PumpPending();

  // WM_COMMAND from the toolbar or a menu; any dialogs on the way are answered. Then pumps the
  // messages it posted (SetMenus posts the button states).
  void SendCommand(int id);
  // Presses the keys down in order and lets them go in reverse (SendInput), then pumps until the
  // input has been handled. The main window is made the foreground window first.
  void PressKeys(std::initializer_list<WORD> keys);
  // The same key input, followed by a marker key that no window gets to see; returns at once.
  // InputHandled() holds once a message loop of this thread (the harness's, a dialog's or the
  // program's own) has taken the marker from the queue, and so every key sent before it.
  static void SendKeys(std::initializer_list<WORD> keys);
  static bool InputHandled();
  // WM_NOTIFY from the list: a column click / a double click.
  void ClickColumn(int column);
  void DoubleClickList();
  // WM_CONTEXTMENU as the list sends it, at screen (x, y); (-1, -1) is the keyboard's.
  void ContextMenuOnList(int x, int y);
  // TBN_DROPDOWN for a drop-down button's arrow.
  void ClickDropDownArrow(int buttonId);
  // WM_DROPFILES with a real HDROP holding these paths.
  void DropFiles(const std::vector<std::wstring>& paths);
  // The system close (WM_SYSCOMMAND SC_CLOSE); pumps until the window is gone.
  void CloseWindow();

  // Answers for the dialogs to come, in order.
  void ExpectDialog(const Answer& answer);
  const std::vector<DialogSeen>& Dialogs() const;
  std::vector<DialogSeen> TakeDialogs();  // returns the record and empties it
  void AllowUnexpectedDialogs();
  // Answers the dialogs for which no answer is queued: rule gives the answer, or nothing, which
  // leaves the dialog unexpected. For dialogs that depend on another running process (a box that
  // says the database is in use), where no order of answers can be known beforehand.
  void AnswerUnqueuedDialogsWith(std::function<std::optional<Answer>(const DialogSeen&)> rule);

  // Reading the window back.
  std::wstring Caption() const;
  RECT WindowRect() const;
  std::vector<std::vector<std::wstring>> ListRows() const;  // cell texts, 8 per row
  // The rows as another program reads them: the list control's own item count and cell texts
  // (LVM_GETITEMCOUNT, LVM_GETITEMTEXTW into a buffer), asked from a thread of its own while this
  // one pumps. A control that shows nothing gives no rows, whatever the row table holds.
  std::vector<std::vector<std::wstring>> ListControlRows();
  std::vector<int> ToolbarButtonIds() const;          // 0 for separators
  std::vector<std::wstring> ToolbarCaptions() const;  // "" for separators
  int ToolbarButtonState(int id) const;               // TB_GETSTATE; -1 when missing
  bool ToolbarButtonPressed(int id) const;
  bool MenuItemChecked(HMENU menu, int id) const;
  std::vector<std::wstring> MenuCaptions(HMENU menu) const;  // "-" for separators
};
