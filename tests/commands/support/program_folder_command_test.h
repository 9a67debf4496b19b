// The fixture of the commands' tests that need the program's folders: the test's folder as the
// program's, with quillbay.exe in it (never there), its data folder and a folder of files, and
// File IDs issued as the program issues them, through the fake host's settings saves. Portable:
// the folders are made through the platform layer and named with its separator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "commands/file_id_issuer.h"
#include "database/record_engine.h"
#include "platform/file.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/commands/support/command_test.h"

class ProgramFolderCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    program = FromUtf8(folder.Path());
    SetExecutablePathForTesting(program + L"quillbay.exe");
    ASSERT_EQ(CreateDiskFolder(ToUtf8(program + L"data")), IoError::None);
    ASSERT_EQ(CreateDiskFolder(ToUtf8(program + L"files")), IoError::None);
    SetDataFolder(ToUtf8(DataFolderPath()));
    SetFileIdIssuer(FileIdIssuerFor(env));
  }
  void TearDown() override {
    SetExecutablePathForTesting(L"");
    CommandTest::TearDown();
  }

  // The platform's folder separator, to put between the parts of a path.
  static std::wstring Separator() { return std::wstring(1, wchar_t(kPathSeparator)); }

  std::wstring program;  // the program's folder, with its trailing separator
};
