// Installing an accepted update in a temporary program folder: the downloaded file checked again
// and refused when it is no longer an acceptable update, the executable moved aside, the checked
// file in its place, the folder never left without its executable, and the program started from
// its own path. The "new program" is the harmless signed stand-in, which ends at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "ui/command_ids.h"
#include "update/update_install.h"

namespace {

constexpr DWORD kStandInExitCode = 42;

class InstallUpdateTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    standIn_ = UpdateFixtureBytes(L"signed_publisher.exe");
    folder_ = Folder() + L"\\";
  }

  static FileVersion Running() {
    FileVersion version;
    version.parts = {1, 0, 9, 0};
    return version;
  }

  // Installs as the program version 1.09 of the test publisher would, then starts the program.
  ScopedHandle Install(InstallOutcome expected) {
    EXPECT_EQ(InstallUpdateIn(folder_, L"Tool", TestSigner(), L"Quillbay", Running()), expected);
    return StartExecutable(PathOf(L".exe"));
  }

  std::wstring PathOf(const std::wstring& suffix) const { return folder_ + L"Tool" + suffix; }
  std::string BytesOf(const std::wstring& suffix) const { return ReadFileBytes(PathOf(suffix)); }
  void Put(const std::wstring& suffix, const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(PathOf(suffix), bytes));
  }

  // The process InstallUpdateIn started ran the stand-in from this path and ended.
  static void ExpectStandInRanFrom(const ScopedHandle& process, const std::wstring& path) {
    ASSERT_TRUE(process.IsValid()) << "no process was started";
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(process.Get(), 0, image, &size));
    EXPECT_EQ(_wcsicmp(image, path.c_str()), 0) << ToAnsi(image);
    ASSERT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(code, kStandInExitCode);
  }

  TrustedTestRoot root_;
  std::string standIn_;
  std::wstring folder_;
};

TEST_F(InstallUpdateTest, PutsTheNewFileInPlaceKeepsTheOldOneAndStartsIt) {
  Put(L".exe", "the program being retired");
  Put(L".new", standIn_);

  ScopedHandle process = Install(InstallOutcome::Installed);

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".exe.old"), "the program being retired");
  EXPECT_FALSE(PathExists(PathOf(L".new")));
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

TEST_F(InstallUpdateTest, ReplacesAnOldCopyLeftByAnEarlierUpdate) {
  Put(L".exe", "the program being retired");
  Put(L".exe.old", "the program retired last time");
  Put(L".new", standIn_);

  ScopedHandle process = Install(InstallOutcome::Installed);

  EXPECT_EQ(BytesOf(L".exe.old"), "the program being retired");
  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_FALSE(PathExists(PathOf(L".new")));
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

// Without the check the executable would be moved aside with nothing to take its name.
TEST_F(InstallUpdateTest, MissingNewFileLeavesEverythingInPlaceAndStartsTheProgram) {
  Put(L".exe", standIn_);
  Put(L".exe.old", "the program retired last time");

  ScopedHandle process = Install(InstallOutcome::Missing);

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".exe.old"), "the program retired last time");
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

// A ".new" file that another program holds open cannot be held, so it is not installed.
TEST_F(InstallUpdateTest, NewFileHeldElsewhereIsNotInstalled) {
  Put(L".exe", "the running program");
  Put(L".new", standIn_);
  ScopedHandle held(CreateFileW(PathOf(L".new").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());

  InstallUpdateIn(folder_, L"Tool", TestSigner(), L"Quillbay", Running());
  held.Reset(nullptr);

  EXPECT_EQ(BytesOf(L".exe"), "the running program");
  EXPECT_FALSE(PathExists(PathOf(L".exe.old")));
}

TEST_F(InstallUpdateTest, ExecutableThatCannotBeMovedAsideStaysInPlace) {
  Put(L".exe", standIn_);
  Put(L".new", standIn_);
  // Open elsewhere without delete sharing, the executable cannot be renamed.
  ScopedHandle held(CreateFileW(PathOf(L".exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());

  EXPECT_EQ(InstallUpdateIn(folder_, L"Tool", TestSigner(), L"Quillbay", Running()),
            InstallOutcome::NotMoved);
  held.Reset(nullptr);

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".new"), standIn_);
  EXPECT_FALSE(PathExists(PathOf(L".exe.old")));
  ExpectStandInRanFrom(StartExecutable(PathOf(L".exe")), PathOf(L".exe"));
}

// Something takes the executable's name right after the executable was moved aside (here a
// folder): the checked file cannot take it, and neither can the executable again. The program
// then stays as its old copy, the user is told where it is, and nothing is started.
TEST_F(InstallUpdateTest, ExecutableThatCannotBeMovedBackIsSaidWhereItIs) {
  Put(L".exe", "the running program");
  Put(L".new", standIn_);
  int renames = 0;
  RunAfterReplace([&] {
    if (renames++ == 0) CreateDirectoryW(PathOf(L".exe").c_str(), nullptr);
  });

  const InstallOutcome outcome =
      InstallUpdateIn(folder_, L"Tool", TestSigner(), L"Quillbay", Running());

  RunAfterReplace(nullptr);
  EXPECT_EQ(outcome, InstallOutcome::MovedAside);
  EXPECT_EQ(BytesOf(L".exe.old"), "the running program");
  EXPECT_EQ(BytesOf(L".new"), standIn_);
  EXPECT_EQ(InstallFailureText(outcome, PathOf(L".exe"), PathOf(L".exe.old")),
            L"The update was not installed: the program's file could not be replaced, and it "
            L"could not be given its name back either. It is now\r\n" +
                PathOf(L".exe.old") + L"\r\nRename it to " + PathOf(L".exe") +
                L" to start Quillbay again.");
  EXPECT_EQ(InstallFailureText(InstallOutcome::NotMoved, PathOf(L".exe"), PathOf(L".exe.old")),
            L"The update was not installed: the program's file could not be replaced.\r\nThis "
            L"version of Quillbay stays installed.");
  RemoveDirectoryW(PathOf(L".exe").c_str());
}

// The download was accepted, then the file changed before the program ended: what is there now
// is checked, found wanting, deleted, and the running program stays.
TEST_F(InstallUpdateTest, FileChangedSinceTheDownloadWasAcceptedIsNotInstalled) {
  std::string changed = standIn_;
  changed[0x800] = static_cast<char>(changed[0x800] ^ 0x55);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"changed after signing", changed},
      {"replaced by an older signed build", UpdateFixtureBytes(L"signed_older.exe")},
      {"replaced by another signed program", UpdateFixtureBytes(L"signed_foreign.exe")},
      {"replaced by an unsigned build", UpdateFixtureBytes(L"unsigned.exe")},
  };
  const std::string running = UpdateFixtureBytes(L"signed_same.exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(L".exe", running);
    Put(L".new", c.bytes);

    ScopedHandle process = Install(InstallOutcome::Rejected);

    EXPECT_TRUE(BytesOf(L".exe") == running) << "the running program was replaced";
    EXPECT_FALSE(PathExists(PathOf(L".new")));
    EXPECT_FALSE(PathExists(PathOf(L".exe.old")));
    ExpectStandInRanFrom(process, PathOf(L".exe"));
  }
}

// Unquoted, "<parent>\app dir\Tool.exe" would start "<parent>\app.exe" first.
TEST_F(InstallUpdateTest, StartsTheProgramInAFolderWithBlanksNotAShorterName) {
  const std::wstring decoy = MakeFile(L"app.exe", standIn_);
  folder_ = Folder() + L"\\app dir\\";
  ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  Put(L".exe", "the program being retired");
  Put(L".new", standIn_);

  ScopedHandle process = Install(InstallOutcome::Installed);

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  ExpectStandInRanFrom(process, PathOf(L".exe"));
  DeleteFileW(decoy.c_str());
}

// InstallUpdate itself, as the program entry runs it once the main window is gone: a file that
// no longer passes the check (here: not signed by the shipped publisher) is not installed, and
// the user is told so at once, before the unchanged program starts again.
using InstallAtExitTest = GuiTest;

TEST_F(InstallAtExitTest, RejectedUpdateIsReportedAtOnceAndTheProgramStays) {
  SetExecutablePathForTesting(Folder() + L"\\QuillBay.exe");
  const std::string running = UpdateFixtureBytes(L"signed_same.exe");
  MakeFile(L"QuillBay.exe", running);
  MakeFile(L"QuillBay.new", UpdateFixtureBytes(L"signed_publisher.exe"));
  ExpectDialog(Answer::Press(IDOK));

  InstallUpdate(kProgramVersion);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, L"Online Update");
  EXPECT_EQ(dialogs[0].text.rfind(L"The update was not installed: the downloaded file did not "
                                  L"pass its check again",
                                  0),
            0u)
      << ToAnsi(dialogs[0].text);
  EXPECT_TRUE(ReadFileBytes(Folder() + L"\\QuillBay.exe") == running);
  EXPECT_FALSE(PathExists(Folder() + L"\\QuillBay.new"));
  EXPECT_FALSE(PathExists(Folder() + L"\\QuillBay.exe.old"));
}

}  // namespace
