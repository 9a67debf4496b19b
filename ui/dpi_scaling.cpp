/*
 * Converts lengths, system metrics and the message font to the DPI the main window is laid out
 * for, which all of them take from MainWindowDpi.
 */
#include "ui/dpi_scaling.h"

#include "state/window_dpi.h"
#include "ui/main_window.h"

namespace {

int LaidOutDpi = 0;  // 0: not set since the main window was made

template <typename Fn>
Fn User32Function(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

// Before the main window exists a stored value is ignored; afterwards it wins over the window's
// own DPI once set above 0.
int MainWindowDpi() {
  if (!MainWindow) return DpiOfWindow(nullptr);
  return LaidOutDpi > 0 ? LaidOutDpi : DpiOfWindow(MainWindow);
}

void SetMainWindowDpi(int dpi) { LaidOutDpi = dpi; }

int ScaledForWindow(int pixelsAt96) { return ScaledToDpi(pixelsAt96, MainWindowDpi()); }

int UnscaledForWindow(int pixels) { return UnscaledFromDpi(pixels, MainWindowDpi()); }

RECT ScaledForWindow(const RECT& r) {
  return RECT{ScaledForWindow(r.left), ScaledForWindow(r.top), ScaledForWindow(r.right),
              ScaledForWindow(r.bottom)};
}

int SystemMetricForWindow(int index) {
  using Fn = int(WINAPI*)(int, UINT);
  // Looked up once, at run time, because older Windows lacks this function; without it the metric
  // is not adapted to the window.
  static const Fn forDpi = User32Function<Fn>("GetSystemMetricsForDpi");
  return forDpi ? forDpi(index, static_cast<UINT>(MainWindowDpi())) : GetSystemMetrics(index);
}

HFONT CreateMessageFont() {
  using Fn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  static const Fn forDpi = User32Function<Fn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                         static_cast<UINT>(MainWindowDpi()))) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }
  // The caller owns the font and must release it with DeleteObject.
  return CreateFontIndirectW(&metrics.lfMessageFont);
}
