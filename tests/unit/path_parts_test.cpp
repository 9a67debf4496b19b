// The one split of a path into folder and name, in both text forms, at the edges every caller
// meets: a bare name, a drive alone, a root, a trailing separator, either separator, long path
// and network forms.
#include "platform/path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathPartsTest, SplitsAtTheLastSeparatorOrAfterADriveAlone) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"notes.txt", "", "notes.txt"},
      {"", "", ""},
      {"c:\\data\\notes.txt", "c:\\data\\", "notes.txt"},
      {"c:/data/notes.txt", "c:/data/", "notes.txt"},
      {"c:\\data/sub\\notes.txt", "c:\\data/sub\\", "notes.txt"},
      {"c:\\data\\", "c:\\data\\", ""},
      {"c:\\", "c:\\", ""},
      {"c:", "c:", ""},
      {"c:notes.txt", "c:", "notes.txt"},
      {"c:\\data\\notes.txt:stream", "c:\\data\\", "notes.txt:stream"},
      {"\\\\server\\share\\notes.txt", "\\\\server\\share\\", "notes.txt"},
      {"\\\\?\\c:\\data\\notes.txt", "\\\\?\\c:\\data\\", "notes.txt"},
      {"\\notes.txt", "\\", "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = c.path;
    EXPECT_EQ(FolderOfPath(path), c.folder);
    EXPECT_EQ(NameOfPath(path), c.name);
    EXPECT_EQ(FolderOfPath(path) + NameOfPath(path), path);
    // The UTF-16 form splits at the same place.
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(NameStartOfPath(wide), NameStartOfPath(path));
  }
}

}  // namespace
