// The fixture of the commands' tests: an engine test's data folder and File ID issuer, the fake
// host, dialogs and removals, and helpers that build the database file and the list from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "tests/commands/support/fake_host.h"
#include "tests/unit/support/engine_fixture.h"

// A record to write: File ID, ActiveFlag, content and stored path.
struct RecordSpec {
  int32_t id;
  int32_t activeFlag;
  std::string content;
  std::string path;
};

class CommandTest : public EngineTest {
 protected:
  // Writes the database file from records, in order, and loads the list from it as the window's
  // start does (no reload counted).
  void WriteDatabase(const std::vector<RecordSpec>& records);
  // The database file as the data folder's paths (wide text, as the commands name it).
  std::wstring DatabaseName() const;

  FakeEnvironment fake;
  FakeHost& host = fake.host;
  FakeDialogs& dialogs = fake.dialogs;
  FakeFiles& files = fake.files;
  SettingsRecord& settings = fake.settings;
  CommandEnv& env = fake.env;
};

// Holds a file open without sharing, as another running copy holding the database file does,
// until it goes.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Held() const { return file_.IsOpen(); }

 private:
  DiskFile file_;
};
