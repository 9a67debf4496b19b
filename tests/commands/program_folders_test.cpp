// Where the program finds its folders: named from its executable (or the stand-in a test sets),
// the subfolders it makes at start, and the probe that tells whether a folder can be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/program_folders.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// Each test sets the executable's path to a quillbay.exe inside its own temporary folder, and the
// folder functions derive their paths from it. No such file is created; only the name matters. The
// path is kept outside the fixture, so TearDown sets it again and later tests do not inherit a
// deleted folder.
class ProgramFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { SetExecutablePathForTesting(Program() + L"quillbay.exe"); }
  void TearDown() override { SetExecutablePathForTesting(L""); }
  std::wstring Program() const { return FromUtf8(folder.Path()); }

  TempFolder folder;
};

TEST_F(ProgramFoldersTest, NamesItsFilesFromTheExecutable) {
  const std::wstring separator(1, wchar_t(kPathSeparator));
  EXPECT_EQ(ExecutableFolder(), Program());
  EXPECT_EQ(ExecutableBaseName(), L"quillbay");
  EXPECT_EQ(DataFolderPath(), Program() + L"data" + separator);
  EXPECT_EQ(PreviousProgramPath(), Program() + L"quillbay.exe.old");
  // The running module is a real file, whereas the quillbay.exe set above does not exist, so this
  // path cannot come from the one set.
  EXPECT_TRUE(FileExists(RunningModulePath()));
}

TEST_F(ProgramFoldersTest, CreatesMissingSubfoldersAndLeavesExistingOnes) {
  std::filesystem::create_directory(folder.File("data"));
  const std::string kept = folder.File("data") + kPathSeparator + "kept.bin";
  // A file inside the existing folder shows whether CreateSubfolders keeps the folder or makes it
  // anew.
  WriteBytes(kept, "kept");

  CreateSubfolders();

  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    EXPECT_TRUE(FolderExists(Program() + name)) << ToUtf8(name);
  }
  EXPECT_EQ(ReadBytes(kept), "kept");
}

TEST_F(ProgramFoldersTest, WriteProbeLeavesNothingAndTellsWhyItFailed) {
  unsigned long error = 0;
  EXPECT_TRUE(FolderWritable(Program(), error));
  // Whatever the probe creates to test writing must be gone when it returns.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

  const std::wstring missing = Program() + L"missing" + wchar_t(kPathSeparator);
  EXPECT_FALSE(FolderWritable(missing, error));
  EXPECT_NE(error, 0u);
}

}  // namespace
