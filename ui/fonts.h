// The two fonts of the main window (the fixed toolbar font and the user's list font) and the
// "Select Font" command with its trimmed font dialog.
#pragma once

#include <windows.h>

#include <string>

struct FontObject {
  std::wstring face;  // at most 31 characters are used
  int points = 0;
  int style = 0;           // 1 bold, 2 italic, 4 underline, 8 strikeout
  HFONT handle = nullptr;  // made on first use
};

extern FontObject ToolbarFont;
extern FontObject ListFont;

void CreateProgramFonts();  // ToolbarFont Tahoma 10; ListFont from FontName, FontSize, FontAttr
void SetControlFonts();
// Makes both fonts anew at the main window's DPI (after it changed) and gives them to the controls;
// the former ones are deleted once the controls no longer use them.
void RemakeControlFonts();
void SelectFont();

// iPointSize / 10 rounded to the nearest integer, halves to even (105 -> 10, 115 -> 12).
int RoundPointSize(int tenthsOfPoints);

// The font dialog's CBT hook: trims the dialog to the parts the command uses.
LRESULT CALLBACK FontDialogHookProc(int code, WPARAM wParam, LPARAM lParam);
