// The capitals a case mask puts back into a stored path, under the ANSI code page's rules, and the
// whole way: files stored from names with capitals come back under those names from Restore
// Checked Files, and the list shows them so.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/case_mask.h"
#include "state/ansi_text.h"
#include "state/original_case.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"

namespace {

// The header a store writes for a path given in this letter case.
FileHeader StoredHeader(const std::wstring& given) {
  FileHeader header;
  header.SetOriginalPath(ToAnsi(LowerCase(given)));
  SetCaseMask(header, ToAnsi(given));
  return header;
}

// Whether the code page holds these letters as one byte each (Windows-1252 and its kin).
bool CodePageHolds(const std::wstring& letters) {
  return FitsAnsiCodePage(letters) && ToAnsi(letters).size() == letters.size();
}

TEST(OriginalPathWithCapitals, GivesThePathBackAsItWasGiven) {
  std::vector<std::wstring> paths = {
      L"C:\\Docs\\Report-2010.PDF", L"c:\\Mixed Case\\SubFolder\\notes.txt",
      L"D:\\ALL CAPS\\README", L"c:\\" + std::wstring(251, L'x') + L"\\AbCd",  // 259 characters
  };
  if (CodePageHolds(L"\u00dc\u00c4\u00c9\u00d8\u00fc\u00e4\u00e9\u00f8")) {
    paths.push_back(L"C:\\Befunde\\\u00dcbersicht \u00c4rzte.txt");
    paths.push_back(L"C:\\\u00c9t\u00e9\\\u00d8resund.JPG");
  }
  ASSERT_EQ(paths[3].size(), 259u);
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(ToAnsi(path));
    EXPECT_EQ(FromAnsi(OriginalPathWithCapitals(StoredHeader(path))), path);
  }
}

TEST(OriginalPathWithCapitals, LeavesWhatHasNoCapitalAndRecordsWithoutAMask) {
  // Stored before the mask: as stored.
  FileHeader old;
  old.SetOriginalPath("c:\\docs\\report.pdf");
  EXPECT_EQ(OriginalPathWithCapitals(old), "c:\\docs\\report.pdf");

  // A bit set on a byte with no capital form (a digit, a separator, a blank, "\xdf" in
  // Windows-1252) changes nothing; the letters after it still get theirs.
  FileHeader header;
  header.SetOriginalPath("c:\\1 \xdf.txt");
  SetCaseMask(header, "CX\x01\x02\x03X.TXT");
  EXPECT_EQ(OriginalPathWithCapitals(header), "C:\\1 \xdf.TXT");
}

// The whole way, under Wine: the real store, the list, Restore Checked Files.
using CaseRoundTripTest = StoredFilesTest;

TEST_F(CaseRoundTripTest, RestoreCheckedGivesTheNamesBackWithTheirCapitals) {
  std::vector<std::wstring> names = {L"Mixed Case\\Report-2010.PDF", L"Mixed Case\\lower.txt",
                                     L"Mixed Case\\Sub\\ALL CAPS.DOC"};
  if (CodePageHolds(L"\u00dc\u00c4\u00fc\u00e4"))
    names.push_back(L"Mixed Case\\\u00dcbersicht \u00c4rzte.txt");
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < names.size(); ++i) {
    paths.push_back(MakeFile(names[i], "content " + std::to_string(i)));
    ASSERT_TRUE(AddNewFile(paths.back())) << ToAnsi(paths.back());
  }
  const std::vector<std::vector<std::wstring>> rows = ListRows();
  ASSERT_EQ(rows.size(), names.size());
  for (const std::vector<std::wstring>& row : rows) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), row[kColumnOriginalPath - 1]), paths.end())
        << "the list shows " << ToAnsi(row[kColumnOriginalPath - 1]);
  }

  for (const std::wstring& path : paths) ASSERT_TRUE(DeleteFileW(path.c_str()));
  SendCommand(ID_MENU_CHECK_ALL);
  SendCommand(ID_TB_RESTORE);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(ToAnsi(paths[i]));
    // The name as the folder lists it, letter for letter.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(paths[i].c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), paths[i].substr(paths[i].find_last_of(L'\\') + 1));
    EXPECT_EQ(ReadFileBytes(paths[i]), "content " + std::to_string(i));
  }
}

// A real corpus of mixed-case names (the time-zone files that Wine's time conversion reads too):
// each folder of it dropped on the window at once, the copies removed, every row restored; each
// file comes back under its own name, letter for letter, with its bytes.
TEST_F(CaseRoundTripTest, RealCorpusComesBackUnderItsNamesLetterForLetter) {
  const std::wstring corpus = L"Z:\\usr\\share\\zoneinfo";
  std::vector<std::wstring> folders = {L""};
  std::vector<std::pair<std::wstring, std::string>> files;  // relative name, bytes
  for (size_t next = 0; next < folders.size(); ++next) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((corpus + folders[next] + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring relative = folders[next] + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back(relative);
      } else if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
        files.push_back({relative, ReadFileBytes(corpus + relative)});
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  if (files.size() < 100) GTEST_SKIP() << "no time-zone files here";
  const std::wstring copy = Folder() + L"\\Corpus";
  std::vector<std::wstring> dropped;
  for (const std::wstring& folder : folders) {
    CreateDirectoryW((copy + folder).c_str(), nullptr);
    dropped.push_back(copy + folder);
  }
  for (const auto& [relative, bytes] : files) ASSERT_TRUE(WriteFileBytes(copy + relative, bytes));
  Settings.EnableBackup = 0;
  DropFiles(dropped);
  ASSERT_EQ(ListRows().size(), files.size());
  for (const auto& [relative, bytes] : files) ASSERT_TRUE(DeleteFileW((copy + relative).c_str()));

  SendCommand(ID_MENU_CHECK_ALL);
  SendCommand(ID_TB_RESTORE);
  size_t exact = 0;
  for (const auto& [relative, bytes] : files) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((copy + relative).c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << ToAnsi(relative);
    FindClose(search);
    const std::wstring name = relative.substr(relative.find_last_of(L'\\') + 1);
    EXPECT_EQ(std::wstring(found.cFileName), name);
    EXPECT_TRUE(ReadFileBytes(copy + relative) == bytes) << ToAnsi(relative);
    if (found.cFileName == name) ++exact;
  }
  EXPECT_EQ(exact, files.size());
}

}  // namespace
