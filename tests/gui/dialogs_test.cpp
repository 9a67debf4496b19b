// Message boxes placed over the main window, the Input Box, the caption counters and the fonts
// with the trimmed font dialog.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_capture.h"
#include "ui/caption.h"
#include "ui/cbt_hooks.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/fonts.h"
#include "ui/input_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/toolbar_menus.h"

namespace {

// Checks the program's modal windows and fonts by running them over the real main window. A modal
// call returns only once its box has closed, so a test first queues an answer with ExpectDialog,
// then makes the call, then reads what was seen through Dialogs or TakeDialogs. The hook
// procedures are also called directly with hand-made windows and create structures, and HookHandle
// shows whether a hook is still installed. Font tests write the settings text before OpenWindow,
// because the controls take their fonts from it as the window opens.
class DialogsTest : public GuiTest {
 protected:
  void PlaceMainWindow(int x, int y, int width, int height) {
    // The sizes are those of the outer window, frame included, which is what centring is measured
    // against. SWP_NOZORDER makes the null insert-after handle count for nothing. Pumping
    // afterwards lets messages posted by the move run before the test goes on.
    SetWindowPos(MainWindow, nullptr, x, y, width, height, SWP_NOZORDER);
    PumpPending();
  }
};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The expected point is the window's edge plus half the space left over. With edges 100 and 1000
// the window is 900 wide, so a box of 200 goes to 100 + (900 - 200) / 2 = 450. An exact half goes
// to the even neighbour, so it may round down or up.
TEST_F(DialogsTest, CenterOverRoundsHalvesToEven) {
  struct Case {
    RECT window;
    int width, height;
    POINT expected;
  };
  // The window column holds edges, not sizes: {100, 100, 250, 250} is 150 wide, which gives 100 +
  // (150 - 200) / 2 = 75. A box larger than the window therefore starts outside it and is not
  // pushed back to its edge.
  const Case cases[] = {
      {{100, 100, 1000, 500}, 200, 200, {450, 200}},
      {{100, 100, 1001, 501}, 200, 200, {450, 200}},  // 450.5 -> 450, 200.5 -> 200
      {{100, 100, 1003, 503}, 200, 200, {452, 202}},  // 451.5 -> 452, 201.5 -> 202
      {{100, 100, 250, 250}, 200, 200, {75, 75}},     // narrower than the box: left of the window
      {{0, 0, 300, 300}, 201, 199, {50, 50}},         // 49.5 -> 50, 50.5 -> 50
  };
  ASSERT_TRUE(OpenWindow());
  for (const Case& c : cases) {
    PlaceMainWindow(c.window.left, c.window.top, Width(c.window), Height(c.window));
    const POINT at = CenterOver(c.width, c.height);
    EXPECT_EQ(at.x, c.expected.x) << c.window.left << "," << Width(c.window);
    EXPECT_EQ(at.y, c.expected.y) << c.window.top << "," << Height(c.window);
  }
}

// A plain window standing in for a box that is being activated.
HWND MakeStandIn(int width, int height) {
  // #32770 is the system's dialog class. The window is never shown, and it starts at 5,5, which is
  // no expected position in the cases, so a box that was not moved fails the check.
  return CreateWindowExW(0, L"#32770", L"", WS_POPUP, 5, 5, width, height, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST_F(DialogsTest, SbprocMovesTheActivatedBoxWhereA200BoxWouldBeCentred) {
  ASSERT_TRUE(OpenWindow());
  struct Case {
    RECT window;
    SIZE box;
    POINT expected;
  };
  // The position is worked out for a box of 200 by 200 whatever the real size. In the last case
  // the window is 150 wide and 400 high: 300 + (150 - 200) / 2 = 275 and 300 + (400 - 200) / 2 =
  // 400.
  const Case cases[] = {
      {{100, 100, 1000, 500}, {120, 90}, {450, 200}},
      {{100, 100, 1000, 500}, {500, 300}, {450, 200}},  // the box's own size plays no part
      {{300, 300, 450, 700}, {120, 90}, {275, 400}},    // narrower than 200: left of the window
  };
  for (const Case& c : cases) {
    PlaceMainWindow(c.window.left, c.window.top, Width(c.window), Height(c.window));
    HWND box = MakeStandIn(c.box.cx, c.box.cy);
    InstallCbtHook(SBPROC);
    // A CBT hook that returns nonzero for these codes stops the window from being created or
    // activated, so 0 matters here as much as the move.
    EXPECT_EQ(SBPROC(HCBT_CREATEWND, reinterpret_cast<WPARAM>(box), 0), 0);
    EXPECT_NE(HookHandle, nullptr) << "only the activation removes the hook";
    EXPECT_EQ(SBPROC(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(box), 0), 0);
    EXPECT_EQ(HookHandle, nullptr);
    RECT r{};
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    // The hook may move the box but must leave its size alone, since a message box is sized to its
    // own text.
    EXPECT_EQ(Width(r), c.box.cx);
    EXPECT_EQ(Height(r), c.box.cy);
    DestroyWindow(box);
  }
}

// Under Windows the box stays where SBPROC put it at activation. Wine's message box positions
// itself after it has been activated (centred on the screen), so there only the text, caption
// and buttons are checked; where SBPROC puts the box is checked above.
TEST_F(DialogsTest, MessageBoxShowsTextAndCaptionOverTheMainWindow) {
  ASSERT_TRUE(OpenWindow());
  PlaceMainWindow(100, 100, 900, 400);
  // Two texts that need boxes of very different sizes share one expected corner, because the
  // corner does not depend on the size of the box. The long text also has to stay a message box
  // and not turn into the report window.
  const std::wstring texts[] = {L"Short.", std::wstring(400, L'w') + L"\nsecond line\nthird line"};
  for (const std::wstring& text : texts) {
    ExpectDialog(Answer::Press(IDOK));
    EXPECT_EQ(ShowMessageBox(text, L"Report", kReportFlags), IDOK);
    ASSERT_EQ(Dialogs().size(), 1u);
    // Taking the dialogs empties the list, so the next pass again counts exactly one.
    const DialogSeen box = TakeDialogs()[0];
    EXPECT_EQ(box.caption, L"Report");
    EXPECT_EQ(box.text, text);
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0].id, IDOK);
    if (!RunningUnderWine()) {
      EXPECT_EQ(box.rect.left, 450);
      EXPECT_EQ(box.rect.top, 200);
    }
  }
  EXPECT_EQ(HookHandle, nullptr);
}

// Both questions are left in the list and taken together, so seen[0] is the one answered with OK
// and seen[1] the one cancelled.
TEST_F(DialogsTest, ConfirmGoesOnOnlyForOk) {
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK));
  EXPECT_TRUE(Confirm(MainWindowCommands().host, L"Delete"));
  ExpectDialog(Answer::Press(IDCANCEL));
  EXPECT_FALSE(Confirm(MainWindowCommands().host, L"Delete"));
  const std::vector<DialogSeen> seen = TakeDialogs();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, L"Delete");
  EXPECT_EQ(seen[0].text, L"Are you sure?");
  ASSERT_EQ(seen[0].buttons.size(), 2u);
  EXPECT_EQ(seen[0].buttons[0].id, IDOK);
  EXPECT_EQ(seen[0].buttons[1].id, IDCANCEL);
}

TEST_F(DialogsTest, AcceleratorsDoNothingWhileAMessageBoxIsOpen) {
  ASSERT_TRUE(OpenWindow());
  // Ctrl+T reaches the open box, whose own loop does not know the accelerator table; the box is
  // answered once its loop has taken the keys.
  ExpectDialog(Answer::Press(IDOK)
                   .WhileOpen([](HWND) {
                     SendKeys({VK_CONTROL, 'T'});
                   })
                   .When(InputHandled));
  ShowMessageBox(L"Wait", L"Caption", kReportFlags);
  // Without this check the test could pass for the wrong reason: if the keys had gone nowhere,
  // MiniMode would stay 0 as well.
  ASSERT_TRUE(InputHandled()) << "the keys never reached the box";
  // Gives a key message left over from the box the chance to reach the main window's loop, so that
  // a late switch to the minimal toolbar would show in the next two checks.
  PumpPending();
  EXPECT_EQ(Settings.MiniMode, 0);
  EXPECT_EQ(Width(WindowRect()), 900);

  // The same keys with the box gone are the minimal toolbar's accelerator.
  PressKeys({VK_CONTROL, 'T'});
  // The counterpart to the checks above: the same keys do switch the mode here, so their lack of
  // effect earlier came from the open box.
  EXPECT_EQ(Settings.MiniMode, 1);
}

// Returns the first control with this id, or null if there is none. The pointer leads into
// d.controls, so it may be used only as long as that DialogSeen lives unchanged.
const ControlSeen* ControlWithId(const DialogSeen& d, int id) {
  for (const ControlSeen& c : d.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// What InputBoxHookProc makes of each window of the Input Box as it is created.
TEST_F(DialogsTest, InputBoxHookRewritesTheCreateStructOfEachControl) {
  struct Case {
    const wchar_t* className;
    int id;
    RECT after;  // x, y, cx, cy
  };
  const RECT before{7, 8, 33, 14};
  // Each row shows which fields are rewritten. The buttons keep their height of 14, the prompt
  // changes only its x, and the dialog keeps its position but becomes 200 by 100. An x of 400 puts
  // the prompt beyond the right edge of that dialog, out of sight. A button with another id and a
  // class not handled stay as they were.
  const Case cases[] = {
      {L"Button", IDOK, {20, 45, 60, 14}},
      {L"Button", IDCANCEL, {110, 45, 60, 14}},
      {L"Button", 3, before},
      {L"Static", IDC_INPUT_PROMPT, {400, 8, 33, 14}},
      {L"Edit", IDC_INPUT_EDIT, {10, 10, 175, 30}},
      {L"#32770", 0, {7, 8, 200, 100}},
      {L"ComboBox", 5, before},
  };
  ASSERT_TRUE(OpenWindow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    HWND window = CreateWindowExW(0, c.className, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The structure is zeroed and its class name is left null, so the hook has to find the class
    // from the window handle. The id is the other way round: the window was made without one, and
    // only hMenu carries it, as it does for a child window.
    CREATESTRUCTW create{};
    create.x = before.left;
    create.y = before.top;
    create.cx = before.right;
    create.cy = before.bottom;
    create.hMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id));
    // The hook gets a pointer to create, so what it writes lands in this local structure and can
    // be compared afterwards.
    CBT_CREATEWNDW cbt{&create, nullptr};
    EXPECT_EQ(InputBoxHookProc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(window),
                               reinterpret_cast<LPARAM>(&cbt)),
              0);
    EXPECT_EQ(create.x, c.after.left);
    EXPECT_EQ(create.y, c.after.top);
    EXPECT_EQ(create.cx, c.after.right);
    EXPECT_EQ(create.cy, c.after.bottom);
    // A negative code is passed on and changes nothing.
    CREATESTRUCTW untouched = create;
    InputBoxHookProc(-1, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&cbt));
    EXPECT_EQ(std::memcmp(&untouched, &create, sizeof create), 0);
    DestroyWindow(window);
  }
}

TEST_F(DialogsTest, FontDialogHookShrinksDialogWindowsOnly) {
  ASSERT_TRUE(OpenWindow());
  // While such a hook is installed it sees the creation of the controls inside the font dialog
  // too, so it has to tell the dialog from them by class. Here 400 by 450 becomes 390 by 285 for
  // #32770, while a button and a combo box of the same size keep theirs.
  for (const wchar_t* className : {L"#32770", L"Button", L"ComboBox"}) {
    SCOPED_TRACE(className);
    HWND window = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    CREATESTRUCTW create{};
    create.cx = 400;
    create.cy = 450;
    CBT_CREATEWNDW cbt{&create, nullptr};
    FontDialogHookProc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(window),
                       reinterpret_cast<LPARAM>(&cbt));
    const bool dialog = std::wstring(className) == L"#32770";
    EXPECT_EQ(create.cx, dialog ? 390 : 400);
    EXPECT_EQ(create.cy, dialog ? 285 : 450);
    DestroyWindow(window);
  }
  InstallCbtHook(FontDialogHookProc);
  // No window is passed: the activation step of this hook has to remove the hook without needing
  // one, unlike SBPROC, which moves the window it is given.
  FontDialogHookProc(HCBT_ACTIVATE, 0, 0);
  EXPECT_EQ(HookHandle, nullptr) << "the activation removes the hook";
}

// Wine ignores changes that a CBT hook makes to the CREATESTRUCT, so under Wine the Input Box
// keeps its template's sizes; its position (set in WM_INITDIALOG) and the hook's rewrite (above)
// are checked there, the whole layout under Windows.
TEST_F(DialogsTest, InputBoxOpensAtTheMainWindowCornerPlus100) {
  ASSERT_TRUE(OpenWindow());
  for (POINT corner : {POINT{0, 0}, POINT{250, 130}}) {
    PlaceMainWindow(corner.x, corner.y, 900, 400);
    ExpectDialog(Answer::Press(IDOK));
    // OK without typing returns the default text as it was, so a caller gets the old text back and
    // not an empty string.
    EXPECT_EQ(ShowInputBoxOverMainWindow(L"Input Box", L"old text"), L"old text");
    const std::vector<DialogSeen> seen = TakeDialogs();
    ASSERT_EQ(seen.size(), 1u);
    const DialogSeen& box = seen[0];
    EXPECT_EQ(box.caption, L"Input Box");
    EXPECT_EQ(box.rect.left, corner.x + 100);
    EXPECT_EQ(box.rect.top, corner.y + 100);
    const ControlSeen* edit = ControlWithId(box, IDC_INPUT_EDIT);
    const ControlSeen* ok = ControlWithId(box, IDOK);
    const ControlSeen* cancel = ControlWithId(box, IDCANCEL);
    const ControlSeen* prompt = ControlWithId(box, IDC_INPUT_PROMPT);
    // The four pointers are null for a missing control, so this has to stop the test before they
    // are used.
    ASSERT_TRUE(edit && ok && cancel && prompt);
    EXPECT_EQ(edit->text, L"old text");
    EXPECT_EQ(ok->text, L"OK");
    EXPECT_EQ(cancel->text, L"Cancel");
    // Moves on to the next corner instead of leaving the test, so the position is still checked
    // for both corners under Wine.
    if (RunningUnderWine()) continue;
    EXPECT_EQ(Width(box.rect), 200);
    EXPECT_EQ(Height(box.rect), 100);
    // Control rectangles are measured from the box, not from the screen: the field is at 10 for
    // both corners, although the box itself stands at x 100 and then at x 350.
    EXPECT_EQ(edit->rect.left, 10);
    EXPECT_EQ(edit->rect.top, 10);
    EXPECT_EQ(Width(edit->rect), 175);
    EXPECT_EQ(Height(edit->rect), 30);
    EXPECT_EQ(ok->rect.left, 20);
    EXPECT_EQ(ok->rect.top, 45);
    EXPECT_EQ(Width(ok->rect), 60);
    EXPECT_EQ(cancel->rect.left, 110);
    EXPECT_EQ(cancel->rect.top, 45);
    EXPECT_EQ(Width(cancel->rect), 60);
    EXPECT_EQ(prompt->rect.left, 400);
  }
  EXPECT_EQ(HookHandle, nullptr);
}

// The Input Box as it stands while it waits for the user, looked at from inside its loop.
struct InputBoxLook {
  // Shows that the callback ran at all. Without it, the zeros and nulls below could pass for real
  // readings.
  bool seen = false;
  HWND owner = nullptr;
  // Starts at -1 because 0 is a real answer, meaning the system font.
  LRESULT font = -1;
  LONG style = 0;
  LONG editStyle = 0, editExStyle = 0, okStyle = 0, cancelStyle = 0;
  bool editHasFocus = false;
  DWORD selStart = 0, selEnd = 0;
};
// Filled by LookAtInputBox, a plain function that captures nothing. It outlives a single test, so
// a test that uses it must reset it first.
InputBoxLook inputBoxLook;
constexpr wchar_t kLookedAtTitle[] = L"Input Box Look";

// Runs inside the box's own message loop, because the box and its controls are destroyed before
// ShowInputBox returns. It only notes values and leaves the checks to the test.
void LookAtInputBox(HWND box) {
  InputBoxLook& look = inputBoxLook;
  look.seen = true;
  look.owner = GetWindow(box, GW_OWNER);
  look.font = SendMessageW(box, WM_GETFONT, 0, 0);
  look.style = GetWindowLongW(box, GWL_STYLE);
  HWND edit = GetDlgItem(box, IDC_INPUT_EDIT);
  look.editStyle = GetWindowLongW(edit, GWL_STYLE);
  look.editExStyle = GetWindowLongW(edit, GWL_EXSTYLE);
  look.okStyle = GetWindowLongW(GetDlgItem(box, IDOK), GWL_STYLE);
  look.cancelStyle = GetWindowLongW(GetDlgItem(box, IDCANCEL), GWL_STYLE);
  look.editHasFocus = GetFocus() == edit;
  // The positions are fetched through pointers because the message's return value packs both into
  // 16 bits each.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&look.selStart),
               reinterpret_cast<LPARAM>(&look.selEnd));
}

TEST_F(DialogsTest, InputBoxIsBuiltFromItsTemplateWithTheDefaultTextSelected) {
  ASSERT_TRUE(OpenWindow());
  inputBoxLook = InputBoxLook{};
  ExpectDialog(Answer::Press(IDOK).WhileOpen(LookAtInputBox));
  EXPECT_EQ(ShowInputBox(L"", kLookedAtTitle, L"twelve chars", 10, 10), L"twelve chars");
  const InputBoxLook& look = inputBoxLook;
  ASSERT_TRUE(look.seen);
  EXPECT_EQ(look.owner, nullptr);
  EXPECT_EQ(look.font, 0) << "no font in the template: the system font";
  const LONG boxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Masking before comparing demands each of these bits but lets through others that the dialog
  // manager adds, such as the visible bit.
  EXPECT_EQ(look.style & boxStyle, boxStyle);
  // The dialog manager may trade an edit field's WS_BORDER for a sunken client edge.
  const LONG editStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
  EXPECT_EQ(look.editStyle & editStyle, editStyle);
  EXPECT_TRUE((look.editStyle & WS_BORDER) || (look.editExStyle & WS_EX_CLIENTEDGE));
  EXPECT_EQ(look.editStyle & ES_MULTILINE, 0);
  // A button's type is a number in the low bits, not a set of flags, and BS_PUSHBUTTON is 0. The
  // type has to be masked out and compared whole, as testing for a bit would say nothing.
  EXPECT_EQ(look.okStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(look.okStyle & WS_TABSTOP, WS_TABSTOP);
  EXPECT_EQ(look.cancelStyle & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(look.cancelStyle & WS_TABSTOP, WS_TABSTOP);
  // Typing replaces the default text instead of adding to it.
  EXPECT_TRUE(look.editHasFocus);
  EXPECT_EQ(look.selStart, 0u);
  // The default text is 12 characters long, so a selection from 0 to 12 covers it completely.
  EXPECT_EQ(look.selEnd, 12u);
}

TEST_F(DialogsTest, InputBoxReturnsTheTypedTextOrNothingForCancel) {
  ASSERT_TRUE(OpenWindow());
  struct Case {
    Answer answer;
    std::wstring expected;
  };
  // Cancel and an emptied field both give an empty string, so a caller cannot tell them apart and
  // has to treat empty as nothing entered. Text typed before Cancel is dropped. Typed text is cut
  // at 255 characters, so 300 come back as 255.
  const Case cases[] = {
      {Answer::Type(L"new term"), L"new term"},
      {Answer::Type(L""), L""},
      {Answer::Type(std::wstring(300, L'k')), std::wstring(255, L'k')},
      {Answer::Type(L"typed then cancelled", IDCANCEL), L""},
      {Answer::Press(IDCANCEL), L""},
  };
  for (const Case& c : cases) {
    ExpectDialog(c.answer);
    EXPECT_EQ(ShowInputBox(L"", L"Search Dialog", L"<search term>", 10, 10), c.expected);
  }
  // The dialogs were not taken inside the loop, so the list holds one for each case.
  EXPECT_EQ(TakeDialogs().size(), std::size(cases));
}

TEST_F(DialogsTest, InputBoxWithANegativePositionIsNotMoved) {
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDCANCEL));
  // One negative coordinate switches off the move as a whole: y is a valid 50 here, yet the box
  // must not end up there either.
  ShowInputBox(L"", L"Input Box", L"", -1, 50);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_NE(Dialogs()[0].rect.left, -1);
  EXPECT_NE(Dialogs()[0].rect.top, 50);
}

TEST_F(DialogsTest, CaptionShowsTheCounters) {
  // The current number is right-aligned: 3 follows seven spaces and -2 follows six, so the slash
  // stays in place. A current number of 0 with a total of 5 still shows the counters, while 0 and
  // 0 leave the plain caption.
  const std::tuple<int, int, std::wstring> cases[] = {
      {3, 12, L"Quillbay   v1.09       3 / 12"},
      {1, 1, L"Quillbay   v1.09       1 / 1"},
      {0, 5, L"Quillbay   v1.09       0 / 5"},
      {-2, 7, L"Quillbay   v1.09      -2 / 7"},
      {0, 0, L"Quillbay   v1.09"},
  };
  ASSERT_TRUE(OpenWindow());
  for (const auto& [current, total, caption] : cases) {
    DialogSetCaption(current, total);
    EXPECT_EQ(Caption(), caption);
  }
}

// ---- fonts -------------------------------------------------------------------------------------

LOGFONTW LogFontOf(HFONT font) {
  // Zeroed first, so if GetObjectW fails the caller gets an empty face name and a height of 0, not
  // leftover memory.
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf;
}

// The expected font heights depend on the screen. At 96 dots per inch 14 points are MulDiv(14, 96,
// 72) = 19 pixels, stored as -19 because a negative lfHeight means the character height without
// the internal leading.
int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

TEST_F(DialogsTest, RoundPointSizeHalvesToEven) {
  // The input is in tenths of a point, as the font dialog reports sizes. 10.5 goes down to 10 and
  // 11.5 up to 12, each to the even neighbour, while 10.6 is no half and goes to the nearer 11.
  const std::pair<int, int> cases[] = {{100, 10}, {105, 10}, {115, 12}, {125, 12},
                                       {104, 10}, {106, 11}, {0, 0},    {95, 10}};
  for (const auto& [tenths, points] : cases) EXPECT_EQ(RoundPointSize(tenths), points) << tenths;
}

TEST_F(DialogsTest, ControlsGetTheToolbarFontAndTheListFontFromTheSettings) {
  // The attributes are bits, and 15 switches on bold, italic, underline and strikeout together.
  // The toolbar must show none of this: it keeps regular Tahoma of 10 points whatever the settings
  // say.
  WriteSettingsText("[All]\r\nFontName=Courier New\r\nFontSize=14\r\nFontAttr=15\r\n");
  ASSERT_TRUE(OpenWindow());
  HFONT toolbarFont = reinterpret_cast<HFONT>(SendMessageW(Toolbar, WM_GETFONT, 0, 0));
  HFONT listFont = reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0));
  ASSERT_NE(toolbarFont, nullptr);
  ASSERT_NE(listFont, nullptr);
  const LOGFONTW bar = LogFontOf(toolbarFont);
  EXPECT_STREQ(bar.lfFaceName, L"Tahoma");
  EXPECT_EQ(bar.lfHeight, -MulDiv(10, ScreenDpi(), 72));
  EXPECT_EQ(bar.lfWeight, 400);
  EXPECT_EQ(bar.lfItalic | bar.lfUnderline | bar.lfStrikeOut, 0);
  const LOGFONTW list = LogFontOf(listFont);
  EXPECT_STREQ(list.lfFaceName, L"Courier New");
  EXPECT_EQ(list.lfHeight, -MulDiv(14, ScreenDpi(), 72));
  EXPECT_EQ(list.lfWeight, 700);
  EXPECT_EQ(list.lfItalic, 1);
  EXPECT_EQ(list.lfUnderline, 1);
  EXPECT_EQ(list.lfStrikeOut, 1);
  EXPECT_EQ(list.lfCharSet, 0);
}

TEST_F(DialogsTest, LongFaceNameIsCutTo31Characters) {
  WriteSettingsText("[All]\r\nFontName=" + std::string(40, 'F') + "\r\n");
  ASSERT_TRUE(OpenWindow());
  const LOGFONTW list =
      LogFontOf(reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0)));
  // lfFaceName has room for 32 characters including the closing null, so 31 of the 40 remain.
  EXPECT_EQ(std::wstring(list.lfFaceName), std::wstring(31, L'F'));
}

// The font dialog's current choice, as its three boxes show it.
std::vector<std::wstring> FontBoxes(const DialogSeen& d) {
  std::vector<std::wstring> boxes;
  for (int id : {0x470, 0x471, 0x472}) {  // cmb1 face, cmb2 style, cmb3 size
    const ControlSeen* box = ControlWithId(d, id);
    // A missing box gives a marker instead of being left out, so the result keeps three entries in
    // a fixed order and a failed comparison shows which one was absent.
    boxes.push_back(box ? box->text : L"<none>");
  }
  return boxes;
}

// Wine's font list leaves out its own Tahoma, so these tests start from fonts it lists.
TEST_F(DialogsTest, SelectFontOpensOverTheMainWindowOnTheCurrentFontAndCancelChangesNothing) {
  WriteSettingsText("[All]\r\nFontName=DejaVu Sans\r\nFontSize=12\r\nFontAttr=1\r\n");
  ASSERT_TRUE(OpenWindow());
  PlaceMainWindow(120, 80, 900, 400);
  HFONT before = reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0));
  ExpectDialog(Answer::Press(IDCANCEL));
  SendCommand(ID_MENU_SELECT_FONT);
  ASSERT_EQ(Dialogs().size(), 1u);
  // The main window's corner plus 100 in each direction: 120 + 100 and 80 + 100.
  EXPECT_EQ(Dialogs()[0].rect.left, 220);
  EXPECT_EQ(Dialogs()[0].rect.top, 180);
  EXPECT_EQ(FontBoxes(Dialogs()[0]), (std::vector<std::wstring>{L"DejaVu Sans", L"Bold", L"12"}));
  const ControlSeen* underline = ControlWithId(Dialogs()[0], 0x411);  // chx2
  EXPECT_TRUE(!underline || !underline->visible) << "no effects without CF_EFFECTS";
  EXPECT_EQ(Settings.FontName, L"DejaVu Sans");
  EXPECT_EQ(Settings.FontSize, 12);
  EXPECT_EQ(Settings.FontAttr, 1);
  // The same handle, not just an equal font: Cancel must not rebuild the list's font.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0)), before);
  EXPECT_EQ(HookHandle, nullptr);
}

TEST_F(DialogsTest, SelectFontOkStoresTheChoiceAndGivesOnlyTheListANewFont) {
  struct Case {
    const char* settings;
    std::wstring face;
    int size;
    int attr;
  };
  const Case cases[] = {
      {"FontName=DejaVu Sans\r\nFontSize=12\r\nFontAttr=1", L"DejaVu Sans", 12, 1},
      {"FontName=Liberation Serif\r\nFontSize=9\r\nFontAttr=0", L"Liberation Serif", 9, 0},
      // Underline and strikeout are not shown in the dialog and come back unchanged.
      {"FontName=Liberation Sans\r\nFontSize=11\r\nFontAttr=12", L"Liberation Sans", 11, 12},
  };
  // The window is opened and closed for each case, because the settings text has to be in place
  // before OpenWindow, and the stored values are read back after CloseWindow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettingsText(std::string("[All]\r\n") + c.settings + "\r\n");
    ASSERT_TRUE(OpenWindow());
    HFONT before = reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0));
    HFONT toolbarBefore = reinterpret_cast<HFONT>(SendMessageW(Toolbar, WM_GETFONT, 0, 0));
    ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_SELECT_FONT);
    EXPECT_EQ(Settings.FontName, c.face);
    EXPECT_EQ(Settings.FontSize, c.size);
    EXPECT_EQ(Settings.FontAttr, c.attr);
    HFONT after = reinterpret_cast<HFONT>(SendMessageW(FileList, WM_GETFONT, 0, 0));
    // The dialog was confirmed without a change, yet the list gets a new font object. The handle
    // changes while face, size and attributes stay equal, so the handle is what shows that OK was
    // acted on.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, ListFont.handle);
    const LOGFONTW list = LogFontOf(after);
    EXPECT_EQ(std::wstring(list.lfFaceName), c.face);
    EXPECT_EQ(list.lfHeight, -MulDiv(c.size, ScreenDpi(), 72));
    EXPECT_EQ(list.lfWeight, (c.attr & 1) ? 700 : 400);
    // Bits 4 and 8 are underline and strikeout. The case with 12 sets both, and they have to
    // survive a dialog that does not offer them.
    EXPECT_EQ(list.lfUnderline, (c.attr & 4) ? 1 : 0);
    EXPECT_EQ(list.lfStrikeOut, (c.attr & 8) ? 1 : 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Toolbar, WM_GETFONT, 0, 0)), toolbarBefore);
    CloseWindow();
    EXPECT_EQ(ReadSetting(L"FontName"), c.face);
    EXPECT_EQ(ReadSetting(L"FontAttr"), std::to_wstring(c.attr));
  }
}

}  // namespace

// ---- reports too tall for a message box --------------------------------------------------------

RECT WorkArea() {
  RECT work{};
  // The work area is the primary screen without the taskbar, so a window inside it has its title
  // and its button within reach.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

bool Inside(const RECT& inner, const RECT& outer) {
  // Shared edges count as inside: right and bottom lie one past the last pixel, so equal values
  // still fit.
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A report of many lines, as a long list of files not stored is.
std::wstring TallText(int lines) {
  // The heading and an empty line come first, so TallText(8) has 10 lines. Lines end in carriage
  // return and line feed because a multi-line edit field needs both to break a line.
  std::wstring text = L"These files were not stored:\r\n";
  for (int i = 1; i <= lines; ++i) {
    text += L"\r\nc:\\some folder\\file" + std::to_wstring(i) +
            L".txt  (held open by another "
            L"program)";
  }
  return text;
}

// 48 stored files: Display Headers of them is much taller than any screen.
std::vector<RecordSpec> FortyEightReports() {
  std::vector<RecordSpec> records;
  for (int i = 1; i <= 48; ++i) {
    // The size grows with the number, so report48.txt has 48,000 bytes. The test looks for that
    // text to see that the last file is in the report too.
    records.push_back({"c:\\docs\\report" + std::to_string(i) + ".txt", 1000 * i, i});
  }
  return records;
}

TEST_F(DialogsTest, DisplayHeadersOf48FilesFitsTheScreenScrollsAndSizes) {
  WriteDatabase(FortyEightReports());
  ASSERT_TRUE(OpenWindow());
  struct Inspected {
    bool sizeable = false, mainWindowDisabled = false, scrolls = false, fitsAfterSizing = false;
  } seen;
  // The callback runs while SendCommand is still waiting for the dialog, so it can write to seen
  // by reference, and the results are checked after the dialog has closed.
  ExpectDialog(Answer::Press(IDOK).WhileOpen([&seen](HWND dialog) {
    HWND field = GetDlgItem(dialog, IDC_REPORT_TEXT);
    seen.sizeable = (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    seen.mainWindowDisabled = !IsWindowEnabled(MainWindow);
    // More lines than the field shows: it scrolls.
    RECT client{};
    GetClientRect(field, &client);
    TEXTMETRICW metrics{};
    HDC dc = GetDC(field);
    // A fresh device context measures with the system font. The field's own font must be selected
    // first, or the line height would be wrong.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(field, dc);
    const LRESULT lines = SendMessageW(field, EM_GETLINECOUNT, 0, 0);
    // The client area starts at 0, so client.bottom is its height. The scroll bar style alone
    // would not prove that there is anything to scroll.
    seen.scrolls =
        (GetWindowLongW(field, GWL_STYLE) & WS_VSCROLL) && lines * metrics.tmHeight > client.bottom;
    // Made smaller, the field and OK still fill the window, OK below the field.
    SetWindowPos(dialog, nullptr, 0, 0, 420, 300, SWP_NOMOVE | SWP_NOZORDER);
    RECT inside{}, text{}, ok{};
    GetClientRect(dialog, &inside);
    GetWindowRect(field, &text);
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    // Window rectangles come in screen coordinates. Mapping two points converts both corners of
    // the rectangle at once, so that it can be compared with the dialog's client area.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&text), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
    // The minimum of 100 pixels keeps a field shrunk to almost nothing from passing, as it would
    // still lie inside the window and above OK.
    seen.fitsAfterSizing = Inside(text, inside) && Inside(ok, inside) && ok.top >= text.bottom &&
                           text.bottom - text.top > 100;
  }));
  SendCommand(ID_MENU_DISPLAY_HEADERS);
  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Header Summary");
  const RECT work = WorkArea();
  std::printf(
      "Display Headers of 48 files: a window from y %ld to %ld, %ld x %ld pixels, on a work "
      "area of %ld x %ld\n",
      dialogs[0].rect.top, dialogs[0].rect.bottom, dialogs[0].rect.right - dialogs[0].rect.left,
      dialogs[0].rect.bottom - dialogs[0].rect.top, work.right - work.left, work.bottom - work.top);
  // A message box has no edit field, so a single edit text also shows that the report window was
  // used.
  ASSERT_EQ(dialogs[0].editTexts.size(), 1u) << "the text is in a field that scrolls";
  EXPECT_EQ(dialogs[0].editTexts[0].substr(0, 16), L"File Headers\r\n\r\n");
  EXPECT_NE(dialogs[0].editTexts[0].find(L"report48.txt\r\n48,000 bytes"), std::wstring::npos);
  EXPECT_TRUE(Inside(dialogs[0].rect, WorkArea()))
      << "the window, its title and OK lie on the screen: " << dialogs[0].rect.top << " to "
      << dialogs[0].rect.bottom;
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].buttons[0].id, IDOK);
  EXPECT_EQ(dialogs[0].buttons[0].text, L"OK");
  EXPECT_TRUE(seen.sizeable);
  EXPECT_TRUE(seen.mainWindowDisabled);
  EXPECT_TRUE(seen.scrolls);
  EXPECT_TRUE(seen.fitsAfterSizing);
  // The dialog disabled its owner while it was open. If that were not undone, the program could no
  // longer be used after a report.
  EXPECT_TRUE(IsWindowEnabled(MainWindow));
}

// Not a test of behaviour: with QB_SCREENSHOT naming a .bmp file, takes the README's picture of
// the whole screen while Display Headers of 48 files is open over the main window.
TEST_F(DialogsTest, ScreenshotOfDisplayHeadersOf48Files) {
  wchar_t path[MAX_PATH] = {};
  // The call returns 0 when the variable is not set, so an ordinary run skips this test.
  if (!GetEnvironmentVariableW(L"QB_SCREENSHOT", path, MAX_PATH)) GTEST_SKIP();
  WriteDatabase(FortyEightReports());
  ASSERT_TRUE(OpenWindow());
  ExpectDialog(Answer::Press(IDOK).WhileOpen([&path](HWND dialog) {
    // Paints the dialog at once. Its paint message would otherwise wait for the loop to run again,
    // and the picture could show an unfinished window.
    UpdateWindow(dialog);
    EXPECT_TRUE(CaptureWindowToBmp(GetDesktopWindow(), path));
  }));
  SendCommand(ID_MENU_DISPLAY_HEADERS);
  EXPECT_EQ(TakeDialogs().size(), 1u);
}

TEST_F(DialogsTest, ATallReportClosesByEnterEscOrTabAndSpace) {
  ASSERT_TRUE(OpenWindow());
  // Keys pressed one after the other; the field has the focus at first.
  const std::vector<WORD> presses[] = {
      {VK_RETURN}, {VK_ESCAPE}, {VK_TAB, VK_SPACE},  // Tab goes to OK, Space presses it
  };
  for (const std::vector<WORD>& keys : presses) {
    SCOPED_TRACE(keys.front());
    HWND report = nullptr;
    // The queued press is held back until the keys are handled and the window is gone, so the keys
    // have to close the report and not the press. The handle is noted in WhileOpen for that check.
    ExpectDialog(Answer::Press(IDOK)
                     .WhileOpen([&](HWND dialog) {
                       report = dialog;
                       // One call for each key, because keys passed together form a chord, as
                       // Ctrl+T does: Tab has to be over before Space is pressed.
                       for (WORD key : keys) SendKeys({key});
                     })
                     .When([&report] { return InputHandled() && !IsWindow(report); }));
    // Esc has to give IDOK as well: a report offers OK alone, so there is no other result for its
    // caller to handle.
    EXPECT_EQ(ShowMessageBox(TallText(200), L"Store Files", kRefusalFlags), IDOK);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, L"Store Files");
    ASSERT_EQ(dialogs[0].editTexts.size(), 1u);
    EXPECT_EQ(dialogs[0].editTexts[0], TallText(200));
  }
}

TEST_F(DialogsTest, ShortReportsAndEveryQuestionStayMessageBoxes) {
  ASSERT_TRUE(OpenWindow());
  // The size and the kind of box are separate: 200 lines do not fit, but a question stays a
  // message box because it needs its Cancel button. Only the report of 200 lines goes to the
  // scrolling window.
  const struct {
    std::wstring text;
    UINT flags;
    bool fits;
    bool box;
  } cases[] = {
      {L"Stored 3 of 10 files; cancelled.", kReportFlags, true, true},
      {TallText(8), kRefusalFlags, true, true},
      {TallText(200), kConfirmFlags, false, true},
      {TallText(200), kReportFlags, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(FitsMessageBox(c.text), c.fits);
    ExpectDialog(Answer::Press(IDOK));
    ShowMessageBox(c.text, L"Caption", c.flags);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The two kinds are told apart by where the text is found: in an edit field for the report
    // window, in the box's own text for a message box. Exactly one of them must hold it.
    EXPECT_EQ(dialogs[0].editTexts.empty(), c.box);
    EXPECT_EQ(!dialogs[0].text.empty(), c.box) << "a message box shows the text itself";
  }
}
