// The path rules of the platform layer on this platform's own names: full paths resolved by their
// text, plain paths, one identity for every spelling of a file, and links found by what the file
// system reports. (The Windows-only forms, drives, shares and devices, are in
// tests/win/disk_files_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/ansi_text.h"
#include "platform/disk_paths.h"
#include "tests/unit/support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary folder with two files and a subfolder, and helpers that build
// paths in the platform's own separator and widen them for the functions under test. The tests go
// from rules that need only the text of a path, through the identity of the file behind a name, to
// links at a name or in the folders leading to it.
class DiskPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder.File("sub"));
    WriteBytes(folder.File("a.txt"), "a");
    WriteBytes(folder.File("b.txt"), "b");
  }
  std::wstring Wide(const std::string& path) const { return FromUtf8(path); }
  std::string Sub(const std::string& rest) const { return folder.File("sub") + separator + rest; }

  TempFolder folder;
  // Must stay below folder: members are initialized in declaration order, and this one reads
  // folder.Path().
  const char separator = folder.Path().back();
};

TEST_F(DiskPathsTest, FullAndPlainPathsFollowTheText) {
  // Spelled folder, sub, "..", a.txt; the ".." takes back sub, which leaves a.txt directly in the
  // folder.
  const std::string dotted = Sub(std::string("..") + separator + "a.txt");
  EXPECT_EQ(FullPathOf(Wide(dotted)), Wide(folder.File("a.txt")));
  EXPECT_EQ(FullPathOf(Wide(Sub("."))), Wide(folder.File("sub")));
  EXPECT_EQ(FullPathOf(Wide(folder.Path())), Wide(folder.Path()));

  // A plain path need not exist, as missing.txt shows. Dot parts, a doubled separator, a separator
  // at the end, a relative name and empty text each make a path not plain.
  struct Case {
    std::string path;
    bool plain;
  } cases[] = {
      {folder.File("a.txt"), true},
      {folder.File("missing.txt"), true},
      {dotted, false},
      {Sub(std::string(".") + separator + "x"), false},
      {Sub(std::string(1, separator) + "x"), false},
      {folder.Path(), false},
      {"a.txt", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainPath(Wide(c.path)), c.plain) << c.path;
}

TEST_F(DiskPathsTest, OneIdentityForEverySpellingOfAFile) {
  const std::wstring a = Wide(folder.File("a.txt"));
  const std::wstring dotted = Wide(Sub(std::string("..") + separator + "a.txt"));
  ASSERT_TRUE(IdentityOf(a));
  EXPECT_TRUE(SameDiskFile(a, dotted));
  EXPECT_FALSE(SameDiskFile(a, Wide(folder.File("b.txt"))));
  EXPECT_FALSE(SameDiskFile(a, Wide(folder.File("missing.txt"))));
  EXPECT_FALSE(IdentityOf(Wide(folder.File("missing.txt"))));
  EXPECT_TRUE(IdentityOf(Wide(folder.File("sub"))));

  std::error_code error;
  // A hard link is a second name for the same file, so it shares the identity of a.txt yet is not
  // reported as a link.
  fs::create_hard_link(folder.File("a.txt"), folder.File("hard.txt"), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(SameDiskFile(a, Wide(folder.File("hard.txt"))));
  EXPECT_FALSE(IsLinkAt(Wide(folder.File("hard.txt"))));
}

TEST_F(DiskPathsTest, LinksAreFoundAtTheNameAndOnTheWay) {
  std::error_code error;
  fs::create_symlink(folder.File("a.txt"), folder.File("link.txt"), error);
  fs::create_directory_symlink(folder.File("sub"), folder.File("linked sub"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  // Written through the real folder, so the same file can be reached by way of sub and of the
  // linked folder; only the second route has a link on it.
  WriteBytes(Sub("inner.txt"), "i");

  EXPECT_TRUE(IsLinkAt(Wide(folder.File("link.txt"))));
  EXPECT_FALSE(IsLinkAt(Wide(folder.File("a.txt"))));
  EXPECT_FALSE(IsLinkAt(Wide(folder.File("missing.txt"))));
  EXPECT_TRUE(LinkOnTheWay(Wide(folder.File("linked sub") + separator + "inner.txt")));
  EXPECT_FALSE(LinkOnTheWay(Wide(Sub("inner.txt"))));
}

}  // namespace
