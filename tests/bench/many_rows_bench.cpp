// Times the row commands of the real main window on a database of many records, the way a user
// runs them: start-up, Check All, restoring every checked row, Delete Checked, a reload and a
// Search; the start-up's walk alone; and the floors, plain Win32 programs doing only the calls a
// store, its backup copies and a restore need. Run by tests/bench/scale_many.sh and
// tests/bench/scale_million.sh, which make the data (tests/bench/many_files.py) and measure the
// other references; this is a benchmark, not a test.
//
// Environment: QB_BENCH_DATABASE     the database file to copy into the program folder (none: an
//                                    empty database)
//              QB_BENCH_TARGET       the empty folder that the records' original paths name
//              QB_BENCH_FILES        how many records PlainRestore writes into QB_BENCH_TARGET
//              QB_BENCH_SOURCE       the folder whose files PlainStore, PlainBackupCopies and
//                                    WindowStore store
//              QB_BENCH_BACKUP       EnableBackup for WindowStore (0 or 1)
//              QB_BENCH_CHECK_EVERY  DeleteChecked checks every so many rows (none: Check All)
//              QB_BENCH_TERM         what Search looks for (default "txt", in every row's name)
//              QB_BENCH_MATCHES      the rows Search must find (default: every row)
// Prints one line per figure: "QB_BENCH <name> <rows> <seconds>" and, for the start-up,
// "QB_BENCH peak_mib <rows> <peak working set in MiB>".
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/list_loading.h"
#include "tests/bench/window_bench_clock.h"
#include "tests/support/answer_watch.h"
#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(value, length) : std::wstring();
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
  double longest = 0;
  Print("restore", rows, SecondsOf([&] {
          AnswerWatch watch(MainWindow);
          SendCommand(ID_TB_RESTORE);
          longest = watch.Stop();
        }));
  Print("restore_unanswered", rows, longest);
  EXPECT_EQ(FilesIn(target), rows);
  CloseWindow();
}

// Delete Checked of every row, or of every QB_BENCH_CHECK_EVERY-th row (spread over the whole
// file, so that the command's walk crosses all of it); prints the rows deleted.
TEST_F(ManyRows, DeleteChecked) {
  const int rows = Open();
  const int every = _wtoi(Environment(L"QB_BENCH_CHECK_EVERY").c_str());
  int checked = 0;
  if (every > 0) {
    for (int row = every; row <= rows; row += every, ++checked) {
      ListView_SetCheckState(FileList, row - 1, TRUE);
    }
  } else {
    checked = CheckAllRows();
  }
  Print("delete", checked, SecondsOf([&] { SendCommand(ID_TB_DELETE); }));
  EXPECT_EQ(RowCount(), rows - checked);
  CloseWindow();
}

TEST_F(ManyRows, Search) {
  const int rows = Open();
  const std::wstring term = Environment(L"QB_BENCH_TERM");
  const std::wstring matches = Environment(L"QB_BENCH_MATCHES");
  Print("reload", rows, SecondsOf([&] { SendCommand(ID_REFRESH_LIST); }));
  ExpectDialog(Answer::Type(term.empty() ? L"txt" : term));
  Print("search", rows, SecondsOf([&] { SendCommand(ID_TB_SEARCH); }));
  EXPECT_EQ(RowCount(), matches.empty() ? rows : _wtoi(matches.c_str()));
  CloseWindow();
}

// The start-up's walk alone, as the window's list loading makes it (LoadList, every row handed
// to a counter instead of the list): the fastest of three.
TEST_F(ManyRows, Walk) {
  const std::wstring database = Environment(L"QB_BENCH_DATABASE");
  ASSERT_FALSE(database.empty());
  ASSERT_TRUE(CopyFileW(database.c_str(), DatabasePath().c_str(), FALSE));
  double fastest = 0;
  int rows = 0;
  for (int run = 0; run < 3; ++run) {
    rows = 0;
    const double seconds = SecondsOf([&] {
      EXPECT_EQ(::LoadList({[] {}, [&](const FileHeader&) { ++rows; }}, 0), IoError::None);
    });
    fastest = run == 0 ? seconds : std::min(fastest, seconds);
  }
  Print("walk", rows, fastest);
}

// A folder dropped on the real window with the progress window's own timing, while a thread of
// its own sends WM_NULL to the window every 50 ms: the longest wait for an answer during the whole
// store (its walk, appends, commits, rows and backup copies), and the store's time.
TEST_F(ManyRows, WindowStore) {
  const std::wstring source = Environment(L"QB_BENCH_SOURCE");
  ASSERT_FALSE(source.empty());
  WriteSettingsText("[All]\r\nEnableBackup=" +
                    std::string(Environment(L"QB_BENCH_BACKUP") == L"1" ? "1" : "0") + "\r\n");
  ASSERT_TRUE(OpenWindow(L""));
  double longest = 0;
  const double seconds = SecondsOf([&] {
    AnswerWatch watch(MainWindow);
    DropFiles({source});
    longest = watch.Stop();
  });
  const int rows = RowCount();
  EXPECT_EQ(rows, FilesIn(source));
  Print("window_store", rows, seconds);
  Print("window_unanswered", rows, longest);
  CloseWindow();
}

// The size of the benchmark's file number i, as tests/bench/many_files.py makes it.
int64_t BenchFileSize(int i) { return 100 + (int64_t(i) * 7919) % 7901; }

// The name of the benchmark's file number i: f00001.txt ...
std::wstring BenchFileName(int i) {
  wchar_t name[32];
  swprintf(name, 32, L"f%05d.txt", i);
  return name;
}

// The floor under Restore Checked: per record, its file created new at its path and its bytes
// written (the same names and sizes as the benchmark's records, into their empty folder), by
// plain Win32 calls under Wine, with no database, no list and no flush. The path is the record's,
// lower-cased as every stored path is: where a folder on it is spelt in capitals on the disk, each
// create pays Wine's scan of that folder, for the program and the floor alike.
TEST_F(ManyRows, PlainRestore) {
  std::wstring target = Environment(L"QB_BENCH_TARGET");
  const int files = _wtoi(Environment(L"QB_BENCH_FILES").c_str());
  ASSERT_FALSE(target.empty());
  CharLowerBuffW(target.data(), DWORD(target.size()));
  const std::string content(8000, 'x');  // the largest size
  Print("plain_restore", files, SecondsOf([&] {
          for (int i = 1; i <= files; ++i) {
            const std::wstring name = target + L"\\" + BenchFileName(i);
            HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(file, content.data(), DWORD(BenchFileSize(i)), &written, nullptr);
            CloseHandle(file);
          }
        }));
  EXPECT_EQ(FilesIn(target), files);
}

// The floor under the backup copies of a store: per file of the source folder (listed by name,
// with its size), a new file created in one folder of the test's own and the file's size in bytes
// written to it, by plain Win32 calls under Wine; each 512 files (the copies a store holds before
// it commits) are then flushed and closed, as flushed copies need. No read of the originals, no
// removal mark, no times or attributes, no journal, one thread.
TEST_F(ManyRows, PlainBackupCopies) {
  const std::wstring source = Environment(L"QB_BENCH_SOURCE");
  ASSERT_FALSE(source.empty());
  std::vector<std::pair<std::wstring, DWORD>> files;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((source + L"\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.push_back({entry.cFileName, entry.nFileSizeLow});
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  const std::wstring copies = Folder() + L"\\plain copies";
  ASSERT_TRUE(CreateDirectoryW(copies.c_str(), nullptr));
  const std::string content(1 << 20, 'x');
  Print("plain_backup_copies", int(files.size()), SecondsOf([&] {
          std::vector<HANDLE> held;
          const auto keep = [&] {
            for (HANDLE copy : held) {
              FlushFileBuffers(copy);
              CloseHandle(copy);
            }
            held.clear();
          };
          for (const auto& [name, size] : files) {
            const std::wstring path = copies + L"\\quillbay_000001_2027.01.04_07.38.19_" + name;
            HANDLE copy = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(copy, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(copy, content.data(), std::min<DWORD>(size, DWORD(content.size())), &written,
                      nullptr);
            held.push_back(copy);
            if (held.size() == 512) keep();
          }
          keep();
        }));
  EXPECT_EQ(FilesIn(copies), int(files.size()));
}

// The floor under a quiet store with EnableBackup 0: the folder listed; per file its attributes
// and times, an open by the listed name, a read of the whole file, a close, and a 500-byte header
// and the bytes appended to one file (one write, from the buffer the read filled behind the
// header); one flush at the end. No settings, no list, no walk of a database. Prints the bytes
// appended, which must equal the length of Quillbay's database file for the same folder.
TEST_F(ManyRows, PlainStore) {
  const std::wstring source = Environment(L"QB_BENCH_SOURCE");
  ASSERT_FALSE(source.empty());
  constexpr DWORD kHeader = 500;
  std::vector<char> buffer(kHeader + (1 << 20));
  int files = 0;
  int64_t appended = 0;
  const std::wstring output = Folder() + L"\\plain_store.bin";
  const double seconds = SecondsOf([&] {
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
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
      WIN32_FILE_ATTRIBUTE_DATA info{};
      ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &info));
      const DWORD size = info.nFileSizeLow;
      ASSERT_LE(size, buffer.size() - kHeader);
      HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD read = 0, written = 0;
      ReadFile(file, buffer.data() + kHeader, size, &read, nullptr);
      CloseHandle(file);
      ASSERT_EQ(read, size);
      WriteFile(out, buffer.data(), kHeader + size, &written, nullptr);
      appended += written;
      ++files;
    }
    FlushFileBuffers(out);
    CloseHandle(out);
  });
  Print("plain_store", files, seconds);
  Print("plain_store_bytes", files, double(appended));
}

}  // namespace
