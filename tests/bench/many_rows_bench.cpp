// Times the row commands of the real main window on a database of many records, the way a user
// runs them: start-up, Check All, restoring every checked row, Delete Checked, a reload and a
// Search that matches every row. Run by tests/bench/scale_many.sh, which makes the data
// (tests/bench/many_files.py) and measures the references; this is a benchmark, not a test.
//
// Environment: QB_BENCH_DATABASE  the database file to copy into the program folder (none: an
//                                 empty database)
//              QB_BENCH_TARGET    the empty folder that the records' original paths name
//              QB_BENCH_FILES     how many files PlainFileWrites writes into QB_BENCH_TARGET
//              QB_BENCH_SOURCE    the folder whose files PlainFileReads reads
//                                 (QB_BENCH_FILES: how many profile writes PlainProfileWrites
//                                 makes)
// Prints one line per figure: "QB_BENCH <name> <rows> <seconds>" and, for the start-up,
// "QB_BENCH peak_mib <rows> <peak working set in MiB>".
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(value, length) : std::wstring();
}

double SecondsOf(const std::function<void()>& work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  work();
  QueryPerformanceCounter(&end);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

void Print(const char* name, int rows, double value) {
  std::printf("QB_BENCH %s %d %.4f\n", name, rows, value);
  std::fflush(stdout);
}

int FilesIn(const std::wstring& folder) {
  int count = 0;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return count;
}

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory));
  return double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

class ManyRows : public GuiTest {
 protected:
  // The benchmark's database and no confirmations, then the window; returns the rows listed.
  int Open(double* seconds = nullptr) {
    const std::wstring database = Environment(L"QB_BENCH_DATABASE");
    if (!database.empty()) {
      EXPECT_TRUE(CopyFileW(database.c_str(), DatabasePath().c_str(), FALSE));
    }
    WriteSettingsText("[All]\r\nConfirmationRequired=0\r\nUseRecycleBin=0\r\n");
    const double opened = SecondsOf([&] { EXPECT_TRUE(OpenWindow(L"")); });
    if (seconds) *seconds = opened;
    return RowCount();
  }

  int CheckAllRows() {
    const int rows = RowCount();
    Print("check_all", rows, SecondsOf([&] { SendCommand(ID_MENU_CHECK_ALL); }));
    return rows;
  }
};

TEST_F(ManyRows, StartUp) {
  double seconds = 0;
  const int rows = Open(&seconds);
  Print("startup", rows, seconds);
  Print("peak_mib", rows, PeakMiB());
  CloseWindow();
}

TEST_F(ManyRows, RestoreAllChecked) {
  const std::wstring target = Environment(L"QB_BENCH_TARGET");
  ASSERT_FALSE(target.empty());
  Open();
  const int rows = CheckAllRows();
  Print("restore", rows, SecondsOf([&] { SendCommand(ID_TB_RESTORE); }));
  EXPECT_EQ(FilesIn(target), rows);
  CloseWindow();
}

TEST_F(ManyRows, DeleteChecked) {
  Open();
  const int rows = CheckAllRows();
  Print("delete", rows, SecondsOf([&] { SendCommand(ID_TB_DELETE); }));
  EXPECT_EQ(RowCount(), 0);
  CloseWindow();
}

TEST_F(ManyRows, SearchMatchingAll) {
  const int rows = Open();
  Print("reload", rows, SecondsOf([&] { SendCommand(ID_REFRESH_LIST); }));
  ExpectDialog(Answer::Type(L"txt"));
  Print("search", rows, SecondsOf([&] { SendCommand(ID_TB_SEARCH); }));
  EXPECT_EQ(RowCount(), rows);
  CloseWindow();
}

// The floor under a restore: the same number of new files of 4,000 bytes written into one folder
// by plain Win32 calls under Wine (create new, write, flush, close), with no database and no list.
TEST_F(ManyRows, PlainFileWrites) {
  const std::wstring target = Environment(L"QB_BENCH_TARGET");
  const int files = _wtoi(Environment(L"QB_BENCH_FILES").c_str());
  ASSERT_FALSE(target.empty());
  const std::string content(4000, 'x');
  Print("plain_writes", files, SecondsOf([&] {
          for (int i = 1; i <= files; ++i) {
            const std::wstring name = target + L"\\f" + std::to_wstring(i) + L".txt";
            HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
            FlushFileBuffers(file);
            CloseHandle(file);
          }
        }));
  EXPECT_EQ(FilesIn(target), files);
}

// The floor under a store: the files of a folder listed and each read whole by plain Win32 calls
// under Wine (open by the listed name, read, close), with no database, settings or list.
TEST_F(ManyRows, PlainFileReads) {
  const std::wstring source = Environment(L"QB_BENCH_SOURCE");
  ASSERT_FALSE(source.empty());
  std::vector<char> buffer(1 << 20);
  int files = 0;
  const double seconds = SecondsOf([&] {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((source + L"\\*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(source + L"\\" + entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const std::wstring& name : names) {
      HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD read = 0;
      while (ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr) && read > 0) {
      }
      CloseHandle(file);
      ++files;
    }
  });
  Print("plain_reads", files, seconds);
}

// The floor of the File ID counter: one key of a settings file of the usual 24 keys written that
// many times with the profile function, as a store writes MaxFileID once per stored file.
TEST_F(ManyRows, PlainProfileWrites) {
  const int files = _wtoi(Environment(L"QB_BENCH_FILES").c_str());
  const std::wstring file = Folder() + L"\\profile.ini";
  for (int key = 1; key <= 24; ++key) {
    WritePrivateProfileStringW(L"All", (L"Key" + std::to_wstring(key)).c_str(), L" 100",
                               file.c_str());
  }
  Print("profile_writes", files, SecondsOf([&] {
          for (int i = 1; i <= files; ++i) {
            WritePrivateProfileStringW(L"All", L"Key18", (L" " + std::to_wstring(i)).c_str(),
                                       file.c_str());
          }
        }));
}

}  // namespace
