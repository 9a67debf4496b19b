// Viewing and the shell's openings run with the fake host: what is refused with which message,
// and what the shell is asked to open.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/shell_openings.h"
#include "commands/viewing.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/commands/support/program_folder_command_test.h"

namespace {

// Each test stores records, picks one through host.selected, runs a command on env and then
// compares what the fakes recorded: dialogs.shellOpened for openings, host.boxes for messages. The
// records pile up over a test, so a check after several commands covers them all.
class ViewAndOpenTest : public ProgramFolderCommandTest {
 protected:
  void SetUp() override {
    ProgramFolderCommandTest::SetUp();
    // The refusal test also expects a .cmd file to be refused, though it is not in this list, so
    // refusal must not rest on this setting alone.
    settings.FileType_EXE = L".exe.bat";
  }
};

TEST_F(ViewAndOpenTest, AViewedFileIsWrittenToTheViewFileAndOpenedByTheShell) {
  WriteDatabase({{1, 1, "the stored text", "c:\\docs\\notes.txt"}});
  host.selected = 1;
  ViewSelectedFile(env);
  const std::wstring viewFile = program + L"data\\_tempfile.txt";
  // Comparing the whole vector also proves that nothing else was opened.
  EXPECT_EQ(dialogs.shellOpened, (std::vector<std::wstring>{viewFile}));
  // The view file must still exist once the command has returned, since the shell opens it by
  // path.
  EXPECT_EQ(ReadBytes(ToUtf8(viewFile)), "the stored text");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.progressVerbs, (std::vector<std::wstring>{L"Opening"}));
}

TEST_F(ViewAndOpenTest, AnExecutableTypeIsRefusedAndNothingIsWrittenOrOpened) {
  WriteDatabase({{1, 1, "MZ", "c:\\tools\\setup.exe"}, {2, 1, "@echo", "c:\\tools\\run.cmd"}});
  for (int row : {1, 2}) {
    host.selected = row;
    ViewSelectedFile(env);
  }
  ASSERT_EQ(host.boxes.size(), 2u);
  for (const ShownBox& shown : host.boxes) {
    EXPECT_EQ(shown.text, L"Executable file. Cannot view!");
    EXPECT_EQ(shown.caption, L"View File");
    EXPECT_EQ(shown.flags, 0x2020u);
  }
  EXPECT_TRUE(dialogs.shellOpened.empty());
  host.selected = 0;
  ViewSelectedFile(env);
  // The count covers the whole test, so 1 also shows that the two refusals above made no beep.
  EXPECT_EQ(host.beeps, 1);
}

// Only the folder of a plain full path that exists is opened; the others are said.
TEST_F(ViewAndOpenTest, OpenFolderOpensOnlyAnExistingFolderOfAPlainPath) {
  // No notes.txt is created here: only the folder has to exist. The program path ends in a
  // backslash, so the name can be appended directly.
  const std::string there = ToAnsi(LowerCase(program)) + "notes.txt";
  const std::string gone = ToAnsi(LowerCase(program)) + "gone\\notes.txt";
  WriteDatabase({{1, 1, "a", there}, {2, 1, "b", gone}, {3, 1, "c", "docs\\relative.txt"}});
  for (int row : {1, 2, 3}) {
    host.selected = row;
    OpenSelectedFolder(env);
  }
  EXPECT_EQ(dialogs.shellOpened, (std::vector<std::wstring>{LowerCase(program)}));
  // Stops the test here on a wrong count, before boxes[0] and boxes[1] are indexed.
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, L"Path not found!\r\n" + LowerCase(program) + L"gone\\");
  EXPECT_EQ(host.boxes[0].caption, L"Open File Path");
  EXPECT_EQ(host.boxes[0].flags, 0x2030u);
  EXPECT_EQ(host.boxes[1].text,
            L"The stored path is not a plain full path; its folder is not opened:\r\n"
            L"docs\\relative.txt");
  EXPECT_EQ(host.boxes[1].flags, 0x2030u);
}

TEST_F(ViewAndOpenTest, TheDataFolderAndTheRecycleBinAreOpenedByTheShell) {
  OpenDataFolder(env);
  OpenRecycleBin(env);
  ASSERT_EQ(dialogs.shellOpened.size(), 2u);
  EXPECT_EQ(dialogs.shellOpened[0], DataFolderPath());
  const std::wstring& recycleBin = dialogs.shellOpened[1];
  // A search, not an equality, so the folder in front of explorer.exe may differ between machines.
  EXPECT_NE(recycleBin.find(L"\\explorer.exe /root,::{645FF040-5081-101B-9F08-00AA002F954E}"),
            std::wstring::npos)
      << ToUtf8(recycleBin);
}

}  // namespace
