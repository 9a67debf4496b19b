// Listing a folder's files by name suffix: any letter case, folders passed over, a missing folder
// told apart from an empty one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/folder_listing.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// Fills a temporary folder with names that match, nearly match or belong to a folder, then lists
// it once per table row and compares the sorted full paths. A folder that is missing gives no list
// at all, where a suffix nobody has gives an empty one.
TEST(FolderListingTest, ListsFilesBySuffixInAnyCaseAndPassesOverFolders) {
  TempFolder folder;
  for (const char* name : {"a.bak", "B.BAK", "notes.txt", "x.bakery"}) {
    WriteBytes(folder.File(name), "x");
  }
  std::filesystem::create_directory(folder.File("folder.bak"));
  const std::wstring path = FromUtf8(folder.Path());
  // Without its trailing separator the folder must still yield paths with one between folder and
  // name.
  const std::wstring alone = path.substr(0, path.size() - 1);

  // x.bakery contains ".bak" but does not end in it; an empty suffix takes every file.
  struct Case {
    std::wstring folder, suffix;
    std::vector<std::wstring> names;
  } cases[] = {
      {path, L".bak", {path + L"B.BAK", path + L"a.bak"}},
      {alone, L".BAK", {path + L"B.BAK", path + L"a.bak"}},
      {path, L"", {path + L"B.BAK", path + L"a.bak", path + L"notes.txt", path + L"x.bakery"}},
      {path, L".none", {}},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<std::wstring>> names = ListFolderFiles(c.folder, c.suffix, 0);
    ASSERT_TRUE(names) << ToUtf8(c.folder);
    // Sorted so the check does not depend on listing order; capitals sort first, hence B.BAK
    // before a.bak.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, c.names) << ToUtf8(c.suffix);
  }
  EXPECT_FALSE(ListFolderFiles(path + L"missing", L"", 0));
}

}  // namespace
