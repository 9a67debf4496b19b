#include "state/settings_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "database/own_file_names.h"
#include "platform/file.h"
#include "platform/named_turn.h"
#include "platform/profile_file.h"
#include "state/ansi_text.h"
#include "state/leading_number.h"
#include "state/program_folders.h"
#include "state/settings_file_write.h"
#include "state/vault_access.h"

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
  int32_t usableFrom = INT32_MIN;  // a smaller value reads as the default
};

constexpr SettingKey Number(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f,
                            int32_t low = INT32_MIN, int32_t high = INT32_MAX) {
  return {key, Kind::Number, def, f, nullptr, low, high};
}
constexpr SettingKey Geometry(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f,
                              int32_t low, int32_t high, int32_t usableFrom = INT32_MIN) {
  return {key, Kind::Geometry, def, f, nullptr, low, high, usableFrom};
}
constexpr SettingKey Flag(const wchar_t* key, const wchar_t* def, int32_t SettingsRecord::*f) {
  return {key, Kind::Flag, def, f, nullptr, 0, 1};
}
constexpr SettingKey Text(const wchar_t* key, const wchar_t* def, std::wstring SettingsRecord::*f) {
  return {key, Kind::Text, def, nullptr, f};
}

// How a value is read, beyond the leading number and the 259-character cut of texts:
//  - Width and Height are sizes at 96 DPI, as ColumnWidths: the window is sized to them scaled to
//    its monitor's DPI, and saved scaled back, so a vault moved between screens keeps its look.
//    Left and Top are the screen's own pixels.
//  - Left, Top: -32768 to 32767, and Width, Height: up to 32767, the range of window coordinates
//    (so Left + Width cannot overflow). A Width below 200 or a Height below 150 (empty, negative,
//    or a window dragged that small) reads as the default: a smaller window has no room for its
//    toolbar and list. A rectangle that lies on no monitor (a screen since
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
constexpr int32_t kUsableWidth = 200, kUsableHeight = 150;

const SettingKey kKeys[] = {
    Geometry(L"Left", L"100", &SettingsRecord::Left, kCoordinateLow, kCoordinateHigh),
    Geometry(L"Top", L"100", &SettingsRecord::Top, kCoordinateLow, kCoordinateHigh),
    Geometry(L"Width", L"900", &SettingsRecord::Width, 0, kCoordinateHigh, kUsableWidth),
    Geometry(L"Height", L"400", &SettingsRecord::Height, 0, kCoordinateHigh, kUsableHeight),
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
    // After the keys every version knows: one an earlier version does not read leaves it as is.
    Text(L"AddFolder", L"", &SettingsRecord::AddFolder),
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
static_assert(kKeyCount == 25, "the settings file has 25 keys");

// What the settings file holds since this program's last save: its bytes and each key's text.
// While the file still holds exactly those bytes, a save writes only the keys whose text differs
// (a store changes MaxFileID alone); a file that is new to this run, or that someone else changed
// or removed, gets every key written again, and its MaxFileID is merged (see SaveSettings).
struct FileState {
  std::wstring path;
  std::string bytes;
  std::array<std::optional<std::wstring>, kKeyCount> texts;
};

FileState& SavedState() {
  static FileState state;
  return state;
}

// What tells whether the settings file changed: its last-write time and size.
struct FileStamp {
  int64_t lastWrite = 0;
  int64_t size = 0;
  bool operator==(const FileStamp& other) const {
    return lastWrite == other.lastWrite && size == other.size;
  }
};

std::optional<FileStamp> StampOf(const std::wstring& file) {
  const std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(ToUtf8(file));
  if (!facts) return std::nullopt;
  return FileStamp{facts->lastWrite, facts->size};
}

// The whole file (a settings file is small), read while other copies may read it too; nullopt
// when it cannot be read to its end (a read that fails part way is no shorter file: a save from it
// would drop the rest), with the cause in *error.
std::optional<std::string> ReadWholeFile(const std::wstring& file, IoError* error) {
  DiskFile handle;
  *error = FileOpen(ToUtf8(file), OpenMode::ReadShared, handle);
  if (*error != IoError::None) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  for (;;) {
    size_t got = 0;
    *error = FileRead(handle, chunk, sizeof chunk, &got);
    if (*error != IoError::None || got == 0) break;
    bytes.append(chunk, got);
  }
  FileClose(handle);
  if (*error != IoError::None) return std::nullopt;
  return bytes;
}

// Best effort: a temporary that stays is removed by the next save or load.
void RemoveStaleFile(const std::wstring& file) {
  const std::string path = ToUtf8(file);
  if (!DiskEntryFactsOf(path)) return;
  (void)SetDiskFileAttributes(path, disk_attribute::kNormal);
  (void)RemoveDiskFile(path);
}

// Saves of one settings file by every running copy take turns, so that a save's reading of the
// file, its temporary file and its replace are never mixed with another copy's. The turn is named
// after the file's full path (platform/named_turn.h).
class SettingsFileTurn {
 public:
  explicit SettingsFileTurn(const std::wstring& file) : turn_(TurnName(file), kTurnWaitMs) {}
  bool Held() const { return turn_.Held(); }

 private:
  static constexpr int kTurnWaitMs = 10000;
  static std::string TurnName(const std::wstring& file) {
    uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : file) hash = (hash ^ uint64_t(towlower(wint_t(c)))) * 1099511628211ull;
    char name[64];
    snprintf(name, sizeof name, "QuillbaySettingsFile.%016llx", (unsigned long long)hash);
    return name;
  }
  NamedTurn turn_;
};

std::wstring Cut(std::wstring text) {
  if (text.size() > kSettingTextMax) text.resize(kSettingTextMax);
  return text;
}

std::wstring ReadKey(const std::wstring& file, const SettingKey& key) {
  return ProfileValue(file, kSection, key.key, key.defaultText, kSettingTextMax);
}

bool WriteKey(const std::wstring& file, const SettingKey& key, const std::wstring& value) {
  return SetProfileValue(file, kSection, key.key, value);
}

int32_t ReadNumber(const SettingKey& key, const std::wstring& value) {
  const int32_t number = SettingNumber(value);
  if (key.kind == Kind::Flag) return number != 0 ? 1 : 0;
  if (number < key.usableFrom) return SettingNumber(key.defaultText);
  return std::clamp(number, key.low, key.high);
}

}  // namespace

int32_t SettingNumber(const std::wstring& text) {
  return static_cast<int32_t>(LeadingNumber(text, NumberText::Setting));
}

std::wstring SettingNumberText(int32_t value) {
  return (value < 0 ? L"" : L" ") + std::to_wstring(value);
}

void LoadSettingsFile(const std::function<void(SettingsLoadStep)>& placed) {
  const std::wstring file = SettingsFile();
  {
    // A save that a crash interrupted leaves its temporary file; the settings file itself is
    // whole (the old one or the new one).
    SettingsFileTurn turn(file);
    if (turn.Held()) RemoveStaleFile(SettingsTempFile());
  }
  for (const SettingKey& key : kKeys) {
    const std::wstring value = ReadKey(file, key);
    if (key.text) {
      Settings.*key.text = Cut(value);
    } else {
      Settings.*key.number = ReadNumber(key, value);
    }
    if (!placed) continue;
    if (key.number == &SettingsRecord::Top) {
      placed(SettingsLoadStep::PositionRead);
    } else if (key.number == &SettingsRecord::Height) {
      placed(SettingsLoadStep::SizeRead);
    }
  }
}

namespace {

// The settings file's MaxFileID, when it has one.
std::optional<int32_t> FileMaxFileId(const std::wstring& file) {
  const std::wstring value = ProfileValue(file, kSection, L"MaxFileID", L"", kSettingTextMax);
  if (value.empty()) return std::nullopt;
  return SettingNumber(value);
}

// How one attempt at a save ended.
enum class SaveAttempt {
  Saved,
  TryAgain,  // the file changed meanwhile, or another program had it open for a moment
  Failed,
};

// A read of the settings file that failed because another program (another running copy reading
// its settings) had the file open for a moment.
bool HeldForAMoment(const IoError& error) {
  return error == IoError::SharingViolation || error == IoError::AccessDenied;
}

// One attempt at a save (WriteSettingsFile): the temporary file gets the settings file's present
// bytes and then the keys as profile values (platform/profile_file.h), is flushed and takes the
// settings file's place in one step, so that a crash or a power cut at any moment leaves the old
// file or the new one. The present bytes are read with read sharing, as the profile functions of
// another running copy read them; the temporary is this copy's alone. A settings file that exists
// but cannot be read right now is no reason to save without its MaxFileID: that is tried again.
SaveAttempt SaveOnce(const std::wstring& file, bool geometry, MaxFileIdRule rule,
                     const std::function<void()>& underTurn) {
  const std::wstring temp = SettingsTempFile();
  FileState& saved = SavedState();
  RemoveStaleFile(temp);
  const std::optional<FileStamp> before = StampOf(file);
  IoError readError;
  const std::optional<std::string> present =
      before ? ReadWholeFile(file, &readError) : std::nullopt;
  if (before && !present)
    return HeldForAMoment(readError) ? SaveAttempt::TryAgain : SaveAttempt::Failed;
  std::array<std::optional<std::wstring>, kKeyCount> texts = saved.texts;
  if (saved.path != file || !present || *present != saved.bytes) {
    // Someone else wrote the file since this copy's last save (or this copy has not saved yet):
    // every key is written, and File IDs that copy issued are never issued again here.
    texts.fill(std::nullopt);
    if (rule == MaxFileIdRule::NeverLower && present) {
      if (std::optional<int32_t> theirs = FileMaxFileId(file)) {
        Settings.MaxFileID = std::max(Settings.MaxFileID, *theirs);
      }
    }
  }
  if (underTurn) underTurn();
  const auto writeKeys = [&](const std::string&) {
    for (size_t i = 0; i < kKeyCount; ++i) {
      const SettingKey& key = kKeys[i];
      if (key.kind == Kind::Geometry && !geometry) continue;
      int32_t number = key.text ? 0 : Settings.*key.number;
      if (key.number == &SettingsRecord::MaxFileID) number = std::max(number, ReservedFileIds);
      const std::wstring text = key.text ? Cut(Settings.*key.text) : SettingNumberText(number);
      if (texts[i] == text) continue;
      if (!WriteKey(temp, key, text)) return false;
      texts[i] = text;
    }
    FlushProfileValues(temp);  // out of any cache
    return true;
  };
  std::string written;
  switch (WriteSettingsFile(
      ToUtf8(file), ToUtf8(temp), present, writeKeys, [&] { return before == StampOf(file); },
      written)) {
    case SettingsFileWrite::Written:
      break;
    case SettingsFileWrite::Changed:
    case SettingsFileWrite::Held:
      return SaveAttempt::TryAgain;
    case SettingsFileWrite::Failed:
      return SaveAttempt::Failed;
  }
  saved.path = file;
  saved.bytes = written;
  saved.texts = texts;
  return SaveAttempt::Saved;
}

}  // namespace

bool SaveSettingsFile(bool geometry, MaxFileIdRule rule, const std::function<void()>& underTurn) {
  const std::wstring file = SettingsFile();
  // A read-only vault keeps the settings it was opened with: changes last for this run.
  if (VaultIsReadOnly()) return false;
  SettingsFileTurn turn(file);
  FileState& saved = SavedState();
  // Another running copy reads its settings outside the turn, a few milliseconds at a time.
  constexpr auto kTryFor = std::chrono::milliseconds(5000);
  constexpr int kPause = 10;
  SaveAttempt attempt = turn.Held() ? SaveAttempt::TryAgain : SaveAttempt::Failed;
  for (const auto giveUp = std::chrono::steady_clock::now() + kTryFor;
       attempt == SaveAttempt::TryAgain;) {
    attempt = SaveOnce(file, geometry, rule, underTurn);
    if (attempt == SaveAttempt::TryAgain) {
      if (std::chrono::steady_clock::now() > giveUp)
        attempt = SaveAttempt::Failed;
      else
        PauseMilliseconds(kPause);
    }
  }
  if (attempt != SaveAttempt::Saved) {
    // The file's state is unknown: the next save writes every key.
    RemoveStaleFile(SettingsTempFile());
    saved.path.clear();
    return false;
  }
  return true;
}
