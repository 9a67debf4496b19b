// The dots per inch of a window's screen, and pixel sizes meant for 96 DPI scaled to it and back.
// The system's per-window DPI is used where the system has it (looked up at run time: older
// systems and Wine may lack it); otherwise the screen's LOGPIXELSX.
#pragma once

#include <windows.h>

inline constexpr int kDesignDpi = 96;  // the DPI at which every specified pixel size holds

// The DPI of window's monitor, or the screen's when window is null or the system cannot say.
int DpiOfWindow(HWND window);

// A size at 96 DPI in pixels at dpi, rounded to the nearest pixel; and back. Unscaling a scaled
// size gives the size again, so a value saved, loaded and saved again does not drift.
int ScaledToDpi(int pixelsAt96, int dpi);
int UnscaledFromDpi(int pixels, int dpi);
