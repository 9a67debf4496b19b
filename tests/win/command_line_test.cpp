// The command line: how the tail splits into arguments, what LoadCommandLine stores from it (files,
// folders, relative names, "quiet" in any case, names outside the ANSI code page) and the exit
// code, plus the program's folders. Runs without a main window, as a "quiet" run does once the
// window has ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/command_line_store.h"
#include "commands/file_id_issuer.h"
#include "commands/storing.h"
#include "database/header_creation.h"
#include "database/list_loading.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/test_helpers.h"

namespace {

// Arguments are numbered from 1, and 0 asks for the whole tail unchanged. Only a blank separates
// them: a tab stays inside its argument. A quote at the start of an argument groups up to the next
// quote, which also ends the argument, so "a b"c d gives a b, then c, then d. A quote inside a
// word is an ordinary character, so x"y z" splits at the blank into x"y and z". An unclosed quote
// runs to the end of the tail.
TEST(CommandLineArgumentTest, SplitsAtBlanksAndGroupsQuotes) {
  struct Case {
    const wchar_t* tail;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"", {}},
      {L"   ", {}},
      {L"a.txt", {L"a.txt"}},
      {L"a.txt b.txt", {L"a.txt", L"b.txt"}},
      {L"  a.txt    b.txt  ", {L"a.txt", L"b.txt"}},
      {L"\"c:\\my docs\\a b.txt\"", {L"c:\\my docs\\a b.txt"}},
      {L"c:\\my docs\\a b.txt", {L"c:\\my", L"docs\\a", L"b.txt"}},
      {L"a.txt \"\" b.txt", {L"a.txt", L"b.txt"}},
      {L"\"\"\"\" a.txt", {L"a.txt"}},
      {L"a.txt\tb.txt", {L"a.txt\tb.txt"}},
      {L"\"unclosed name", {L"unclosed name"}},
      {L"\"a b\"c d", {L"a b", L"c", L"d"}},
      {L"x\"y z\"", {L"x\"y", L"z\""}},
      {L"quiet \"c:\\a b\" QUIET", {L"quiet", L"c:\\a b", L"QUIET"}},
  };
  for (const Case& c : cases) {
    std::wstring tail = c.tail;
    for (size_t n = 0; n < c.arguments.size(); ++n) {
      EXPECT_EQ(CommandLineArgument(tail, static_cast<int>(n + 1)), c.arguments[n])
          << ToAnsi(tail) << " argument " << n + 1;
    }
    // An empty result marks the end of the arguments. It cannot be mistaken for an empty argument,
    // because an empty quoted pair is passed over and takes no number: in the case a.txt "" b.txt,
    // argument 2 is b.txt and argument 3 is empty.
    EXPECT_EQ(CommandLineArgument(tail, static_cast<int>(c.arguments.size() + 1)), L"")
        << ToAnsi(tail) << ": nothing after the last argument";
    EXPECT_EQ(CommandLineArgument(tail, 0), tail) << "argument 0 is the whole tail";
  }
}

// The header fields that the tests compare, copied out while the list is being read so that they
// can be checked after the listing has ended.
struct StoredRecord {
  std::string path;
  int32_t id;
  int32_t size;
};

// A program folder of the test's own with its settings file and data folder; File IDs come from
// the settings, as in the program.
class CommandLineTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    program_ = Folder() + L"\\";
    LoadSettings(nullptr);
    CreateSubfolders();
    SetDataFolder(ToUtf8(DataFolderPath()));
    SetFileIdIssuer(IssueNextFileId);
    TakeStoreFailures();
    // The current folder belongs to the whole process and one test below changes it, so it is
    // remembered here for TearDown.
    GetCurrentDirectoryW(MAX_PATH, previousDirectory_);
  }
  void TearDown() override {
    // This comes before the base class's TearDown: Windows does not delete a folder that is a
    // process's current one, and the tests that follow would inherit the change.
    SetCurrentDirectoryW(previousDirectory_);
    SetCommandLineTail(L"");
    ProgramFolderTest::TearDown();
  }

  // A file outside the program folder's data, lower-case name, with the given bytes.
  std::wstring Source(const std::wstring& name, const std::string& bytes = "content",
                      DWORD attributes = 0) {
    // The name may contain a subfolder, as in sub\deep.txt; the test that does so creates that
    // folder first.
    std::wstring path = program_ + L"files\\" + name;
    PutFile(path, bytes, attributes);
    return path;
  }

  // LoadCommandLine takes no parameter and works on the tail set just before. Records stay in the
  // database from one Run to the next within a test, so a test with several runs must compare
  // counts before and after.
  void Run(const std::wstring& tail) {
    SetCommandLineTail(tail);
    LoadCommandLine();
  }

  // Reads the database through LoadList and returns the records in the order in which they are
  // reported, which the tests rely on when they compare by index. The check is an EXPECT because
  // an ASSERT cannot be used in a function that returns a value; after an error the caller gets
  // whatever was collected so far.
  std::vector<StoredRecord> Records() {
    std::vector<StoredRecord> records;
    EXPECT_EQ(LoadList({[] {},
                        [&](const FileHeader& h) {
                          records.push_back({h.OriginalPath(), h.FileID(), h.FileSize()});
                        }},
                       0),
              IoError::None);
    return records;
  }

  std::wstring program_;
  wchar_t previousDirectory_[MAX_PATH] = {};
};

TEST_F(CommandLineTest, StoresEveryNamedFileLowerCasedAndCountsEachArgument) {
  std::wstring a = Source(L"a.txt", "aaa");
  std::wstring blank = Source(L"with blank.txt", "bb");
  std::wstring c = Source(L"c.bin", "");
  // The counter is compared as a difference, so the result does not depend on what earlier tests
  // added to it.
  const int countBefore = RunAddCount;

  std::wstring upperA = a;
  // Only the last five characters, a.txt, change to upper case. The file is still found, since
  // Windows ignores case in names, and the record must hold the lower-case path.
  upperA.replace(upperA.size() - 5, 5, L"A.TXT");
  Run(upperA + L" \"" + blank + L"\"   \"\" " + c);

  std::vector<StoredRecord> records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].path, ToAnsi(LowerCase(a)));
  EXPECT_EQ(records[0].size, 3);
  EXPECT_EQ(records[1].path, ToAnsi(LowerCase(blank)));
  EXPECT_EQ(records[2].path, ToAnsi(LowerCase(c)));
  // An empty file is no failure: it gets a record of its own, with size 0.
  EXPECT_EQ(records[2].size, 0);
  EXPECT_EQ(records[0].id, 1);
  EXPECT_EQ(records[2].id, 3);
  EXPECT_EQ(Settings.MaxFileID, 3);
  EXPECT_EQ(RunAddCount - countBefore, 3) << "the empty quoted pair is no argument";
  EXPECT_EQ(CommandLineExitCode(), 0);
}

TEST_F(CommandLineTest, QuietInAnyCaseIsCountedButNeverStoredOrAFailure) {
  std::wstring a = Source(L"a.txt");
  const int countBefore = RunAddCount;
  // Three arguments are counted, the two spellings of quiet and the file, but only the file
  // becomes a record.
  Run(L"QuIeT " + a + L" quiet");
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(RunAddCount - countBefore, 3);
  EXPECT_EQ(CommandLineExitCode(), 0);
}

TEST_F(CommandLineTest, ANameThatIsNotStoredMakesTheExitCodeNonZero) {
  std::wstring a = Source(L"a.txt");
  std::wstring held = Source(L"held.txt");
  // Share mode 0 makes every other attempt to open the file for reading fail, even from this same
  // process, until the handle is closed after the loop.
  HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  struct Case {
    const char* what;
    std::wstring tail;
    // The number of records this one run adds, not the total in the database.
    size_t stored;
  } cases[] = {
      {"all stored", a, 1},
      {"a missing name", L"quiet " + a + L" " + program_ + L"missing.txt", 1},
      {"a wildcard", L"quiet " + program_ + L"files\\*.txt", 0},
      {"a file held open elsewhere", L"quiet " + held + L" " + a, 1},
      {"a name with a tab", L"quiet " + a + L"\t" + a, 0},
  };
  // The wildcard is not expanded, so it adds nothing although files match it. With the tab, both
  // paths form a single argument that names no file, so nothing is stored there either. In the
  // other failing cases the file that can be read is still stored, whether it comes before or
  // after the one that fails.
  for (const Case& c : cases) {
    size_t before = Records().size();
    Run(c.tail);
    EXPECT_EQ(Records().size() - before, c.stored) << c.what;
    EXPECT_EQ(CommandLineExitCode() != 0, std::string(c.what) != "all stored") << c.what;
    EXPECT_FALSE(StoreFailuresPending()) << c.what << ": a quiet or windowless run keeps nothing";
  }
  CloseHandle(holder);
}

// A quiet run's report goes to its standard error: here a file of the test's own.
class QuietReportTest : public CommandLineTest {
 protected:
  std::string RunQuietAndReadReport(const std::wstring& tail) {
    const std::wstring reportFile = program_ + L"report.txt";
    HANDLE report = CreateFileW(reportFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(report, INVALID_HANDLE_VALUE);
    // The former handle is put back before the report is closed, so that the process's standard
    // error never refers to a closed handle. The file is read only after the close.
    const HANDLE former = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, report);
    Run(tail);
    SetStdHandle(STD_ERROR_HANDLE, former);
    CloseHandle(report);
    return ReadFileBytes(reportFile);
  }
};

TEST_F(QuietReportTest, AMissingNameIsReportedWithItsReasonAndTheExitCodeIsOne) {
  const std::wstring a = Source(L"a.txt");
  const std::wstring missing = program_ + L"files\missing.txt";
  const std::string report = RunQuietAndReadReport(L"quiet " + a + L" \"" + missing + L"\"");
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(CommandLineExitCode(), 1);
  // The report is UTF-8, so it is decoded before its case is changed; with both sides in lower
  // case, the spelling used in the report does not matter.
  EXPECT_TRUE(Contains(LowerCase(FromUtf8(report)), LowerCase(missing)))
      << "the report: " << report;
  EXPECT_TRUE(Contains(report, "there is no file or folder of this name")) << report;
  EXPECT_FALSE(Contains(report, ToUtf8(LowerCase(a)))) << "only what was not stored";
  EXPECT_FALSE(Contains(LowerCase(FromUtf8(report)), std::wstring(L"quiet")))
      << "the word quiet is no name";
}

TEST_F(CommandLineTest, AFolderStoresItsVisibleTopLevelFiles) {
  Source(L"one.txt", "1");
  Source(L"Two.TXT", "22");
  Source(L"hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  Source(L"system.txt", "s", FILE_ATTRIBUTE_SYSTEM);
  CreateDirectoryW((program_ + L"files\\sub").c_str(), nullptr);
  PutFile(program_ + L"files\\sub\\deep.txt", "d");

  // The folder is named in upper case and with a trailing backslash; both must lead to the same
  // lower-case paths. Of the five files below it, the hidden one, the system one and the one in
  // the subfolder are left out.
  Run(L"quiet " + program_ + L"FILES\\");

  std::vector<StoredRecord> records = Records();
  std::vector<std::string> paths;
  for (const StoredRecord& r : records) paths.push_back(r.path);
  // The order in which a folder's files are listed depends on the file system, so the paths are
  // sorted before the comparison.
  std::sort(paths.begin(), paths.end());
  std::string folder = ToAnsi(LowerCase(program_ + L"files\\"));
  EXPECT_EQ(paths, (std::vector<std::string>{folder + "one.txt", folder + "two.txt"}));
  EXPECT_EQ(CommandLineExitCode(), 0);
}

// A folder that exists but cannot be listed stores nothing and is a failure.
TEST_F(CommandLineTest, AFolderThatCannotBeListedMakesTheExitCodeNonZero) {
  const std::wstring unlistable = UnlistableFolder();
  // Whether such a folder exists depends on the system and the user running the test; an empty
  // name means none was found.
  if (unlistable.empty()) GTEST_SKIP() << "no folder here refuses to be listed";
  std::wstring a = Source(L"a.txt");

  Run(L"quiet " + a + L" \"" + unlistable + L"\"");

  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(CommandLineExitCode(), 1);
}

// A relative name or one written with forward slashes (as scripts do) is stored as the full path
// it names, so that a later restore finds its place whatever the current folder then is.
TEST_F(CommandLineTest, ARelativeOrForwardSlashNameIsStoredAsItsFullPath) {
  Source(L"rel.txt", "relative");
  CreateDirectoryW((program_ + L"files\\sub").c_str(), nullptr);
  Source(L"sub\\deep.txt", "deeper");
  Source(L"slash.txt", "slashed");
  std::wstring slashed = program_ + L"files\\slash.txt";
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  // The relative names in the tail are resolved against this folder. TearDown restores the former
  // one.
  SetCurrentDirectoryW((program_ + L"files").c_str());
  Settings.EnableBackup = 1;
  // The first and third arguments name the same file, and each gets its own record: a repeated
  // name is not merged.
  Run(L"quiet REL.TXT sub/Deep.txt ..\\files\\.\\rel.txt \"" + slashed + L"\"");
  EXPECT_EQ(CommandLineExitCode(), 0);
  const std::string files = ToAnsi(LowerCase(program_)) + "files\\";
  std::vector<std::string> paths;
  for (const StoredRecord& r : Records()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{files + "rel.txt", files + "sub\\deep.txt",
                                             files + "rel.txt", files + "slash.txt"}));
  // The backup copies are named after the file alone.
  WIN32_FIND_DATAW entry;
  // 000002 is the File ID of the second argument, sub/Deep.txt, padded to six digits.
  HANDLE find = FindFirstFileW((DataFolderPath() + L"quillbay_000002_*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  const std::wstring copy = entry.cFileName;
  // The expected ending is 13 characters long. The search pattern already guarantees at least 16,
  // so the subtraction cannot go below zero.
  EXPECT_EQ(copy.substr(copy.size() - 13), L"_deep.txt.bak");
}

TEST_F(CommandLineTest, ANameOutsideTheAnsiCodePageIsNotStored) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "every name fits a UTF-8 code page";
  // U+0141 has a best-fit ANSI form "L" in many code pages: the converted name must not be looked
  // up, or the file "l.txt" beside it would be stored in its place.
  std::wstring foreign = Source(L"\u0141.txt");
  Source(L"l.txt", "wrong file");
  std::wstring cjk = Source(L"\u4E2D.txt");
  // Both files exist under these names, so a refusal comes from the names themselves and not from
  // missing files.
  Run(L"quiet " + foreign + L" " + cjk);
  EXPECT_TRUE(Records().empty());
  EXPECT_NE(CommandLineExitCode(), 0);
}

class CreateSubfoldersTest : public ProgramFolderTest {};

TEST_F(CreateSubfoldersTest, CreatesMissingFoldersAndLeavesExistingOnes) {
  const std::wstring program = Folder() + L"\\";
  // The base fixture may have made these folders already. RemoveDirectoryW deletes only an empty
  // folder and merely fails on a missing one, so either way the test goes on.
  RemoveDirectoryW((program + L"files").c_str());
  RemoveDirectoryW((program + L"images").c_str());
  CreateDirectoryW((program + L"data").c_str(), nullptr);
  // The file shows that an existing folder is left alone: had data been removed and made again,
  // its bytes would be gone at the last check.
  PutFile(program + L"data\\_torveldata.bin", "kept");

  CreateSubfolders();

  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    EXPECT_TRUE(IsFolder(program + name)) << ToAnsi(name);
  }
  EXPECT_EQ(ReadFileBytes(program + L"data\\_torveldata.bin"), "kept");
}

}  // namespace
