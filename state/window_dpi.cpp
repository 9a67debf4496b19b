#include "state/window_dpi.h"

namespace {

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace

int DpiOfWindow(HWND window) {
  if (!window) return ScreenDpi();
  // A window exists, so user32 is loaded (it is delay-loaded, and found here only once loaded).
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

int ScaledToDpi(int pixelsAt96, int dpi) { return MulDiv(pixelsAt96, dpi, kDesignDpi); }

int UnscaledFromDpi(int pixels, int dpi) { return MulDiv(pixels, kDesignDpi, dpi); }
