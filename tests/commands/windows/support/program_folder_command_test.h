// The fixture of the Windows commands' tests: the test's folder as the program's, with
// quillbay.exe in it (never there), its data folder and a folder of files, and File IDs issued as
// the program issues them, through the fake host's settings saves.
#pragma once

#include <windows.h>

#include <string>

#include "commands/file_id_issuer.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/commands/support/command_test.h"

class ProgramFolderCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    program = FromUtf8(folder.Path());
    SetExecutablePathForTesting(program + L"quillbay.exe");
    CreateDirectoryW((program + L"data").c_str(), nullptr);
    CreateDirectoryW((program + L"files").c_str(), nullptr);
    SetDataFolder(ToUtf8(program + L"data\\"));
    SetFileIdIssuer(FileIdIssuerFor(env));
  }
  void TearDown() override {
    SetExecutablePathForTesting(L"");
    CommandTest::TearDown();
  }

  std::wstring program;  // the program's folder, with its trailing backslash
};
