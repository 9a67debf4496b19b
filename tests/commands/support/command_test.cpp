#include "tests/commands/support/command_test.h"

#include "database/record_engine.h"
#include "state/ansi_text.h"

void CommandTest::WriteDatabase(const std::vector<RecordSpec>& records) {
  std::string bytes;
  for (const RecordSpec& record : records) {
    bytes += RecordBytes(record.id, record.activeFlag, record.content, record.path);
  }
  WriteBytes(Database(), bytes);
  ASSERT_EQ(host.LoadRows(), IoError::None);
}

std::wstring CommandTest::DatabaseName() const { return FromUtf8(Database()); }

// A file that cannot be held leaves Held() false, which the tests check.
HeldFile::HeldFile(const std::string& path) { (void)FileOpen(path, OpenMode::MustExist, file_); }

HeldFile::~HeldFile() { FileClose(file_); }
