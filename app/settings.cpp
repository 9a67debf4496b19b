#include "app/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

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
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
static_assert(kKeyCount == 24, "the settings file has 24 keys");

// What the settings file holds since this program's last save: each key's text, and the file's
// size and last-write time right after that save. While the file still has that stamp, a save
// writes only the keys whose text differs (a store changes MaxFileID alone); a file that is new
// to this run, or that someone else changed or removed, gets every key written again.
struct FileState {
  std::wstring path;
  WIN32_FILE_ATTRIBUTE_DATA stamp{};
  std::array<std::optional<std::wstring>, kKeyCount> texts;
};

FileState& SavedState() {
  static FileState state;
  return state;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> StampOf(const std::wstring& file) {
  WIN32_FILE_ATTRIBUTE_DATA stamp{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &stamp)) return std::nullopt;
  return stamp;
}

bool SameStamp(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
  return CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 &&
         a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow;
}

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

bool WriteKey(const std::wstring& file, const SettingKey& key, const std::wstring& value) {
  return WritePrivateProfileStringW(kSection, key.key, value.c_str(), file.c_str()) != FALSE;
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
  FileState& saved = SavedState();
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> stamp = StampOf(file);
  if (saved.path != file || !stamp || !SameStamp(*stamp, saved.stamp)) {
    saved.path = file;
    saved.texts.fill(std::nullopt);
  }
  bool written = true;
  for (size_t i = 0; i < kKeyCount; ++i) {
    const SettingKey& key = kKeys[i];
    if (key.kind == Kind::Geometry && !geometry) continue;
    const std::wstring text =
        key.text ? Cut(Settings.*key.text) : SettingNumberText(Settings.*key.number);
    if (saved.texts[i] == text) continue;
    if (WriteKey(file, key, text)) {
      saved.texts[i] = text;
    } else {
      written = false;
    }
  }
  // A save that failed part way leaves the file's state unknown: the next save writes every key.
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> after = StampOf(file);
  if (written && after) {
    saved.stamp = *after;
  } else {
    saved.path.clear();
  }
}

int32_t IssueNextFileId(int32_t highestInDatabase) {
  const int32_t last = std::max(Settings.MaxFileID, highestInDatabase);
  if (last == INT32_MAX) return 0;
  Settings.MaxFileID = last + 1;
  SaveSettings(MainWindow);
  return Settings.MaxFileID;
}
