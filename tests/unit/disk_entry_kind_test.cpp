// What the platform layer reports of a name without opening it: a file (hidden, read-only), a
// folder with or without its trailing separator, or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// Sets up one temporary folder with an ordinary file, a dot-named file, a read-only file and a
// subfolder, then runs a table of paths against the kind expected for each. The entries are made
// before the table is checked, because the answers depend on what is on the disk.
TEST(DiskEntryKindTest, TellsFilesFromFoldersAndMissingNames) {
  TempFolder folder;
  WriteBytes(folder.File("plain.txt"), "x");
  WriteBytes(folder.File(".hidden"), "x");
  WriteBytes(folder.File("read-only.txt"), "x");
  // By default permissions() replaces the whole mode, so the owner's read right is the only one
  // left.
  std::filesystem::permissions(folder.File("read-only.txt"), std::filesystem::perms::owner_read);
  std::filesystem::create_directory(folder.File("sub"));
  // Path() ends in its separator, so dropping one character names the same folder without it.
  const std::string folderAlone = folder.Path().substr(0, folder.Path().size() - 1);

  struct Case {
    std::string path;
    DiskEntryKind kind;
  } cases[] = {
      {folder.File("plain.txt"), DiskEntryKind::File},
      {folder.File(".hidden"), DiskEntryKind::File},
      {folder.File("read-only.txt"), DiskEntryKind::File},
      {folder.File("sub"), DiskEntryKind::Folder},
      {folder.File("sub") + folder.Path().back(), DiskEntryKind::Folder},
      {folder.Path(), DiskEntryKind::Folder},
      {folderAlone, DiskEntryKind::Folder},
      {folder.File("missing.txt"), DiskEntryKind::Missing},
      {folder.File("missing") + folder.Path().back() + "plain.txt", DiskEntryKind::Missing},
      {"", DiskEntryKind::Missing},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskEntryKindOf(c.path), c.kind) << c.path;
}

}  // namespace
