// Installing an accepted update in a temporary program folder: the executable moved aside, the
// downloaded file in its place, the folder never left without its executable, and the program
// started from its own path. The "new program" is the harmless stand-in, which ends at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "update/update_install.h"

namespace {

constexpr DWORD kStandInExitCode = 42;

class InstallUpdateTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    standIn_ = UpdateFixtureBytes(L"unsigned.exe");
    folder_ = Folder() + L"\\";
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

  std::string standIn_;
  std::wstring folder_;
};

TEST_F(InstallUpdateTest, PutsTheNewFileInPlaceKeepsTheOldOneAndStartsIt) {
  Put(L".exe", "the program being retired");
  Put(L".new", standIn_);

  ScopedHandle process = InstallUpdateIn(folder_, L"Tool");

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".exe.old"), "the program being retired");
  EXPECT_FALSE(PathExists(PathOf(L".new")));
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

TEST_F(InstallUpdateTest, ReplacesAnOldCopyLeftByAnEarlierUpdate) {
  Put(L".exe", "the program being retired");
  Put(L".exe.old", "the program retired last time");
  Put(L".new", standIn_);

  ScopedHandle process = InstallUpdateIn(folder_, L"Tool");

  EXPECT_EQ(BytesOf(L".exe.old"), "the program being retired");
  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_FALSE(PathExists(PathOf(L".new")));
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

// Without the check the executable would be moved aside with nothing to take its name.
TEST_F(InstallUpdateTest, MissingNewFileLeavesEverythingInPlaceAndStartsTheProgram) {
  Put(L".exe", standIn_);
  Put(L".exe.old", "the program retired last time");

  ScopedHandle process = InstallUpdateIn(folder_, L"Tool");

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".exe.old"), "the program retired last time");
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

TEST_F(InstallUpdateTest, NewFileThatCannotTakeTheNameLeavesTheExecutableInPlace) {
  Put(L".exe", standIn_);
  Put(L".new", "a download held open by another program");
  // Held open without delete sharing, the file cannot be renamed.
  ScopedHandle held(CreateFileW(PathOf(L".new").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());

  ScopedHandle process = InstallUpdateIn(folder_, L"Tool");
  held.Reset(nullptr);

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  EXPECT_EQ(BytesOf(L".new"), "a download held open by another program");
  EXPECT_FALSE(PathExists(PathOf(L".exe.old")));
  ExpectStandInRanFrom(process, PathOf(L".exe"));
}

// Unquoted, "<parent>\app dir\Tool.exe" would start "<parent>\app.exe" first.
TEST_F(InstallUpdateTest, StartsTheProgramInAFolderWithBlanksNotAShorterName) {
  const std::wstring decoy = MakeFile(L"app.exe", standIn_);
  folder_ = Folder() + L"\\app dir\\";
  ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  Put(L".exe", "the program being retired");
  Put(L".new", standIn_);

  ScopedHandle process = InstallUpdateIn(folder_, L"Tool");

  EXPECT_EQ(BytesOf(L".exe"), standIn_);
  ExpectStandInRanFrom(process, PathOf(L".exe"));
  DeleteFileW(decoy.c_str());
}

}  // namespace
