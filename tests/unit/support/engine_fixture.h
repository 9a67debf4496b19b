// Test support for the database core: a temporary data folder per test, whole-file byte helpers
// and a builder for database bytes written directly, so each test can set up the exact file it
// needs (damaged ones included). Shared by the native and the Windows unit test programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/file_header.h"

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with a trailing separator, as SetDataFolder takes it.
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);  // the whole file; empty when it cannot be read
void WriteBytes(const std::string& path, std::string_view bytes);
bool FileIsThere(const std::string& path);
int64_t LengthOf(const std::string& path);  // -1 when missing

// n bytes of a repeating, position-dependent pattern, so that a shifted or swapped chunk shows.
std::string PatternBytes(size_t n, unsigned seed = 1);

// The offsets at which two byte strings of the same length differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b);

// A file of the given length whose bytes are head followed by a hole (sparse where the file
// system allows), made through the platform layer so that positions past 2 GiB are reached.
void MakeLongFile(const std::string& path, int64_t length, std::string_view head = {},
                  int64_t tailAt = -1, std::string_view tail = {});

// Whether the file at path takes less room on its disk than half its length: the file system
// makes holes (tests of files of many GiB are skipped where it does not).
bool IsSparseFile(const std::string& path);

// A header as the engine writes it, for building database files by hand.
FileHeader MakeHeader(int32_t id, int32_t activeFlag, int32_t fileSize,
                      std::string_view path = "c:\\docs\\file.txt");
std::string HeaderBytes(const FileHeader& header);
// One record: the header with FileSize set to content's length, then the content.
std::string RecordBytes(int32_t id, int32_t activeFlag, std::string_view content,
                        std::string_view path = "c:\\docs\\file.txt");
// The same record, active and sealed with its content's hash, as a store writes it.
std::string SealedRecordBytes(int32_t id, std::string_view content,
                              std::string_view path = "c:\\docs\\file.txt");

// Every engine test gets its own data folder, a File ID issuer counting up from a MaxFileID the
// test may set (like the settings' issuer: above MaxFileID and the database's highest File ID), and
// the platform test hooks switched off again afterwards.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Database() const;  // the database file's path in this test's data folder
  // A file of the given bytes in the test folder; returns its path.
  std::string MakeSourceFile(std::string_view name, std::string_view bytes) const;

  TempFolder folder;
  int32_t maxFileId = 0;
};

// An engine test with the header of the record it makes and appends, as a store does.
class NewRecordTest : public EngineTest {
 protected:
  FileHeader header;
};
