// The settings file through the real profile functions: the file's name, every key's default,
// how numbers and texts are read and written, and the window geometry rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/file_id_issuer.h"
#include "database/header_creation.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/support/setting_keys.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"qb-settings-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    SetExecutablePathForTesting(folder_ + L"tool.exe");
    Settings = SettingsRecord{};
  }
  void TearDown() override {
    DeleteFileW(SettingsFile().c_str());
    RemoveDirectoryW(folder_.c_str());
    SetExecutablePathForTesting(L"");
  }

  void WriteIni(const std::string& text) {
    std::ofstream out(SettingsFile().c_str(), std::ios::binary);
    out << "[All]\r\n" << text;
  }
  // Loads the settings text into a new window, saves them from it and returns where it was put.
  RECT LoadIntoWindowAndSave(const std::string& text) {
    WriteIni(text);
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_TRUE(window);
    LoadSettings(window);
    RECT outer{};
    GetWindowRect(window, &outer);
    SaveSettings(window);
    DestroyWindow(window);
    return outer;
  }
  std::wstring ReadValue(const wchar_t* key) {
    wchar_t buffer[300] = {};
    GetPrivateProfileStringW(L"All", key, L"<missing>", buffer, 300, SettingsFile().c_str());
    return buffer;
  }

  // Every key=value line of the section.
  std::map<std::wstring, std::wstring> KeysInFile() {
    std::map<std::wstring, std::wstring> keys;
    wchar_t section[8192] = {};
    GetPrivateProfileSectionW(L"All", section, 8192, SettingsFile().c_str());
    for (const wchar_t* line = section; *line; line += wcslen(line) + 1) {
      const std::wstring text(line);
      keys[text.substr(0, text.find(L'='))] = text.substr(text.find(L'=') + 1);
    }
    return keys;
  }

  std::wstring folder_;
};

TEST_F(SettingsFileTest, FileIsNamedAfterTheExecutable) {
  EXPECT_EQ(SettingsFile(), folder_ + L"tool.ini");
  SetExecutablePathForTesting(folder_ + L"other copy.exe");
  EXPECT_EQ(SettingsFile(), folder_ + L"other copy.ini");
}

TEST_F(SettingsFileTest, MissingFileGivesEveryDefault) {
  LoadSettings(nullptr);
  const SettingsRecord& s = Settings;
  EXPECT_EQ(s.Left, 100);
  EXPECT_EQ(s.Top, 100);
  EXPECT_EQ(s.Width, 900);
  EXPECT_EQ(s.Height, 400);
  EXPECT_EQ(s.FontName, L"Tahoma");
  EXPECT_EQ(s.FileType_EXE, L".exe.bat");
  EXPECT_EQ(s.FileType_TXT, L".txt.bat.inc.bas");
  EXPECT_EQ(s.SearchTerm, L"<search term>");
  EXPECT_EQ(s.LastDescription, L"-");
  EXPECT_EQ(s.ColumnWidths, L"165 60 145 90 145 170 400 90");
  EXPECT_EQ(s.FontSize, 10);
  EXPECT_EQ(s.FontAttr, 0);
  EXPECT_EQ(s.EnableBackup, 1);
  EXPECT_EQ(s.DeleteOnRestore, 0);
  EXPECT_EQ(s.DeleteOriginal, 0);
  EXPECT_EQ(s.UseRecycleBin, 1);
  EXPECT_EQ(s.Silent, 0);
  EXPECT_EQ(s.MaxFileID, 0);
  EXPECT_EQ(s.ViewDeleted, 0);
  EXPECT_EQ(s.ShowNuclear, 1);
  EXPECT_EQ(s.AutoOverWrite, 0);
  EXPECT_EQ(s.MiniMode, 0);
  EXPECT_EQ(s.IncludeContent, 0);
  EXPECT_EQ(s.ConfirmationRequired, 1);
  EXPECT_FALSE(GetFileAttributesW(SettingsFile().c_str()) != INVALID_FILE_ATTRIBUTES)
      << "loading never creates the file";
}

TEST(SettingNumbers, SettingNumberRules) {
  struct Case {
    const wchar_t* text;
    int32_t value;
  } cases[] = {
      {L" 250", 250},
      {L"250abc", 250},
      {L"abc", 0},
      {L"", 0},
      {L"   7", 7},
      {L"-5", -5},
      {L"2.5", 2},
      {L"3.5", 4},
      {L"1.4x", 1},
      {L"99999999999", INT32_MAX},
      // Digits of other scripts are no ANSI digits: they end the number like any other letter.
      {L"\uFF15", 0},
      {L"7\uFF15", 7},
      {L"\u0663", 0},
      {L"1.\uFF15", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingNumber(c.text), c.value) << c.text;
}

TEST(SettingNumbers, WrittenWithLeadingBlankOrMinus) {
  EXPECT_EQ(SettingNumberText(900), L" 900");
  EXPECT_EQ(SettingNumberText(0), L" 0");
  EXPECT_EQ(SettingNumberText(-5), L"-5");
}

TEST_F(SettingsFileTest, EmptyValueReadsAsZeroOrEmptyNotTheDefault) {
  WriteIni("Left=\r\nFontName=\r\nEnableBackup=\r\n");
  LoadSettings(nullptr);
  EXPECT_EQ(Settings.Left, 0);
  EXPECT_EQ(Settings.FontName, L"");
  EXPECT_EQ(Settings.EnableBackup, 0);
  EXPECT_EQ(Settings.Height, 400) << "keys that are missing still get their default";
}

TEST_F(SettingsFileTest, TextsAreCutAt259Characters) {
  WriteIni("SearchTerm=" + std::string(300, 'q') + "\r\n");
  LoadSettings(nullptr);
  EXPECT_EQ(Settings.SearchTerm, std::wstring(259, L'q'));
  Settings.LastDescription = std::wstring(400, L'z');
  SaveSettings(nullptr);
  EXPECT_EQ(ReadValue(L"LastDescription"), std::wstring(259, L'z'));
}

TEST_F(SettingsFileTest, SaveWritesEveryKeyAndLoadReadsItBack) {
  LoadSettings(nullptr);
  Settings.MaxFileID = 41;
  Settings.FontName = L"Arial";
  Settings.ViewDeleted = 1;
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 120, 130, 640, 350, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  SaveSettings(window);
  DestroyWindow(window);

  const std::vector<std::wstring>& keysInOrder = SettingKeysInOrder();
  for (const std::wstring& key : keysInOrder) {
    EXPECT_NE(ReadValue(key.c_str()), L"<missing>") << ToAnsi(key);
  }
  // A new file holds the keys in the order they were written, which is the table's.
  std::vector<std::wstring> keysInFile;
  wchar_t section[4096] = {};
  GetPrivateProfileSectionW(L"All", section, 4096, SettingsFile().c_str());
  for (const wchar_t* line = section; *line; line += wcslen(line) + 1) {
    const std::wstring text(line);
    keysInFile.push_back(text.substr(0, text.find(L'=')));
  }
  EXPECT_EQ(keysInFile, keysInOrder);
  // Windows keeps the leading blank SaveSettings passes (" 41"); Wine's profile functions drop
  // it. SettingNumbers.WrittenWithLeadingBlankOrMinus checks what we pass; here either form reads
  // back as the number.
  EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 41);

  Settings = SettingsRecord{};
  LoadSettings(nullptr);
  EXPECT_EQ(Settings.MaxFileID, 41);
  EXPECT_EQ(Settings.FontName, L"Arial");
  EXPECT_EQ(Settings.ViewDeleted, 1);
  EXPECT_EQ(Settings.Left, 120);
  EXPECT_EQ(Settings.Top, 130);
  EXPECT_EQ(Settings.Width, 640);
  EXPECT_EQ(Settings.Height, 350);
}

TEST_F(SettingsFileTest, LoadPlacesAndSizesTheWindow) {
  const RECT outer = LoadIntoWindowAndSave("Left=210\r\nTop=220\r\nWidth=500\r\nHeight=300\r\n");
  EXPECT_EQ(outer.left, 210);
  EXPECT_EQ(outer.top, 220);
  EXPECT_EQ(outer.right - outer.left, 500);
  EXPECT_EQ(outer.bottom - outer.top, 300);
}

// Hand-edited values: every flag reads as 0 or 1, and the numbers that feed window and font
// arithmetic stay within ranges where it cannot overflow.
TEST_F(SettingsFileTest, HandEditedValuesReadAsFlagsAndWithinTheirRanges) {
  struct Case {
    const char* line;
    int32_t SettingsRecord::*field;
    int32_t value;
  } cases[] = {
      {"ViewDeleted=2", &SettingsRecord::ViewDeleted, 1},
      {"MiniMode=-1", &SettingsRecord::MiniMode, 1},
      {"Silent=7x", &SettingsRecord::Silent, 1},
      {"UseRecycleBin=0", &SettingsRecord::UseRecycleBin, 0},
      {"ConfirmationRequired=abc", &SettingsRecord::ConfirmationRequired, 0},
      {"EnableBackup=99999999999", &SettingsRecord::EnableBackup, 1},
      {"FontSize=99999999999", &SettingsRecord::FontSize, 1638},
      {"FontSize=-12", &SettingsRecord::FontSize, 0},
      {"FontSize=72", &SettingsRecord::FontSize, 72},
      {"Width=2147483647", &SettingsRecord::Width, 32767},
      {"Width=200", &SettingsRecord::Width, 200},
      {"Height=150", &SettingsRecord::Height, 150},
      {"Left=-99999", &SettingsRecord::Left, -32768},
      {"Top=40000", &SettingsRecord::Top, 32767},
      {"FontAttr=17", &SettingsRecord::FontAttr, 17},
      {"MaxFileID=2147483647", &SettingsRecord::MaxFileID, INT32_MAX},
  };
  for (const Case& c : cases) {
    WriteIni(std::string(c.line) + "\r\n");
    Settings = SettingsRecord{};
    LoadSettings(nullptr);
    EXPECT_EQ(Settings.*c.field, c.value) << c.line;
  }
}

// A window whose saved rectangle lies on no monitor comes back onto the nearest one's work area;
// one that is partly visible stays where it was put.
TEST_F(SettingsFileTest, WindowOffEveryMonitorIsMovedOntoTheNearestWorkArea) {
  struct Case {
    const char* settings;
    bool moved;
  } cases[] = {
      {"Left=-20000\r\nTop=-20000\r\nWidth=500\r\nHeight=300\r\n", true},
      {"Left=30000\r\nTop=150\r\nWidth=500\r\nHeight=300\r\n", true},
      {"Left=150\r\nTop=99999\r\nWidth=500\r\nHeight=300\r\n", true},
      {"Left=-100\r\nTop=-50\r\nWidth=500\r\nHeight=300\r\n", false},
  };
  for (const Case& c : cases) {
    const RECT outer = LoadIntoWindowAndSave(c.settings);

    EXPECT_EQ(outer.right - outer.left, 500) << c.settings;
    EXPECT_EQ(outer.bottom - outer.top, 300) << c.settings;
    if (c.moved) {
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&outer, MONITOR_DEFAULTTONULL), &monitor))
          << c.settings;
      RECT inside{};
      IntersectRect(&inside, &outer, &monitor.rcWork);
      EXPECT_TRUE(EqualRect(&inside, &outer)) << c.settings << ": wholly on the work area";
    } else {
      EXPECT_EQ(outer.left, -100);
      EXPECT_EQ(outer.top, -50);
    }
    EXPECT_EQ(SettingNumber(ReadValue(L"Left")), outer.left) << "saved from where it came back";
    EXPECT_EQ(SettingNumber(ReadValue(L"Top")), outer.top);
  }
}

TEST_F(SettingsFileTest, MinimisedOrMaximisedWindowLeavesGeometryAsItWas) {
  for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
    WriteIni("Left=11\r\nTop=12\r\nWidth=613\r\nHeight=314\r\n");
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 60, 700, 500, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    ShowWindow(window, show);
    ASSERT_TRUE(show == SW_MINIMIZE ? IsIconic(window) : IsZoomed(window));
    Settings.MaxFileID = 3;
    SaveSettings(window);
    DestroyWindow(window);
    EXPECT_EQ(SettingNumber(ReadValue(L"Left")), 11) << show;
    EXPECT_EQ(SettingNumber(ReadValue(L"Top")), 12) << show;
    EXPECT_EQ(SettingNumber(ReadValue(L"Width")), 613) << show;
    EXPECT_EQ(SettingNumber(ReadValue(L"Height")), 314) << show;
    EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 3) << "the other keys are still written";
  }
}

TEST_F(SettingsFileTest, WithoutAWindowNoGeometryIsWrittenToANewFile) {
  SaveSettings(nullptr);
  EXPECT_EQ(ReadValue(L"Left"), L"<missing>");
  EXPECT_NE(ReadValue(L"ConfirmationRequired"), L"<missing>");
}

// A save writes only what changed, yet the file always ends as a save of every key would leave
// it: also when another program changed or removed the file, or a key, since the last save.
TEST_F(SettingsFileTest, SaveAfterSaveLeavesWhatAFullSaveWould) {
  struct Case {
    const char* what;
    std::function<void()> between;  // what happens to the file between the two saves
  };
  const std::wstring file = SettingsFile();
  const Case cases[] = {
      {"nothing", [] {}},
      {"another program's edit",
       [&] { WritePrivateProfileStringW(L"All", L"FontName", L"Courier", file.c_str()); }},
      {"a key removed",
       [&] { WritePrivateProfileStringW(L"All", L"FontSize", nullptr, file.c_str()); }},
      {"the file removed", [&] { DeleteFileW(file.c_str()); }},
  };
  for (const Case& c : cases) {
    DeleteFileW(file.c_str());
    Settings = SettingsRecord{};
    Settings.FontName = L"Arial";
    Settings.FontSize = 12;
    SaveSettings(nullptr);
    c.between();
    Settings.MaxFileID = 7;
    SaveSettings(nullptr);
    const std::map<std::wstring, std::wstring> saved = KeysInFile();

    DeleteFileW(file.c_str());
    SaveSettings(nullptr);  // a save into a new file writes every key
    EXPECT_EQ(saved, KeysInFile()) << c.what;
    EXPECT_EQ(ReadValue(L"FontName"), L"Arial") << c.what;
  }
}

}  // namespace

// A window too small for its toolbar and list (a negative, empty or tiny size, a window dragged
// that small) comes back at the default size, and is saved so.
TEST_F(SettingsFileTest, UnusableWidthOrHeightReadsAsTheDefault) {
  struct Case {
    const char* settings;
    LONG width, height;
  } cases[] = {
      {"Width=-300\r\nHeight=-5\r\n", 900, 400}, {"Width=112\r\nHeight=27\r\n", 900, 400},
      {"Width=\r\nHeight=\r\n", 900, 400},       {"Width=199\r\nHeight=300\r\n", 900, 300},
      {"Width=500\r\nHeight=149\r\n", 500, 400}, {"Width=200\r\nHeight=150\r\n", 200, 150},
  };
  for (const Case& c : cases) {
    const RECT outer = LoadIntoWindowAndSave(std::string("Left=10\r\nTop=10\r\n") + c.settings);
    EXPECT_EQ(outer.right - outer.left, c.width) << c.settings;
    EXPECT_EQ(outer.bottom - outer.top, c.height) << c.settings;
    EXPECT_EQ(SettingNumber(ReadValue(L"Width")), c.width) << c.settings;
    EXPECT_EQ(SettingNumber(ReadValue(L"Height")), c.height) << c.settings;
  }
}

// A save never writes into the settings file itself: a temporary file beside it takes the file's
// place once it is whole. Keys and sections that are not the program's stay; a temporary file
// left by a crash is removed by the next start or save.
TEST_F(SettingsFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const std::wstring temp = SettingsTempFile();
  EXPECT_EQ(temp, folder_ + L"tool.ini.saving");
  WriteIni("FontName=Arial\r\nYourKey=kept\r\n[Other]\r\nx=1\r\n");
  std::ofstream(temp.c_str(), std::ios::binary) << "[All]\r\nFontName=half writ";
  LoadSettings(nullptr);
  EXPECT_EQ(Settings.FontName, L"Arial");
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES) << "removed at start";

  std::ofstream(temp.c_str(), std::ios::binary) << "stale";
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_READONLY);
  Settings.MaxFileID = 5;
  SaveSettings(nullptr);
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES) << "removed by the save";
  EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 5);
  EXPECT_EQ(ReadValue(L"YourKey"), L"kept");
  wchar_t other[16] = {};
  GetPrivateProfileStringW(L"Other", L"x", L"", other, 16, SettingsFile().c_str());
  EXPECT_STREQ(other, L"1");
  EXPECT_EQ(KeysInFile().size(), 21u) << "the 20 keys of a save without a window, and YourKey";
}

// Every way a save can fail says so (the File ID reservation relies on it) and leaves the file as
// it was: here a temporary file that cannot be written (a folder in its place), with and without a
// settings file to start from. (A settings file that cannot be read to its end is a failed save
// too; Wine does not refuse a read of a range that another handle has locked, so that case cannot
// be made here.)
TEST_F(SettingsFileTest, EveryFailedSaveSaysSoAndLeavesTheFileAsItWas) {
  for (const char* before : {"[All]\r\nMaxFileID=7\r\n[Other]\r\nkeep=this\r\n", ""}) {
    const bool fileThere = *before != '\0';
    SCOPED_TRACE(fileThere ? "with a settings file" : "no settings file yet");
    DeleteFileW(SettingsFile().c_str());
    if (fileThere) std::ofstream(SettingsFile().c_str(), std::ios::binary) << before;
    ASSERT_TRUE(CreateDirectoryW(SettingsTempFile().c_str(), nullptr));
    Settings.MaxFileID = 9;

    EXPECT_FALSE(SaveSettings(nullptr));

    RemoveDirectoryW(SettingsTempFile().c_str());
    if (fileThere) {
      std::ifstream in(SettingsFile().c_str(), std::ios::binary);
      const std::string after((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(GetFileAttributesW(SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(SaveSettings(nullptr)) << "and the next save that can be made is";
    EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 9);
  }
}

// Another running copy's save between two of this copy's: its File IDs are never issued again
// (MaxFileID never goes down), and its edit is seen even when it has the same size and the same
// last-write time as this copy's last save (a volume that keeps times to 2 seconds).
TEST_F(SettingsFileTest, ASaveAfterAnotherCopysSaveMergesMaxFileIdAndSeesEveryEdit) {
  const std::wstring file = SettingsFile();
  struct Case {
    const char* what;
    std::wstring key, value;
    bool keepTime;
  } cases[] = {
      {"a higher MaxFileID", L"MaxFileID", L"9", false},
      {"a higher MaxFileID, same size and time", L"MaxFileID", L"9", true},
      {"another key, same size and time", L"FontName", L"Arimo", true},
  };
  for (const Case& c : cases) {
    DeleteFileW(file.c_str());
    Settings = SettingsRecord{};
    Settings.FontName = L"Arial";
    Settings.MaxFileID = 2;
    SaveSettings(nullptr);
    FILETIME written{};
    {
      HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      GetFileTime(h, nullptr, nullptr, &written);
      CloseHandle(h);
    }
    WritePrivateProfileStringW(L"All", c.key.c_str(), c.value.c_str(), file.c_str());
    if (c.keepTime) {
      HANDLE h =
          CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      SetFileTime(h, nullptr, nullptr, &written);
      CloseHandle(h);
    }
    Settings.SearchTerm = L"next";
    SaveSettings(nullptr);
    EXPECT_EQ(ReadValue(L"FontName"), L"Arial") << c.what;
    EXPECT_EQ(ReadValue(L"SearchTerm"), L"next") << c.what;
    const int32_t expected = c.key == L"MaxFileID" ? 9 : 2;
    EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), expected) << c.what;
    EXPECT_EQ(Settings.MaxFileID, expected) << c.what << ": and the next ID comes after it";
  }
}

// A new reservation issues its first ID only inside the save, from the larger of this copy's
// MaxFileID and the one another running copy wrote to the file since; a save that fails issues
// none (the store then refuses the file), and the reservation is not taken for held.
TEST_F(SettingsFileTest, AReservationStartsAboveAnotherCopysIdsAndNeedsItsSave) {
  Settings.MaxFileID = 3;
  SaveSettings(nullptr);
  WritePrivateProfileStringW(L"All", L"MaxFileID", L" 40", SettingsFile().c_str());  // the other
  EXPECT_EQ(IssueNextFileId(0), 41);
  EXPECT_GE(SettingNumber(ReadValue(L"MaxFileID")), 41 + 100);
  EndFileIdReservation();
  EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 41);

  // A folder where the save writes its temporary file: the save cannot be made.
  ASSERT_TRUE(CreateDirectoryW(SettingsTempFile().c_str(), nullptr));
  EXPECT_EQ(IssueNextFileId(0), kFileIdNotReserved);
  EXPECT_EQ(IssueNextFileId(0), kFileIdNotReserved) << "no reservation was taken";
  RemoveDirectoryW(SettingsTempFile().c_str());
  const int32_t next = IssueNextFileId(0);
  EXPECT_GT(next, 41);
  EXPECT_GE(SettingNumber(ReadValue(L"MaxFileID")), next);
  EndFileIdReservation();
}

// File IDs are reserved in the settings file before they are issued: one save for a block of
// IDs, and at the end of the store command MaxFileID is the last ID issued again.
TEST_F(SettingsFileTest, FileIdsAreReservedAheadAndTheReservationIsGivenBack) {
  Settings.MaxFileID = 10;
  EXPECT_EQ(IssueNextFileId(0), 11);
  const int32_t reserved = SettingNumber(ReadValue(L"MaxFileID"));
  EXPECT_GE(reserved, 11 + 100) << "a block, not one ID";
  DeleteFileW(SettingsFile().c_str());
  for (int32_t id = 12; id <= 60; ++id) ASSERT_EQ(IssueNextFileId(id - 1), id);
  EXPECT_EQ(GetFileAttributesW(SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES)
      << "IDs inside the reservation save nothing";
  EXPECT_EQ(IssueNextFileId(500), 501) << "the database's highest ID counts";
  EndFileIdReservation();
  EXPECT_EQ(SettingNumber(ReadValue(L"MaxFileID")), 501);
}
