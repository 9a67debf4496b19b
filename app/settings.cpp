#include "app/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/program_folders.h"
#include "ui/main_window.h"

SettingsRecord Settings;

namespace {

constexpr wchar_t kSection[] = L"All";

enum class Kind { Geometry, Text, Number };

// One row per key, in the order both loading and saving walk them.
struct SettingKey {
  const wchar_t* key;
  Kind kind;
  const wchar_t* defaultText;
  int32_t SettingsRecord::*number;
  std::wstring SettingsRecord::*text;
};

constexpr SettingKey Number(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f,
                            Kind kind = Kind::Number) {
  return {key, kind, def, f, nullptr};
}
constexpr SettingKey Text(const wchar_t* key, const wchar_t* def, std::wstring SettingsRecord::*f) {
  return {key, Kind::Text, def, nullptr, f};
}

const SettingKey kKeys[] = {
    Number(L"Left", L"100", &SettingsRecord::Left, Kind::Geometry),
    Number(L"Top", L"100", &SettingsRecord::Top, Kind::Geometry),
    Number(L"Width", L"900", &SettingsRecord::Width, Kind::Geometry),
    Number(L"Height", L"400", &SettingsRecord::Height, Kind::Geometry),
    Text(L"FontName", L"Tahoma", &SettingsRecord::FontName),
    Text(L"FileType_EXE", L".exe.bat", &SettingsRecord::FileType_EXE),
    Text(L"FileType_TXT", L".txt.bat.inc.bas", &SettingsRecord::FileType_TXT),
    Text(L"SearchTerm", L"<search term>", &SettingsRecord::SearchTerm),
    Text(L"LastDescription", L"-", &SettingsRecord::LastDescription),
    Text(L"ColumnWidths", L"165 60 145 90 145 170 400 90", &SettingsRecord::ColumnWidths),
    Number(L"FontSize", L"10", &SettingsRecord::FontSize),
    Number(L"FontAttr", L"0", &SettingsRecord::FontAttr),
    Number(L"EnableBackup", L"1", &SettingsRecord::EnableBackup),
    Number(L"DeleteOnRestore", L"0", &SettingsRecord::DeleteOnRestore),
    Number(L"DeleteOriginal", L"0", &SettingsRecord::DeleteOriginal),
    Number(L"UseRecycleBin", L"1", &SettingsRecord::UseRecycleBin),
    Number(L"Silent", L"0", &SettingsRecord::Silent),
    Number(L"MaxFileID", L"0", &SettingsRecord::MaxFileID),
    Number(L"ViewDeleted", L"0", &SettingsRecord::ViewDeleted),
    Number(L"ShowNuclear", L"1", &SettingsRecord::ShowNuclear),
    Number(L"AutoOverWrite", L"0", &SettingsRecord::AutoOverWrite),
    Number(L"MiniMode", L"0", &SettingsRecord::MiniMode),
    Number(L"IncludeContent", L"0", &SettingsRecord::IncludeContent),
    Number(L"ConfirmationRequired", L"1", &SettingsRecord::ConfirmationRequired),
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
      Settings.*key.number = LeadingNumber(value);
    }
    if (!window) continue;
    if (key.number == &SettingsRecord::Top) {
      SetWindowPos(window, nullptr, Settings.Left, Settings.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else if (key.number == &SettingsRecord::Height) {
      SetWindowPos(window, nullptr, 0, 0, Settings.Width, Settings.Height,
                   SWP_NOMOVE | SWP_NOZORDER);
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

int32_t IssueNextFileId(int32_t highestInDatabase) {
  const int32_t last = std::max(Settings.MaxFileID, highestInDatabase);
  if (last == INT32_MAX) return 0;
  Settings.MaxFileID = last + 1;
  SaveSettings(MainWindow);
  return Settings.MaxFileID;
}
