// Times Back Up Database and Compact Database of a large database in the real main window, the
// way a user runs them (the question answered with OK). Run by tests/bench/database_file_scale.sh,
// which measures cp of the same bytes beside it; this is a benchmark, not a test.
//
// Environment: QB_BENCH_BYTES  size of the database (default 6 GiB), made by the engine's own
//                              store in records of 64 MiB, every third of them then deleted
//              QB_BENCH_RUNS   how many times each command is timed (default 2)
// Prints "QB_BENCH <name> <bytes> <seconds>" for database_bytes, kept_bytes (no time), backup and
// compact (one line per run), and removes every file it made.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "database/compaction.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/store_command.h"
#include "state/ansi_text.h"
#include "tests/bench/window_bench_clock.h"
#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"

namespace {

constexpr int64_t kRecordContent = int64_t(64) << 20;

int64_t EnvironmentNumber(const wchar_t* name, int64_t fallback) {
  wchar_t value[64] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 64);
  return length > 0 && length < 64 ? _wcstoi64(value, nullptr, 10) : fallback;
}

void Print(const char* name, int64_t bytes, double seconds) {
  std::printf("QB_BENCH %s %lld %.4f\n", name, static_cast<long long>(bytes), seconds);
  std::fflush(stdout);
}

int64_t LengthOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Puts what was written to the file on the disk, so that no timed command waits for the writes
// that made its input.
void FlushToDisk(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(file));
  CloseHandle(file);
}

class DatabaseFile : public GuiTest {};

TEST_F(DatabaseFile, BackUpAndCompact) {
  const int64_t size = EnvironmentNumber(L"QB_BENCH_BYTES", int64_t(6) << 30);
  const int runs = int(EnvironmentNumber(L"QB_BENCH_RUNS", 2));
  WriteSettingsText("[All]\r\nConfirmationRequired=0\r\nUseRecycleBin=0\r\n");
  ASSERT_TRUE(OpenWindow(L""));

  // The database, stored by the engine from one source file of a record's size.
  const std::wstring source = MakeFile(L"source.bin", std::string());
  {
    HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t written = 0; written < kRecordContent; written += int64_t(chunk.size())) {
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t((written >> 20) * 31 + i * 7);
      DWORD done = 0;
      ASSERT_TRUE(WriteFile(file, chunk.data(), DWORD(chunk.size()), &done, nullptr));
    }
    CloseHandle(file);
  }
  const int records = int(std::max<int64_t>(3, size / kRecordContent));
  std::vector<int32_t> deleted;
  for (int i = 1; i <= records; ++i) {
    FileHeader header;
    ASSERT_EQ(CreateHeader(ToUtf8(source), header), IoError::None);
    ASSERT_TRUE(AppendRecord(header).Appended());
    if (i % 3 == 0) deleted.push_back(header.FileID());
  }
  DeleteFileW(source.c_str());
  ASSERT_EQ(MarkRecords(deleted, 0), IoError::None);
  const int64_t databaseBytes = LengthOf(DatabasePath());
  const int64_t keptBytes =
      int64_t(records - int(deleted.size())) * (header_layout::kHeaderSize + kRecordContent);
  Print("database_bytes", databaseBytes, 0);
  Print("kept_bytes", keptBytes, 0);

  const std::wstring backup = DatabasePath() + L".bak";
  const std::wstring copy = FromUtf8(CompactionCopyName());
  for (int run = 0; run < runs; ++run) {
    FlushToDisk(DatabasePath());
    Print("backup", databaseBytes, SecondsOf([&] { SendCommand(ID_MENU_BACK_UP_DATABASE); }));
    EXPECT_TRUE(TakeDialogs().empty()) << "the backup was made";
    EXPECT_EQ(LengthOf(backup), databaseBytes);
    DeleteFileW(backup.c_str());

    FlushToDisk(DatabasePath());
    ExpectDialog(Answer::Press(IDOK));
    Print("compact", keptBytes, SecondsOf([&] { SendCommand(ID_MENU_COMPACT_DATABASE); }));
    EXPECT_EQ(TakeDialogs().size(), 1u) << "the question only";
    EXPECT_EQ(LengthOf(DatabasePath()), keptBytes);
    // The database as it was comes back from its ".cpt" copy for the next run.
    ASSERT_TRUE(MoveFileExW(copy.c_str(), DatabasePath().c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  CloseWindow();
  DeleteFileW(DatabasePath().c_str());
}

}  // namespace
