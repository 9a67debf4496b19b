// The window at the screen's DPI: every size written for 96 DPI comes out scaled to it (window,
// list top, toolbar icons and separators, column widths, fonts), no toolbar button is cut, the
// Bytes and date columns show their whole texts, the column widths and the window size are saved
// as at 96 DPI without drift, and a WM_DPICHANGED rescales the window to the suggested rectangle.
//
// The same program runs at 96 DPI in the shared test prefix and at 144 and 192 DPI in prefixes of
// their own (tests/support/dpi_prefix.sh); QB_EXPECT_DPI names the DPI the run is meant for, so a
// prefix that did not take its DPI fails instead of testing 96 again.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "ui/cbt_hooks.h"
#include "ui/command_ids.h"
#include "ui/dpi_scaling.h"
#include "ui/file_list.h"
#include "ui/fonts.h"
#include "ui/input_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/progress_window.h"
#include "ui/toolbar_menus.h"

namespace {

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A size at 96 DPI at this dpi, as a user would measure it: rounded to the nearest pixel.
int At(int pixelsAt96, int dpi) { return (pixelsAt96 * dpi + 48) / 96; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

class DpiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    dpi_ = ScreenDpi();
    if (const char* expected = std::getenv("QB_EXPECT_DPI")) {
      ASSERT_EQ(dpi_, std::atoi(expected)) << "the prefix's screen does not have its DPI";
    }
  }

  // The list's top edge in the main window's client area.
  static RECT ListRect() {
    RECT list{};
    GetWindowRect(FileList, &list);
    MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&list), 2);
    return list;
  }

  // Every button lies whole inside the toolbar's client area, and the toolbar above the list.
  static void ExpectNoButtonCut() {
    RECT bar{};
    GetClientRect(Toolbar, &bar);
    RECT client{};
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(Width(bar), client.right) << "the toolbar spans the window";
    RECT barInWindow{};
    GetWindowRect(Toolbar, &barInWindow);
    MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&barInWindow), 2);
    EXPECT_LE(barInWindow.bottom, ListRect().top) << "the list covers the toolbar";
    const int count = static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      TBBUTTON button{};
      SendMessageW(Toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
      RECT r{};
      SendMessageW(Toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      SCOPED_TRACE(button.idCommand);
      EXPECT_GE(r.left, bar.left);
      EXPECT_GE(r.top, bar.top);
      EXPECT_LE(r.right, bar.right);
      EXPECT_LE(r.bottom, bar.bottom);
    }
  }

  // The list font's and the toolbar font's heights: their point sizes at this DPI.
  void ExpectFontsAt(int dpi) {
    for (const auto& [control, points] : {std::pair{FileList, 10}, std::pair{Toolbar, 10}}) {
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_EQ(font.lfHeight, -((points * dpi + 36) / 72));
    }
  }

  int dpi_ = 96;
};

const int kColumnsAt96[] = {165, 60, 145, 90, 145, 170, 400, 90};

TEST_F(DpiTest, TheDefaultWindowIsScaledAndNoToolbarButtonIsCut) {
  ASSERT_TRUE(OpenWindow());
  const RECT r = WindowRect();
  EXPECT_EQ(Width(r), At(900, dpi_));
  EXPECT_EQ(Height(r), At(400, dpi_));
  EXPECT_EQ(ListRect().top, At(60, dpi_));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(ToolbarImageList, &cx, &cy));
  EXPECT_EQ(cx, At(24, dpi_));
  EXPECT_EQ(cy, At(24, dpi_));
  ExpectFontsAt(dpi_);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, i, 0), At(kColumnsAt96[i], dpi_)) << i;
  }
  // The first separator, after "UnDelete".
  TBBUTTON separator{};
  SendMessageW(Toolbar, TB_GETBUTTON, 4, reinterpret_cast<LPARAM>(&separator));
  ASSERT_EQ(separator.fsStyle & BTNS_SEP, BTNS_SEP);
  EXPECT_EQ(separator.iBitmap, At(19, dpi_));
  ExpectNoButtonCut();

  // The minimal toolbar and back: the widths follow, and still no button is cut.
  SendCommand(ID_MENU_MINIMAL_TOOLBAR);
  EXPECT_EQ(Width(WindowRect()), At(475, dpi_));
  ExpectNoButtonCut();
  SendCommand(ID_MENU_MINIMAL_TOOLBAR);
  EXPECT_EQ(Width(WindowRect()), At(900, dpi_));
  ExpectNoButtonCut();
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"Width"), L"900");
  EXPECT_EQ(ReadSetting(L"Height"), L"400");
}

// What the list itself adds around a cell's text (LVSCW_AUTOSIZE fits a column to its texts), so
// that "fits" means what the list shows: no ellipsis.
TEST_F(DpiTest, BytesAndDateColumnsShowTheirWholeTexts) {
  WriteDatabase({{"c:\\docs\\large.bin", 5'000'000, 1}});
  ASSERT_TRUE(OpenWindow());
  ASSERT_EQ(ListRows().size(), 1u);
  const int columns[] = {2, 3, 4};  // File Date, Bytes, Storage Date (0-based)
  std::vector<int> shown;
  std::vector<int> textWidths;
  for (int column : columns) {
    const std::wstring text = GetCellText(1, column + 1);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find_first_not_of(L' '), std::wstring::npos);
    shown.push_back(static_cast<int>(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, column, 0)));
    textWidths.push_back(ListView_GetStringWidth(FileList, text.c_str()));
  }
  EXPECT_EQ(GetCellText(1, 4), L"     5,000,000");
  SendCommand(ID_AUTOSIZE_COLUMNS);
  for (size_t i = 0; i < std::size(columns); ++i) {
    SCOPED_TRACE(columns[i]);
    const int fitted = static_cast<int>(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, columns[i], 0));
    const int margins = fitted - textWidths[i];
    EXPECT_GT(margins, 0);
    EXPECT_LE(textWidths[i] + margins, shown[i]) << "the text is cut at this DPI";
  }
  CloseWindow();
}

TEST_F(DpiTest, ColumnWidthsAndWindowSizeAreSavedAsAt96DpiWithoutDrift) {
  // Odd widths, which a scale of 1.5 does not map to whole pixels.
  WriteSettingsText(
      "[All]\r\nLeft=50\r\nTop=40\r\nWidth=901\r\nHeight=377\r\nColumnWidths=165 61 145 91 147 "
      "171 399 93\r\n");
  ASSERT_TRUE(OpenWindow());
  const int saved[] = {165, 61, 145, 91, 147, 171, 399, 93};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, i, 0), At(saved[i], dpi_)) << i;
  }
  EXPECT_EQ(Width(WindowRect()), At(901, dpi_));
  EXPECT_EQ(Height(WindowRect()), At(377, dpi_));
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"ColumnWidths"), L"165 61 145 91 147 171 399 93");
  EXPECT_EQ(ReadSetting(L"Width"), L"901");
  EXPECT_EQ(ReadSetting(L"Height"), L"377");
  EXPECT_EQ(ReadSetting(L"Left"), L"50");

  // And once more: a second load and save changes nothing.
  ASSERT_TRUE(OpenWindow());
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"ColumnWidths"), L"165 61 145 91 147 171 399 93");
  EXPECT_EQ(ReadSetting(L"Width"), L"901");
}

// The small windows' pixels are sizes at 96 DPI too. What the CBT hooks make of a window is read
// from the CREATESTRUCT they are given (Wine ignores a hook's changes to its dialogs).
TEST_F(DpiTest, DialogLayoutsAreScaled) {
  ASSERT_TRUE(OpenWindow());
  HWND standIn = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, At(120, dpi_), At(90, dpi_),
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(standIn, nullptr);
  CREATESTRUCTW create{};
  create.cx = At(400, dpi_);
  create.cy = At(450, dpi_);
  CBT_CREATEWNDW cbt{&create, nullptr};
  InputBoxHookProc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(standIn),
                   reinterpret_cast<LPARAM>(&cbt));
  EXPECT_EQ(create.cx, At(200, dpi_)) << "the Input Box";
  EXPECT_EQ(create.cy, At(100, dpi_));
  create.cx = At(400, dpi_);
  create.cy = At(450, dpi_);
  FontDialogHookProc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(standIn),
                     reinterpret_cast<LPARAM>(&cbt));
  EXPECT_EQ(create.cx, At(400, dpi_) - At(10, dpi_)) << "the font dialog";
  EXPECT_EQ(create.cy, At(450, dpi_) - At(165, dpi_));

  // A message box's corner: where a 200 x 200 box would be centred over the main window.
  const RECT main = WindowRect();
  InstallCbtHook(SBPROC);
  SBPROC(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(standIn), 0);
  RECT box{};
  GetWindowRect(standIn, &box);
  EXPECT_EQ(box.left, main.left + (Width(main) - At(200, dpi_)) / 2);
  EXPECT_EQ(box.top, main.top + (Height(main) - At(200, dpi_)) / 2);
  DestroyWindow(standIn);

  // A long command's progress window and its Cancel button.
  ProgressWindow progress(MainWindow, kCommandProgressForm);
  RECT outer{};
  GetWindowRect(progress.Handle(), &outer);
  EXPECT_EQ(Width(outer), At(360, dpi_));
  EXPECT_EQ(Height(outer), At(132, dpi_));
  RECT cancel{};
  GetWindowRect(GetDlgItem(progress.Handle(), IDCANCEL), &cancel);
  EXPECT_EQ(Width(cancel), At(kCancelButtonRect.right, dpi_) - At(kCancelButtonRect.left, dpi_));
  EXPECT_EQ(Height(cancel), At(kCancelButtonRect.bottom, dpi_) - At(kCancelButtonRect.top, dpi_));
  progress.Close();
  CloseWindow();
}

// The system sends WM_DPICHANGED when the window moves to a monitor of another DPI, with the new
// DPI and the rectangle it suggests for it. Wine has one DPI for all monitors, so the message is
// sent here as the system would send it: a move to a monitor at 150% of this one's DPI.
TEST_F(DpiTest, DpiChangeTakesTheSuggestedRectangleAndRescales) {
  ASSERT_TRUE(OpenWindow());
  const int larger = dpi_ * 3 / 2;
  const RECT before = WindowRect();
  RECT suggested{before.left, before.top, before.left + Width(before) * 3 / 2,
                 before.top + Height(before) * 3 / 2};
  SendMessageW(MainWindow, WM_DPICHANGED, MAKEWPARAM(larger, larger),
               reinterpret_cast<LPARAM>(&suggested));
  PumpPending();
  const RECT after = WindowRect();
  EXPECT_EQ(after.left, suggested.left);
  EXPECT_EQ(after.top, suggested.top);
  EXPECT_EQ(Width(after), Width(suggested));
  EXPECT_EQ(Height(after), Height(suggested));
  EXPECT_EQ(MainWindowDpi(), larger);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(ToolbarImageList, &cx, &cy));
  EXPECT_EQ(cx, At(24, larger));
  EXPECT_EQ(ListRect().top, At(60, larger));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, i, 0), At(kColumnsAt96[i], larger)) << i;
  }
  ExpectFontsAt(larger);
  EXPECT_EQ(ToolbarButtonIds().size(), 18u) << "the toolbar is built again whole";
  ExpectNoButtonCut();

  // Back to the first monitor: the sizes of the start again.
  SendMessageW(MainWindow, WM_DPICHANGED, MAKEWPARAM(dpi_, dpi_),
               reinterpret_cast<LPARAM>(&before));
  PumpPending();
  EXPECT_EQ(Width(WindowRect()), Width(before));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, i, 0), At(kColumnsAt96[i], dpi_)) << i;
  }
  ExpectFontsAt(dpi_);
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"ColumnWidths"), L"165 60 145 90 145 170 400 90");
}

}  // namespace
