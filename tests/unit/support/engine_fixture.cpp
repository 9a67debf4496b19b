/*
 * Gives engine tests a disk and a process state of their own. Database bytes are built here from
 * headers and content rather than by a store, so a test decides exactly what the engine will read.
 * MakeHeader fills the fields, HeaderBytes turns them into bytes, and RecordBytes and
 * SealedRecordBytes append the content. EngineTest points the process-wide data folder at its
 * TempFolder and resets the process-wide hooks both before and after a test, so two engine tests
 * must not run at once in one process.
 */
#include "tests/unit/support/engine_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/record_seal.h"
#include "database/sha256.h"
#include "platform/test_hooks.h"

#ifdef _WIN32
#include "tests/support/sparse_file.h"
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  for (;;) {
    const fs::path candidate = fs::temp_directory_path() /
                               ("qb-unit-" + std::to_string(random()) + std::to_string(random()));
    std::error_code error;
    // A name already taken by a folder gives false without an error, so the loop draws another; a
    // real error throws instead of looping for ever.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string() + std::string(1, char(fs::path::preferred_separator));
      return;
    }
    if (error) throw fs::filesystem_error("cannot make a test folder", candidate, error);
  }
}

TempFolder::~TempFolder() {
  // A destructor must not throw, so errors go into this variable and are ignored.
  std::error_code error;
  // Read-only files (made by some tests) must be writable again before they can go.
  for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileIsThere(const std::string& path) { return fs::is_regular_file(path); }

int64_t LengthOf(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : int64_t(size);
}

std::string PatternBytes(size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  uint32_t state = seed * 2654435761u + 1;
  // Unsigned arithmetic wraps, so the same seed gives the same bytes on every platform. The top
  // byte is used because the low byte of such a generator repeats after at most 256 steps.
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = char(state >> 24);
  }
  return bytes;
}

std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  // Only the common length is compared, so bytes past the shorter string are not reported; compare
  // the sizes first.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

void MakeLongFile(const std::string& path, int64_t length, std::string_view head, int64_t tailAt,
                  std::string_view tail) {
  DiskFile file;
  ASSERT_EQ(FileOpen(path, OpenMode::CreateIfMissing, file), IoError::None);
  ASSERT_EQ(FileWrite(file, head.data(), head.size()), IoError::None);
  if (tailAt >= 0) {
    ASSERT_EQ(FileSeek(file, tailAt), IoError::None);
    ASSERT_EQ(FileWrite(file, tail.data(), tail.size()), IoError::None);
  }
  // The end is set at length last, which leaves the hole up to it; a tail reaching past length
  // would be cut off.
  ASSERT_EQ(FileSeek(file, length), IoError::None);
  ASSERT_EQ(FileSetEnd(file), IoError::None);
  FileClose(file);
  FailWriteNumber(0);
}

bool IsSparseFile(const std::string& path) {
#ifdef _WIN32
  return IsSparseFile(fs::u8path(path).wstring());
#else
  struct stat info {};
  // st_blocks counts units of 512 bytes whatever the file system's block size. A 1 MiB file with 8
  // blocks takes 4096 bytes, under the limit of 524288, so it is sparse.
  return stat(path.c_str(), &info) == 0 && int64_t(info.st_blocks) * 512 < info.st_size / 2;
#endif
}

FileHeader MakeHeader(int32_t id, int32_t activeFlag, int32_t fileSize, std::string_view path) {
  FileHeader header;
  header.SetOriginalPath(path);
  header.SetFileExt(ExtensionOfPath(path));
  header.SetFileSize(fileSize);
  header.SetFileDate("2010-03-05  14:07:09");
  header.SetStorageDate("2010-03-06  09:15:00");
  header.SetFileID(id);
  header.SetActiveFlag(activeFlag);
  // Reads the extension back from the header, so SetFileExt must come first.
  header.SetDescription(DefaultDescription("." + header.FileExt()));
  return header;
}

std::string HeaderBytes(const FileHeader& header) {
  return std::string(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
}

std::string RecordBytes(int32_t id, int32_t activeFlag, std::string_view content,
                        std::string_view path) {
  return HeaderBytes(MakeHeader(id, activeFlag, int32_t(content.size()), path)) +
         std::string(content);
}

std::string SealedRecordBytes(int32_t id, std::string_view content, std::string_view path) {
  FileHeader header = MakeHeader(id, 1, int32_t(content.size()), path);
  // The seal covers header fields such as FileSize and OriginalPath as well as the content's hash,
  // so it is made after they are set.
  SealHeader(header, Sha256Of(content.data(), content.size()));
  return HeaderBytes(header) + std::string(content);
}

void EngineTest::SetUp() {
  SetDataFolder(folder.Path());
  // With maxFileId 3 and a highest ID of 7 in the database, 8 is issued and kept, and the next
  // call gives 9. At INT32_MAX it returns 0 rather than overflow. The lambda holds this, so
  // TearDown must take it out before the fixture is destroyed.
  SetFileIdIssuer([this](int32_t highestInDatabase) {
    const int32_t last = std::max(maxFileId, highestInDatabase);
    if (last == INT32_MAX) return 0;
    return maxFileId = last + 1;
  });
  FailWriteNumber(0);
  FailReadNumber(0);
  FailReadsOfRange({}, 0, 0);
  FixLocalClock(nullptr);
  FixFileTimes(nullptr);
  // A database held elsewhere is reported at once; the tests of the wait set their own.
  SetHeldDatabaseWait(0);
}

void EngineTest::TearDown() {
  FailWriteNumber(0);
  FailReadNumber(0);
  FailReadsOfRange({}, 0, 0);
  SetHeldDatabaseWait(kDefaultHeldDatabaseWait);
  FixLocalClock(nullptr);
  FixFileTimes(nullptr);
  SetFileIdIssuer(nullptr);
  SetDataFolder("");
}

std::string EngineTest::Database() const { return DatabaseFileName(); }

std::string EngineTest::MakeSourceFile(std::string_view name, std::string_view bytes) const {
  const std::string path = folder.File(name);
  WriteBytes(path, bytes);
  return path;
}
