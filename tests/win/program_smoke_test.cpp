// The built program from the outside: quillbay.exe is copied into a program folder of the test's
// own (so its data folder and settings file are private) and started as a separate process with
// a command line. The test reads back the database file's bytes, the settings file and the exit
// code, and watches the process's windows.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/file_walk.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "database/record_seal.h"
#include "database/reports.h"
#include "database/sha256.h"
#include "state/ansi_text.h"
#include "tests/support/file_events.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/support/setting_keys.h"
#include "tests/support/sparse_file.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"

namespace {

int32_t Int32At(const std::string& bytes, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

std::string TextAt(const std::string& bytes, size_t offset, size_t width) {
  std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

struct Record {
  std::string originalPath, fileExt, description;
  int32_t fileSize, fileId, activeFlag;
  std::string content;
};

// The database file as the sequence of whole records it must be.
std::vector<Record> ParseDatabase(const std::string& bytes) {
  std::vector<Record> records;
  size_t position = 0;
  while (position < bytes.size()) {
    EXPECT_LE(position + 500, bytes.size()) << "a header cut short at " << position;
    if (position + 500 > bytes.size()) break;
    std::string header = bytes.substr(position, 500);
    Record r{TextAt(header, 0, 260), TextAt(header, 260, 10), TextAt(header, 326, 100),
             Int32At(header, 270),   Int32At(header, 318),    Int32At(header, 322),
             std::string()};
    EXPECT_GE(r.fileSize, 0);
    EXPECT_LE(position + 500 + size_t(r.fileSize), bytes.size()) << "content cut short";
    if (r.fileSize < 0 || position + 500 + size_t(r.fileSize) > bytes.size()) break;
    r.content = bytes.substr(position + 500, size_t(r.fileSize));
    // Reserved holds the seal of exactly this content (records the tests wrote themselves are
    // not sealed); the seal covers the case mask after it.
    FileHeader sealed;
    header.copy(reinterpret_cast<char*>(sealed.bytes.data()), sealed.bytes.size());
    const SealState seal = SealStateOf(sealed, Sha256Of(r.content.data(), r.content.size()));
    EXPECT_TRUE(seal == SealState::Intact || seal == SealState::NotSealed) << SealStateText(seal);
    records.push_back(r);
    position += 500 + size_t(r.fileSize);
  }
  return records;
}

struct Outcome {
  DWORD exitCode = 0xFFFFFFFF;
  ULONGLONG milliseconds = 0;
  bool windowShown = false;
};

// A program folder holding a private copy of the built program.
class ProgramSmokeTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::wstring built = BuiltProgram();
    if (built.empty()) GTEST_SKIP() << "QB_PROGRAM is not set";
    program_ = Folder() + L"\\";
    sources_ = program_ + L"sources\\";
    CreateDirectoryW(sources_.c_str(), nullptr);
    exe_ = program_ + L"quillbay.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe_.c_str(), FALSE)) << ToAnsi(built);
  }

  int IniNumber(const wchar_t* key) const { return _wtoi(ReadSetting(key).c_str()); }

  // Starts the program with tail and waits for it to end. onWindow runs once, when the process
  // first shows a window; it is expected to close the program.
  Outcome Run(const std::wstring& tail, void (*onWindow)(HWND) = nullptr) {
    Outcome outcome;
    PROCESS_INFORMATION process{};
    ULONGLONG start = GetTickCount64();
    if (!Start(tail, process)) return outcome;
    bool windowHandled = false;
    constexpr ULONGLONG kGiveUp = 120000;
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
      if (HWND window = VisibleWindowOf(process.dwProcessId)) {
        outcome.windowShown = true;
        if (onWindow && !windowHandled) {
          windowHandled = true;
          onWindow(window);
        }
      }
      if (GetTickCount64() - start > kGiveUp) {
        ADD_FAILURE() << "the program did not end";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
        break;
      }
    }
    outcome.milliseconds = GetTickCount64() - start;
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
  }

  // Starts the program with tail in the sources folder.
  bool Start(const std::wstring& tail, PROCESS_INFORMATION& process) {
    std::wstring commandLine = L"\"" + exe_ + L"\"" + (tail.empty() ? L"" : L" " + tail);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       sources_.c_str(), &startup, &process)) {
      return true;
    }
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return false;
  }

  // Starts the program with tail and kills it the moment the database file has grown past
  // minimumLength. Returns whether it was killed (false: it ended first, or never got there).
  bool KillOnceTheDatabaseGrows(const std::wstring& tail, int64_t minimumLength) {
    return KillWhen(tail, [&] { return LengthOf(DatabasePath()) > minimumLength; });
  }

  static int64_t LengthOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  // Starts the program with tail and kills it the moment moment() holds, which is asked over and
  // over while the program runs. Returns whether it was killed (false: it ended first).
  bool KillWhen(const std::wstring& tail, const std::function<bool()>& moment) {
    PROCESS_INFORMATION process{};
    if (!Start(tail, process)) return false;
    bool killed = false;
    const ULONGLONG start = GetTickCount64();
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
           GetTickCount64() - start < 120000) {
      if (moment()) {
        killed = TerminateProcess(process.hProcess, 99) != 0;
        break;
      }
    }
    if (!killed) TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return killed;
  }

  // No database and an empty data folder (read-only copies too), with backup copies switched on:
  // each case of a kill test starts from here.
  void StartEmptyWithBackupCopiesOn(const std::wstring& data) {
    DeleteFileW(DatabasePath().c_str());
    for (const std::wstring& name : FilesMatching(data + L"*")) {
      SetFileAttributesW((data + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((data + name).c_str());
    }
    WriteSettingsText("[All]\r\nEnableBackup=1\r\n");
  }

  // Every record has exactly one backup copy in the data folder, holding its content byte for
  // byte, and every backup copy there is a record's.
  void ExpectEachRecordWithItsCopyAndNoOtherCopy(const std::vector<Record>& records) {
    const std::wstring data = program_ + L"data\\";
    std::vector<std::wstring> expected;
    for (const Record& record : records) {
      wchar_t prefix[32];
      swprintf(prefix, 32, L"quillbay_%06d_", record.fileId);
      const std::vector<std::wstring> copy = FilesMatching(data + prefix + L"*.bak");
      ASSERT_EQ(copy.size(), 1u) << record.fileId;
      EXPECT_TRUE(ReadFileBytes(data + copy[0]) == record.content) << record.fileId;
      expected.push_back(copy[0]);
    }
    std::vector<std::wstring> copies = FilesMatching(data + L"quillbay_*.bak");
    std::sort(copies.begin(), copies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies, expected) << "a copy of a record that was never stored";
  }

  std::wstring program_, sources_, exe_;
};

// n bytes in which every 4-byte word tells its own position, so a shifted or zero-filled part
// shows.
std::string NumberedBytes(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  for (size_t at = 0; at < n; at += 4) {
    const uint32_t word = uint32_t(at / 4) * 2654435761u ^ seed;
    std::memcpy(&bytes[at], &word, std::min<size_t>(4, n - at));
  }
  return bytes;
}

// The real program killed in the middle of a quiet store of a large file: the next run stores
// another file and the large one again, and both are restored byte for byte. The original of the
// killed store is still on disk, although DeleteOriginal is on.
TEST_F(ProgramSmokeTest, KilledStoreIsUndoneAndTheNextStoresRestoreByteForByte) {
  WriteSettingsText("[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\nEnableBackup=0\r\n");
  const std::string large = NumberedBytes(256u << 20, 5), small = NumberedBytes(70000, 6);
  const std::wstring largeName = sources_ + L"large.bin", smallName = sources_ + L"small.bin";
  PutFile(largeName, large);
  PutFile(smallName, small);

  if (!KillOnceTheDatabaseGrows(L"quiet \"" + largeName + L"\"", 500)) {
    GTEST_SKIP() << "the store finished before the test could kill it";
  }
  EXPECT_LT(DatabaseBytes().size(), 500 + large.size()) << "killed in the middle of the store";
  EXPECT_TRUE(ReadFileBytes(largeName) == large) << "the original stays until the store is done";

  Outcome next = Run(L"quiet \"" + smallName + L"\" \"" + largeName + L"\"");
  EXPECT_EQ(next.exitCode, 0u);

  const std::vector<Record> records = ParseDatabase(DatabaseBytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GT(records[0].fileId, 0);
  EXPECT_GT(records[1].fileId, records[0].fileId);
  const std::string restored = ToAnsi(program_ + L"restored.bin");
  ASSERT_EQ(WriteContentToFile(records[0].fileId, restored), IoError::None);
  EXPECT_TRUE(ReadFileBytes(FromAnsi(restored)) == small);
  ASSERT_EQ(WriteContentToFile(records[1].fileId, restored), IoError::None);
  EXPECT_TRUE(ReadFileBytes(FromAnsi(restored)) == large);
  EXPECT_FALSE(PathExists(largeName));
  EXPECT_FALSE(PathExists(smallName));
}

// The real program killed at the moments its settings are saved (a quiet store saves them when
// its window ends, when it takes File IDs and when the store is done) and while it appends: the
// settings file is never left empty or half written, so the user's options survive every kill,
// and its MaxFileID is never below a File ID that reached the database file, so no ID is issued
// twice.
TEST_F(ProgramSmokeTest, KillsDuringQuietStoresLeaveWholeSettingsAndNoFileIdIssuedTwice) {
  const std::string options =
      "[All]\r\nLeft=123\r\nTop=77\r\nWidth=640\r\nHeight=300\r\nFontName=Courier New\r\n"
      "EnableBackup=0\r\nAutoOverWrite=1\r\nConfirmationRequired=0\r\n";
  WriteSettingsText(options);
  // Files of one size, so that the records of a store the kill cut short can be found by
  // position: the command's first header says "unfinished" instead of giving its size.
  constexpr size_t kSize = 3000, kRecord = 500 + kSize;
  const std::wstring folder = sources_ + L"many\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int i = 0; i < 40; ++i) {
    PutFile(folder + L"f" + std::to_wstring(i) + L".bin", NumberedBytes(kSize, uint32_t(i)));
  }
  const std::wstring settings = SettingsPath(), temp = settings + L".saving";
  int kills = 0;
  for (int run = 0; run < 16; ++run) {
    const int64_t startLength = LengthOf(DatabasePath());
    const int64_t settingsLength = LengthOf(settings);
    const ULONGLONG settingsTime = [&] {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      GetFileAttributesExW(settings.c_str(), GetFileExInfoStandard, &data);
      return (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) |
             data.ftLastWriteTime.dwLowDateTime;
    }();
    int signsSeen = 0;
    bool inSave = false;
    const int aimAtSign = run % 4 + 1;
    const int64_t before = std::max<int64_t>(startLength, 0);
    const bool killed = KillWhen(L"quiet \"" + folder + L"\"", [&] {
      if (run >= 12) {
        // The settings file written in place would be cut short at this moment.
        const int64_t length = LengthOf(settings);
        return length >= 0 && length < settingsLength;
      }
      if (run >= 8) {
        // Every record written: the kill falls around the store's flush and its last save.
        return LengthOf(DatabasePath()) >= before + 40 * int64_t(kRecord) - (run - 8) * 1000;
      }
      if (run >= 4) return LengthOf(DatabasePath()) > before + int64_t(run - 3) * 7 * kRecord;
      // A save is under way: its temporary file exists, or the settings file itself changed.
      WIN32_FILE_ATTRIBUTE_DATA data{};
      const bool exists = GetFileAttributesExW(settings.c_str(), GetFileExInfoStandard, &data);
      const ULONGLONG time = (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             data.ftLastWriteTime.dwLowDateTime;
      const bool saving = PathExists(temp) || !exists ||
                          (time != settingsTime && LengthOf(settings) != settingsLength);
      if (saving && !inSave) ++signsSeen;
      inSave = saving;
      return saving && signsSeen >= aimAtSign;
    });
    if (!killed) continue;
    ++kills;
    for (const char* key : {"FontName", "AutoOverWrite", "ConfirmationRequired", "Left"}) {
      EXPECT_NE(ReadSetting(FromAnsi(key)), L"<missing>") << "run " << run << ": " << key;
    }
    EXPECT_EQ(ReadSetting(L"FontName"), L"Courier New") << "run " << run;
    EXPECT_EQ(IniNumber(L"AutoOverWrite"), 1) << "run " << run;
    EXPECT_EQ(IniNumber(L"Left"), 123) << "run " << run;
    // Every File ID in the database file, the killed store's included, is covered by MaxFileID.
    const std::string bytes = DatabaseBytes();
    int32_t highest = 0;
    for (size_t at = 0; at + 500 <= bytes.size(); at += kRecord) {
      highest = std::max(highest, Int32At(bytes, at + 318));
    }
    EXPECT_LE(highest, IniNumber(L"MaxFileID")) << "run " << run;
  }
  EXPECT_GT(kills, 0) << "no run could be killed";
  Outcome last = Run(L"quiet \"" + folder + L"\"");
  EXPECT_EQ(last.exitCode, 0u);
  EXPECT_FALSE(PathExists(temp)) << "the next start removes what a killed save left";
  EXPECT_EQ(ReadSetting(L"FontName"), L"Courier New");
  std::vector<int32_t> ids;
  for (const Record& r : ParseDatabase(DatabaseBytes())) ids.push_back(r.fileId);
  ASSERT_GE(ids.size(), 40u);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a File ID issued twice";
  EXPECT_EQ(IniNumber(L"MaxFileID"), ids.back()) << "the reservation given back after the store";
}

// The real program killed in the middle of a backed-up quiet store of many files, while it appends
// them: after the next start (a quiet store of one more file) the killed store is either cut off
// whole or, when the kill came after its commit, stored whole, and either way every record has
// exactly one backup copy and no copy lacks its record; no temporary copy is left.
TEST_F(ProgramSmokeTest, KilledBackedUpStoreLeavesNoBackupCopyOfARecordNeverStored) {
  WriteSettingsText("[All]\r\nEnableBackup=1\r\n");
  const std::wstring folder = sources_ + L"many\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  constexpr size_t kFiles = 30;
  for (size_t i = 0; i < kFiles; ++i) {
    PutFile(folder + L"f" + std::to_wstring(i) + L".bin", NumberedBytes(200000, uint32_t(i)));
  }
  const std::wstring data = program_ + L"data\\";
  if (!KillOnceTheDatabaseGrows(L"quiet \"" + folder + L"\"", 10 * 200500)) {
    GTEST_SKIP() << "the store finished before the test could kill it";
  }

  const std::wstring one = sources_ + L"one.txt";
  PutFile(one, "one");
  EXPECT_EQ(Run(L"quiet \"" + one + L"\"").exitCode, 0u);
  EXPECT_EQ(FilesMatching(data + L"*.saving"), std::vector<std::wstring>());
  const std::vector<Record> records = ParseDatabase(DatabaseBytes());
  ASSERT_TRUE(records.size() == 1 || records.size() == kFiles + 1) << records.size();
  EXPECT_EQ(records.back().content, "one");
  ExpectEachRecordWithItsCopyAndNoOtherCopy(records);
}

// A backed-up store of many files holds only so many copies open: it stores its records in parts
// as it goes. Killed after its first part, what that part stored stays, each record with its
// backup copy byte for byte, and nothing of the part it was in is left: no record, no copy.
TEST_F(ProgramSmokeTest, KilledLongBackedUpStoreKeepsEveryPartItStoredWithItsCopies) {
  WriteSettingsText("[All]\r\nEnableBackup=1\r\n");
  const std::wstring folder = sources_ + L"long\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  constexpr int kFiles = 1500;
  constexpr size_t kSize = 64;
  for (int i = 0; i < kFiles; ++i) {
    PutFile(folder + L"f" + std::to_wstring(i) + L".bin", NumberedBytes(kSize, uint32_t(i)));
  }
  const std::wstring data = program_ + L"data\\";
  if (!KillOnceTheDatabaseGrows(L"quiet \"" + folder + L"\"", 800 * (500 + int64_t(kSize)))) {
    GTEST_SKIP() << "the store finished before the test could kill it";
  }
  const std::wstring one = sources_ + L"one.txt";
  PutFile(one, "one");
  EXPECT_EQ(Run(L"quiet \"" + one + L"\"").exitCode, 0u);

  const std::vector<Record> records = ParseDatabase(DatabaseBytes());
  ASSERT_GT(records.size(), 1u) << "the killed store kept the part it had stored";
  EXPECT_LT(records.size(), size_t(kFiles)) << "killed before its end";
  ExpectEachRecordWithItsCopyAndNoOtherCopy(records);
}

// The real program killed right after a file event of a backup copy during a backed-up quiet store
// of 600 files (which stores its records in parts of 512): at the create of a copy (the moment
// before it is marked to be removed on close), and at its close (when it takes its name for good),
// in the first part, at the first part's last copy, in the last part. After the next start every
// record has exactly one whole backup copy, no copy lacks its record, no file is left empty or
// part written under a copy's name, and no journal is left.
TEST_F(ProgramSmokeTest, KillsAtEveryBackupCopyEventLeaveEachRecordWithItsCopyAndNoOtherCopy) {
  if (!FileEventHelperPresent()) GTEST_SKIP() << "QB_AT_FILE_EVENT is not set";
  const std::wstring folder = sources_ + L"parts\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    PutFile(folder + L"f" + std::to_wstring(i) + L".bin", NumberedBytes(64, uint32_t(i)));
  }
  const std::wstring data = program_ + L"data\\";
  CreateDirectoryW(data.c_str(), nullptr);
  const std::wstring one = sources_ + L"one.txt";
  PutFile(one, "one");
  struct Case {
    const char* kind;
    int count;
  };
  for (const Case c :
       {Case{"create", 1}, Case{"create", 7}, Case{"create", 513}, Case{"close_write", 1},
        Case{"close_write", 300}, Case{"close_write", 512}, Case{"close_write", 600}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.count));
    StartEmptyWithBackupCopiesOn(data);
    const StoppedRun run =
        RunProgramKilledAt(exe_, L"quiet \"" + folder + L"\"", Folder(),
                           FileEvent{{data}, c.kind, L"quillbay_*.bak", c.count});
    ASSERT_TRUE(run.killedAtEvent) << run.report;
    EXPECT_EQ(Run(L"quiet \"" + one + L"\"").exitCode, 0u);
    ExpectEachRecordWithItsCopyAndNoOtherCopy(ParseDatabase(DatabaseBytes()));
    EXPECT_EQ(FilesMatching(data + L"*.journal"), std::vector<std::wstring>());
  }
}

// The real program killed while the backup copy of a large file is still being written behind
// the store, its content waiting for the copies' threads, in a backed-up quiet store of it and 20
// small files: at that copy's create, at its close (when it takes its name for good), and at the
// create of a small file's copy. After the next start every record has exactly one whole backup
// copy, no copy lacks its record and no journal is left.
TEST_F(ProgramSmokeTest, KillsWhileALargeCopyIsWrittenBehindTheStoreLeaveEachRecordWithItsCopy) {
  if (!FileEventHelperPresent()) GTEST_SKIP() << "QB_AT_FILE_EVENT is not set";
  const std::wstring folder = sources_ + L"large\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  PutFile(folder + L"big.bin", NumberedBytes(24u << 20, 99));
  for (int i = 0; i < 20; ++i) {
    PutFile(folder + L"s" + std::to_wstring(i) + L".bin", NumberedBytes(64, uint32_t(i)));
  }
  const std::wstring data = program_ + L"data\\";
  CreateDirectoryW(data.c_str(), nullptr);
  const std::wstring one = sources_ + L"one.txt";
  PutFile(one, "one");
  struct Case {
    const char* kind;
    const wchar_t* pattern;
    int count;
  };
  for (const Case c : {Case{"create", L"quillbay_*_big.bin.bak", 1},
                       Case{"close_write", L"quillbay_*_big.bin.bak", 1},
                       Case{"create", L"quillbay_*_s*.bin.bak", 12}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + ToAnsi(c.pattern));
    StartEmptyWithBackupCopiesOn(data);
    const StoppedRun run = RunProgramKilledAt(exe_, L"quiet \"" + folder + L"\"", Folder(),
                                              FileEvent{{data}, c.kind, c.pattern, c.count});
    ASSERT_TRUE(run.killedAtEvent) << run.report;
    EXPECT_EQ(Run(L"quiet \"" + one + L"\"").exitCode, 0u);
    ExpectEachRecordWithItsCopyAndNoOtherCopy(ParseDatabase(DatabaseBytes()));
    EXPECT_EQ(FilesMatching(data + L"*.journal"), std::vector<std::wstring>());
  }
}

TEST_F(ProgramSmokeTest, QuietRunStoresExactlyTheNamedItemsAndTellsAboutAMissingOne) {
  // Geometry saved by an earlier run must survive the saves made after the window has ended.
  WriteSettingsText("[All]\r\nLeft=123\r\nTop=77\r\nWidth=640\r\nHeight=300\r\n");
  PutFile(sources_ + L"Report With Blank.TXT", "first file\r\n");
  CreateDirectoryW((sources_ + L"Docs").c_str(), nullptr);
  PutFile(sources_ + L"Docs\\one.dat", std::string(70000, '\x5A'));
  PutFile(sources_ + L"Docs\\Empty", "");
  PutFile(sources_ + L"Docs\\hidden.txt", "hidden", FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW((sources_ + L"Docs\\sub").c_str(), nullptr);
  PutFile(sources_ + L"Docs\\sub\\deep.txt", "deep");

  Outcome first = Run(L"quiet \"" + sources_ + L"Report With Blank.TXT\" \"" + sources_ +
                      L"Docs\" \"" + sources_ + L"missing.txt\"");
  EXPECT_NE(first.exitCode, 0u) << "a missing name is not stored";
  EXPECT_FALSE(first.windowShown);

  std::vector<Record> records = ParseDatabase(DatabaseBytes());
  ASSERT_EQ(records.size(), 3u);
  const std::string lowerSources = ToAnsi(LowerCase(sources_));
  EXPECT_EQ(records[0].originalPath, lowerSources + "report with blank.txt");
  EXPECT_EQ(records[0].fileExt, "txt");
  EXPECT_EQ(records[0].description, "Text File") << "looked up with the lower-cased extension";
  EXPECT_EQ(records[0].content, "first file\r\n");
  std::vector<std::string> folderFiles{records[1].originalPath, records[2].originalPath};
  std::sort(folderFiles.begin(), folderFiles.end());
  EXPECT_EQ(folderFiles, (std::vector<std::string>{lowerSources + "docs\\empty",
                                                   lowerSources + "docs\\one.dat"}));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].fileId, int32_t(i + 1));
    EXPECT_EQ(records[i].activeFlag, 1);
  }
  for (const Record& r : records) {
    if (r.originalPath == lowerSources + "docs\\one.dat") {
      EXPECT_EQ(r.content, std::string(70000, 'Z'));
    } else if (r.originalPath == lowerSources + "docs\\empty") {
      EXPECT_EQ(r.fileSize, 0);
    }
  }

  EXPECT_EQ(IniNumber(L"MaxFileID"), 3);
  EXPECT_EQ(IniNumber(L"Left"), 123);
  EXPECT_EQ(IniNumber(L"Top"), 77);
  EXPECT_EQ(IniNumber(L"Width"), 640);
  EXPECT_EQ(IniNumber(L"Height"), 300);
  for (const wchar_t* folder : {L"files", L"images", L"data"}) {
    EXPECT_TRUE(IsFolder(program_ + folder)) << ToAnsi(folder);
  }

  // Everything named exists: exit code 0, and the File IDs go on from the settings.
  Outcome second = Run(L"\"" + sources_ + L"Report With Blank.TXT\" QUIET");
  EXPECT_EQ(second.exitCode, 0u);
  records = ParseDatabase(DatabaseBytes());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].fileId, 4);
  EXPECT_EQ(records[3].originalPath, lowerSources + "report with blank.txt");
  EXPECT_EQ(IniNumber(L"MaxFileID"), 4);
}

TEST_F(ProgramSmokeTest, SilentRunStoresAndEndsAfterASecondWithoutShowingItsWindow) {
  WriteSettingsText("[All]\r\nSilent=1\r\n");
  PutFile(sources_ + L"a.txt", "silent content");
  Outcome outcome = Run(L"\"" + sources_ + L"a.txt\"");
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_FALSE(outcome.windowShown);
  EXPECT_GE(outcome.milliseconds, 1000u) << "the program waits a second before it ends";
  std::vector<Record> records = ParseDatabase(DatabaseBytes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].content, "silent content");
}

// Another program holds the database file while a quiet run starts, and lets it go at the
// program's count-th attempt to open it (each attempt is an open that the hold refuses), or when
// the program ends first. The exit code says exactly whether the file was stored: a hold that
// ends within the store's wait stores it and exits 0; one that outlasts it stores nothing and
// exits 1. (A run that read its list first used up the wait there, stored once the hold ended and
// exited 1 all the same, and a script that tried again stored the file twice.)
TEST_F(ProgramSmokeTest, QuietRunExitsZeroExactlyWhenItStoredPastAHeldDatabase) {
  if (!FileEventHelperPresent()) GTEST_SKIP() << "QB_AT_FILE_EVENT is not set";
  for (const int releasedAtOpen : {20, 150}) {
    SCOPED_TRACE(releasedAtOpen);
    WriteDatabase({{"c:\\a.txt", 10, 1}});
    PutFile(sources_ + L"held.txt", "stored past a held database");
    HANDLE holder =
        CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::wstring signal = Folder() + L"\\released";
    ASSERT_TRUE(SignalAtFileEvent(
        FileEvent{{DataFolderW()}, "open", L"_torveldata.bin", releasedAtOpen}, signal));
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(Start(L"quiet \"" + sources_ + L"held.txt\"", process));
    while (!PathExists(signal) && WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
    }
    CloseHandle(holder);
    const DWORD exitCode = WaitForProgram(process, 120000);
    const std::vector<Record> records = ParseDatabase(DatabaseBytes());
    const bool stored = records.size() == 2;
    EXPECT_EQ(stored, releasedAtOpen == 20) << "released within the wait, or after it";
    EXPECT_EQ(exitCode, stored ? 0u : 1u);
    if (stored) {
      EXPECT_EQ(records[1].content, "stored past a held database");
    }
  }
}

// A database of 5 GiB (a few real records and three of holes): a quiet store onto it exits 0, its
// record is found by the walk at the former end and restores byte for byte, and the Database
// Summary of the real window shows the file's true size.
TEST_F(ProgramSmokeTest, QuietStoreOntoA5GiBDatabaseAndItsSummary) {
  WriteSettingsText("[All]\r\nEnableBackup=0\r\n");
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  const int32_t kHoles = INT32_MAX;
  const std::vector<std::pair<std::string, int32_t>> pieces = {
      {"the first record", 0}, {"", kHoles}, {"past 2 GiB", 0}, {"", kHoles}, {"", 1 << 30}};
  int64_t length = 0;
  {
    DiskFile file;
    ASSERT_EQ(FileOpen(ToUtf8(DatabasePath()), OpenMode::CreateIfMissing, file), IoError::None);
    int32_t id = 0;
    for (const auto& [content, holes] : pieces) {
      FileHeader header;
      header.SetOriginalPath("c:\\docs\\record" + std::to_string(++id) + ".bin");
      header.SetFileExt("bin");
      header.SetFileSize(content.empty() ? holes : int32_t(content.size()));
      header.SetFileID(id);
      header.SetActiveFlag(id == 4 ? 0 : 1);
      const std::string bytes = std::string(header.bytes.begin(), header.bytes.end()) + content;
      ASSERT_EQ(FileSeek(file, length), IoError::None);
      ASSERT_EQ(FileWrite(file, bytes.data(), bytes.size()), IoError::None);
      length += int64_t(500) + header.FileSize();
    }
    ASSERT_EQ(FileSeek(file, length), IoError::None);
    ASSERT_EQ(FileSetEnd(file), IoError::None);
    FileClose(file);
  }
  ASSERT_GE(length, int64_t(5) << 30);
  if (!IsSparseFile(DatabasePath())) {
    DeleteFileW(DatabasePath().c_str());
    GTEST_SKIP() << "the file system makes no holes";
  }
  const std::string content = NumberedBytes(3 << 20, 7);
  const std::wstring source = sources_ + L"new.bin";
  PutFile(source, content);

  EXPECT_EQ(Run(L"quiet \"" + source + L"\"").exitCode, 0u);

  std::vector<int64_t> offsets;
  std::vector<int32_t> ids;
  struct Database db;
  ASSERT_TRUE(OpenDatabase(db));
  EXPECT_EQ(db.length, length + 500 + int64_t(content.size()));
  ASSERT_EQ(ScanRecords(db,
                        [&](const RecordCursor& record) {
                          offsets.push_back(record.headerAt);
                          ids.push_back(record.header.FileID());
                          return Visit::Continue;
                        }),
            IoError::None);
  EXPECT_EQ(WalkWholeFile(db).end, WalkEnd::AtEnd);
  CloseDatabase(db);
  ASSERT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(offsets.back(), length);
  const std::string restored = ToAnsi(program_ + L"restored.bin");
  ASSERT_EQ(WriteContentToFile(6, restored), IoError::None);
  EXPECT_TRUE(ReadFileBytes(FromAnsi(restored)) == content);

  // The summary as the real window shows it: its message box's text.
  static std::wstring summary;
  summary.clear();
  const Outcome normal = Run(L"", [](HWND window) {
    PostMessageW(window, WM_COMMAND, ID_MENU_DATABASE_SUMMARY, 0);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const ULONGLONG start = GetTickCount64();
    HWND box = nullptr;
    while (!box && GetTickCount64() - start < 60000) {
      box = FindWindowW(L"#32770", L"Database Summary");
      DWORD owner = 0;
      if (box) GetWindowThreadProcessId(box, &owner);
      if (owner != process) box = nullptr;
      if (!box) Sleep(20);
    }
    if (box) {
      wchar_t text[1024] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 1024);
      summary = text;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(normal.exitCode, 0u);
  const std::string total = GroupedNumber(length + 500 + int64_t(content.size()));
  EXPECT_NE(summary.find(L"Database Size: " + FromAnsi(total) + L" bytes"), std::wstring::npos)
      << ToAnsi(summary);
  EXPECT_EQ(FromAnsi(DatabaseSummaryText()), summary);
  DeleteFileW(DatabasePath().c_str());
}

TEST_F(ProgramSmokeTest, NormalStartAndSystemCloseSaveTheSettings) {
  Outcome outcome = Run(L"", [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_TRUE(outcome.windowShown);
  EXPECT_EQ(outcome.exitCode, 0u);
  for (const std::wstring& key : SettingKeysInOrder()) {
    EXPECT_NE(ReadSetting(key), L"<missing>") << ToAnsi(key);
  }
  EXPECT_EQ(IniNumber(L"Width"), 900);
  EXPECT_EQ(IniNumber(L"Height"), 400);
  EXPECT_EQ(DatabaseBytes(), "") << "the list load creates an empty database";
  EXPECT_EQ(GetFileAttributesW(DatabasePath().c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

}  // namespace

// The program's own files are opened by their UTF-16 names, so it starts, stores and saves its
// settings from a program folder that the ANSI code page cannot name (only the stored paths are
// ANSI text). The folder is fresh: the program makes its data folder itself.
TEST_F(ProgramSmokeTest, FolderOutsideTheCodePageStartsAndStores) {
  const std::wstring folder = program_ + kNameOutsideCodePage + L"\\";
  if (FitsAnsiCodePage(folder)) GTEST_SKIP() << "code page " << GetACP() << " holds every name";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(exe_.c_str(), (folder + L"quillbay.exe").c_str(), FALSE));
  exe_ = folder + L"quillbay.exe";
  PutFile(sources_ + L"a.txt", "content");

  Outcome quiet = Run(L"quiet \"" + sources_ + L"a.txt\"");
  EXPECT_EQ(quiet.exitCode, 0u);
  EXPECT_FALSE(quiet.windowShown);
  const std::vector<Record> records =
      ParseDatabase(ReadFileBytes(folder + L"data\\_torveldata.bin"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].originalPath, ToAnsi(LowerCase(sources_)) + "a.txt");
  EXPECT_EQ(records[0].content, "content");

  // The normal start lists the stored file: its list has read the database of this folder.
  static LRESULT rowsListed;
  rowsListed = -1;
  Outcome normal = Run(L"", [](HWND window) {
    rowsListed = SendMessageW(GetDlgItem(window, IDC_FILELIST), LVM_GETITEMCOUNT, 0, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_TRUE(normal.windowShown);
  EXPECT_EQ(normal.exitCode, 0u);
  EXPECT_EQ(rowsListed, 1);
  wchar_t maxFileId[16] = {};
  GetPrivateProfileStringW(L"All", L"MaxFileID", L"", maxFileId, 16,
                           (folder + L"quillbay.ini").c_str());
  EXPECT_STREQ(maxFileId, L"1");
  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    EXPECT_TRUE(IsFolder(folder + name)) << ToUtf8(name);
  }
}
