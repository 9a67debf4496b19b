#include "app/settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "app/program_folders.h"
#include "ui/main_window.h"

SettingsRecord Settings;

namespace {

constexpr wchar_t kSection[] = L"All";

enum class Kind { Geometry, Text, Number, Flag };

// One row per key, in the order both loading and saving walk them. Numbers are read within
// [low, high], so that nothing computed from them can overflow.
struct SettingKey {
  const wchar_t* key;
  Kind kind;
  const wchar_t* defaultText;
  int32_t SettingsRecord::*number;
  std::wstring SettingsRecord::*text;
  int32_t low = INT32_MIN, high = INT32_MAX;
};

constexpr SettingKey Number(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f,
                            int32_t low = INT32_MIN, int32_t high = INT32_MAX) {
  return {key, Kind::Number, def, f, nullptr, low, high};
}
constexpr SettingKey Geometry(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f,
                              int32_t low, int32_t high) {
  return {key, Kind::Geometry, def, f, nullptr, low, high};
}
constexpr SettingKey Flag(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f) {
  return {key, Kind::Flag, def, f, nullptr, 0, 1};
}
constexpr SettingKey Text(const wchar_t* key, const wchar_t* def, std::wstring SettingsRecord::*f) {
  return {key, Kind::Text, def, nullptr, f};
}

// How a value is read, beyond the leading number and the 259-character cut of texts:
//  - Left, Top: -32768 to 32767, and Width, Height: 0 to 32767, the range of window coordinates
//    (so Left + Width cannot overflow). A rectangle that lies on no monitor (a screen since
//    removed, a hand-edited file) is moved onto the nearest monitor's work area once it has been
//    applied, and saved from there, so the window always comes back.
//  - FontSize: 0 to 1638 points, the largest size the font dialog offers, so the height in pixels
//    and the dialog's tenths of a point fit their fields. FontAttr: any value; only its four style
//    bits are used.
//  - Flags: any number but 0 reads as 1, so every flag is 0 or 1 in memory and its toggle
//    (flag XOR 1), its check mark and its pressed button always agree.
//  - MaxFileID: any value; the File ID issuer stops at 2,147,483,647 instead of wrapping round.
constexpr int32_t kCoordinateLow = -32768, kCoordinateHigh = 32767;
constexpr int32_t kFontSizeHigh = 1638;

const SettingKey kKeys[] = {
    Geometry(L"Left", L"100", &SettingsRecord::Left, kCoordinateLow, kCoordinateHigh),
    Geometry(L"Top", L"100", &SettingsRecord::Top, kCoordinateLow, kCoordinateHigh),
    Geometry(L"Width", L"900", &SettingsRecord::Width, 0, kCoordinateHigh),
    Geometry(L"Height", L"400", &SettingsRecord::Height, 0, kCoordinateHigh),
    Text(L"FontName", L"Tahoma", &SettingsRecord::FontName),
    Text(L"FileType_EXE", L".exe.bat", &SettingsRecord::FileType_EXE),
    Text(L"FileType_TXT", L".txt.bat.inc.bas", &SettingsRecord::FileType_TXT),
    Text(L"SearchTerm", L"<search term>", &SettingsRecord::SearchTerm),
    Text(L"LastDescription", L"-", &SettingsRecord::LastDescription),
    Text(L"ColumnWidths", L"165 60 145 90 145 170 400 90", &SettingsRecord::ColumnWidths),
    Number(L"FontSize", L"10", &SettingsRecord::FontSize, 0, kFontSizeHigh),
    Number(L"FontAttr", L"0", &SettingsRecord::FontAttr),
    Flag(L"EnableBackup", L"1", &SettingsRecord::EnableBackup),
    Flag(L"DeleteOnRestore", L"0", &SettingsRecord::DeleteOnRestore),
    Flag(L"DeleteOriginal", L"0", &SettingsRecord::DeleteOriginal),
    Flag(L"UseRecycleBin", L"1", &SettingsRecord::UseRecycleBin),
    Flag(L"Silent", L"0", &SettingsRecord::Silent),
    Number(L"MaxFileID", L"0", &SettingsRecord::MaxFileID),
    Flag(L"ViewDeleted", L"0", &SettingsRecord::ViewDeleted),
    Flag(L"ShowNuclear", L"1", &SettingsRecord::ShowNuclear),
    Flag(L"AutoOverWrite", L"0", &SettingsRecord::AutoOverWrite),
    Flag(L"MiniMode", L"0", &SettingsRecord::MiniMode),
    Flag(L"IncludeContent", L"0", &SettingsRecord::IncludeContent),
    Flag(L"ConfirmationRequired", L"1", &SettingsRecord::ConfirmationRequired),
};
static_assert(sizeof kKeys / sizeof kKeys[0] == 24, "the settings file has 24 keys");

std::wstring Cut(std::wstring text) {
  if (text.size() > kSettingTextMax) text.resize(kSettingTextMax);
  return text;
}

std::wstring ReadKey(const std::wstring& file, const SettingKey& key) {
  wchar_t buffer[kSettingTextMax + 1] = {};
  GetPrivateProfileStringW(kSection, key.key, key.defaultText, buffer, kSettingTextMax + 1,
                           file.c_str());
  return buffer;
}

void WriteKey(const std::wstring& file, const SettingKey& key, const std::wstring& value) {
  WritePrivateProfileStringW(kSection, key.key, value.c_str(), file.c_str());
}

int32_t ReadNumber(const SettingKey& key, const std::wstring& value) {
  const int32_t number = LeadingNumber(value);
  if (key.kind == Kind::Flag) return number != 0 ? 1 : 0;
  return std::clamp(number, key.low, key.high);
}

// The window's rectangle, when it lies on no monitor, moved onto the nearest monitor's work area:
// as far as it fits, its nearest edges go to the work area's edges.
void BringOntoMonitor(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const LONG left = std::max(work.left, std::min(r.left, work.right - (r.right - r.left)));
  const LONG top = std::max(work.top, std::min(r.top, work.bottom - (r.bottom - r.top)));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Settings.Left = left;
  Settings.Top = top;
}

// Only the ASCII digits count: the number is read from the text's ANSI form, where digits of
// other scripts (full-width, Arabic-Indic, ...) do not exist.
bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

std::wstring SettingsFile() { return Cut(ExecutableFolder() + ExecutableBaseName() + L".ini"); }

int32_t LeadingNumber(const std::wstring& text) {
  size_t i = text.find_first_not_of(L' ');
  if (i == std::wstring::npos) return 0;
  bool negative = false;
  if (text[i] == L'-' || text[i] == L'+') negative = text[i++] == L'-';
  double value = 0;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) value = value * 10 + (text[i] - L'0');
  if (i < text.size() && text[i] == L'.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDecimalDigit(text[i]); ++i, scale /= 10)
      value += (text[i] - L'0') * scale;
  }
  // The default rounding mode sends halves to the even neighbour.
  value = std::nearbyint(negative ? -value : value);
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::wstring SettingNumberText(int32_t value) {
  return (value < 0 ? L"" : L" ") + std::to_wstring(value);
}

void LoadSettings(HWND window) {
  const std::wstring file = SettingsFile();
  for (const SettingKey& key : kKeys) {
    const std::wstring value = ReadKey(file, key);
    if (key.text) {
      Settings.*key.text = Cut(value);
    } else {
      Settings.*key.number = ReadNumber(key, value);
    }
    if (!window) continue;
    if (key.number == &SettingsRecord::Top) {
      SetWindowPos(window, nullptr, Settings.Left, Settings.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else if (key.number == &SettingsRecord::Height) {
      SetWindowPos(window, nullptr, 0, 0, Settings.Width, Settings.Height,
                   SWP_NOMOVE | SWP_NOZORDER);
      BringOntoMonitor(window);
    }
  }
}

void SaveSettings(HWND window) {
  const std::wstring file = SettingsFile();
  RECT outer{};
  const bool geometry = window && IsWindow(window) && !IsIconic(window) && !IsZoomed(window) &&
                        GetWindowRect(window, &outer);
  if (geometry) {
    Settings.Left = outer.left;
    Settings.Top = outer.top;
    Settings.Width = outer.right - outer.left;
    Settings.Height = outer.bottom - outer.top;
  }
  for (const SettingKey& key : kKeys) {
    if (key.kind == Kind::Geometry && !geometry) continue;
    WriteKey(file, key,
             key.text ? Cut(Settings.*key.text) : SettingNumberText(Settings.*key.number));
  }
}

int32_t IssueNextFileId() {
  if (Settings.MaxFileID < INT32_MAX) ++Settings.MaxFileID;
  SaveSettings(MainWindow);
  return Settings.MaxFileID;
}
