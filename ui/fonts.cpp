#include "ui/fonts.h"

#include <commdlg.h>

#include <cmath>
#include <cwchar>

#include "state/settings.h"
#include "ui/cbt_hooks.h"
#include "ui/dpi_scaling.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/toolbar_menus.h"

FontObject ToolbarFont;
FontObject ListFont;

namespace {

constexpr size_t kFaceMax = 31;  // LOGFONTW holds 31 characters and a terminator

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

void CopyFace(const std::wstring& face, LOGFONTW& font) {
  const std::wstring cut = face.substr(0, kFaceMax);
  std::wmemcpy(font.lfFaceName, cut.c_str(), cut.size() + 1);
}

void SetStyleBits(int style, LOGFONTW& font) {
  font.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (style & 2) ? 1 : 0;
  font.lfUnderline = (style & 4) ? 1 : 0;
  font.lfStrikeOut = (style & 8) ? 1 : 0;
}

FontObject MakeFont(const std::wstring& face, int points, int style) {
  FontObject font;
  font.face = face.substr(0, kFaceMax);
  font.points = points;
  font.style = style;
  return font;
}

void ReleaseFont(FontObject& font) {
  if (font.handle) DeleteObject(font.handle);
  font.handle = nullptr;
}

// The height follows the main window's DPI, as its controls do, so that the text keeps its size
// beside them on any monitor.
HFONT FontHandle(FontObject& font) {
  if (!font.handle) {
    LOGFONTW logFont{};
    logFont.lfHeight = -static_cast<LONG>(
        std::nearbyint(static_cast<double>(font.points) * MainWindowDpi() / 72.0));
    SetStyleBits(font.style, logFont);
    logFont.lfCharSet = 0;
    CopyFace(font.face, logFont);
    font.handle = CreateFontIndirectW(&logFont);
  }
  return font.handle;
}

// The font dialog's own hook: it only places the dialog over the main window.
UINT_PTR CALLBACK FontDialogPlacement(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  RECT r{};
  GetWindowRect(MainWindow, &r);
  const int offset = ScaledForWindow(100);
  SetWindowPos(dialog, nullptr, r.left + offset, r.top + offset, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return TRUE;
}

}  // namespace

void CreateProgramFonts() {
  ReleaseFont(ToolbarFont);
  ReleaseFont(ListFont);
  ToolbarFont = MakeFont(L"Tahoma", 10, 0);
  ListFont = MakeFont(Settings.FontName, Settings.FontSize, Settings.FontAttr);
}

void SetControlFonts() {
  SendMessageW(Toolbar, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(ToolbarFont)), TRUE);
  SendMessageW(FileList, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(ListFont)), TRUE);
}

void RemakeControlFonts() {
  FontObject formerToolbar = ToolbarFont;
  FontObject formerList = ListFont;
  ToolbarFont.handle = nullptr;
  ListFont.handle = nullptr;
  SetControlFonts();
  ReleaseFont(formerToolbar);
  ReleaseFont(formerList);
}

int RoundPointSize(int tenthsOfPoints) {
  return static_cast<int>(std::nearbyint(tenthsOfPoints / 10.0));
}

void SelectFont() {
  LOGFONTW chosen{};
  chosen.lfHeight = -(Settings.FontSize * ScreenPixelsPerInch()) / 72;
  SetStyleBits(Settings.FontAttr, chosen);
  CopyFace(Settings.FontName, chosen);

  CHOOSEFONTW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = MainWindow;
  dialog.lpLogFont = &chosen;
  dialog.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSIMULATIONS | CF_FORCEFONTEXIST |
                 CF_ENABLEHOOK;
  dialog.lpfnHook = FontDialogPlacement;

  InstallCbtHook(FontDialogHookProc);
  const BOOL chose = ChooseFontW(&dialog);
  RemoveCbtHook();

  if (!chose || chosen.lfFaceName[0] == L'\0') return;
  const std::wstring face = chosen.lfFaceName;
  const int size = RoundPointSize(dialog.iPointSize);
  // The dialog has no effects controls, so underline and strikeout cannot be changed in it; they
  // are carried over from FontAttr rather than read back, because not every font dialog hands back
  // what it was given for them (Wine's clears both).
  const int style = (chosen.lfWeight >= FW_BOLD ? 1 : 0) | (chosen.lfItalic ? 2 : 0) |
                    (Settings.FontAttr & (4 | 8));
  Settings.FontName = face.substr(0, kSettingTextMax);
  Settings.FontSize = size;
  Settings.FontAttr = style;

  // The list keeps its old font until it has the new one; only then is the old one deleted.
  FontObject previous = ListFont;
  ListFont = MakeFont(face, size, style);
  SetControlFonts();
  ReleaseFont(previous);
}

LRESULT CALLBACK FontDialogHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) RemoveCbtHook();
  if (code == HCBT_CREATEWND && UpperClassName(reinterpret_cast<HWND>(wParam)) == L"#32770") {
    CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    create->cy -= ScaledForWindow(165);
    create->cx -= ScaledForWindow(10);
  }
  return result;
}
