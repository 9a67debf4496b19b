// The built program in a folder it cannot write: copied into a program folder of the test's own
// whose data folder's name is taken by a file (under Wine as root a read-only folder is still
// written to; a file in the folder's place fails for everyone). A "quiet" run, which exists only
// to store, must say so on its standard error, end with exit code 1 and store nothing; a run with
// a window opens the vault read-only (tests/gui/read_only_vault_test.cpp has the rest).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/support/test_helpers.h"

namespace {

struct Outcome {
  DWORD exitCode = 0xFFFFFFFF;
  std::string report;       // what the program wrote to its standard error
  std::string boxText;      // the text of the first message box it showed
  int boxesShown = 0;       // message boxes seen
  bool mainWindow = false;  // a window other than a message box was shown
};

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (lstrcmpiW(className, L"Static") == 0) {
    wchar_t text[2048] = {};
    GetWindowTextW(child, text, 2048);
    *reinterpret_cast<std::wstring*>(param) += text;
  }
  return TRUE;
}

class UnwritableFolderTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::wstring built = BuiltProgram();
    if (built.empty()) GTEST_SKIP() << "QB_PROGRAM is not set";
    exe_ = Folder() + L"\\quillbay.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe_.c_str(), FALSE)) << ToAnsi(built);
    source_ = MakeFile(L"letter.txt", "to be stored");
  }

  // Runs the program with tail, its standard error going to a file; answers each message box it
  // shows with OK, and closes any other window it shows.
  Outcome Run(const std::wstring& tail) {
    Outcome outcome;
    const std::wstring reportPath = Folder() + L"\\report.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE report = CreateFileW(reportPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(report, INVALID_HANDLE_VALUE);
    std::wstring commandLine = L"\"" + exe_ + L"\" " + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = report;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        Folder().c_str(), &startup, &process)) {
      ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
      CloseHandle(report);
      return outcome;
    }
    CloseHandle(report);
    const ULONGLONG start = GetTickCount64();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
      if (HWND shown = VisibleWindowOf(process.dwProcessId)) {
        wchar_t className[64] = {};
        GetClassNameW(shown, className, 64);
        if (lstrcmpW(className, L"#32770") == 0 && GetDlgItem(shown, IDOK)) {
          // A message box (the main window is a dialog too, but has no OK button).
          if (outcome.boxesShown++ == 0) {
            std::wstring text;
            EnumChildWindows(shown, CollectStaticText, reinterpret_cast<LPARAM>(&text));
            outcome.boxText = ToAnsi(text);
          }
          PostMessageW(shown, WM_COMMAND, IDOK, 0);
        } else {
          outcome.mainWindow = true;
          PostMessageW(shown, WM_CLOSE, 0, 0);
        }
        // Wait for the window to go before looking again.
        while (IsWindow(shown) && IsWindowVisible(shown) &&
               WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        }
      }
      if (GetTickCount64() - start > 120000) {
        ADD_FAILURE() << "the program did not end";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
        break;
      }
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    outcome.report = ReadFileBytes(reportPath);
    DeleteFileW(reportPath.c_str());
    return outcome;
  }

  // A file takes the data folder's name (the fixture made the folder: it goes first).
  void PutFileInPlaceOfDataFolder(const std::string& bytes) {
    RemoveDirectoryW(DataFolderW().c_str());
    ASSERT_TRUE(WriteFileBytes(Folder() + L"\\data", bytes));
  }

  std::wstring exe_, source_;
};

// The words every report of an unwritable folder carries: what is wrong, where, and what to do.
void ExpectUnwritableFolderWords(const std::string& text, const std::string& folder) {
  EXPECT_TRUE(Contains(text, "Quillbay cannot write to its folder")) << text;
  EXPECT_TRUE(Contains(text, folder)) << text;
  EXPECT_TRUE(Contains(text, "a file has the folder's name")) << text;
  EXPECT_TRUE(Contains(text, "Move the Quillbay folder to a folder you own")) << text;
}

TEST_F(UnwritableFolderTest, QuietRunSaysSoOnItsReportExitsNonZeroAndStoresNothing) {
  PutFileInPlaceOfDataFolder("a file where the data folder belongs");

  const Outcome outcome = Run(L"quiet \"" + source_ + L"\"");

  EXPECT_EQ(outcome.exitCode, 1u);
  ExpectUnwritableFolderWords(outcome.report, ToAnsi(Folder() + L"\\data\\"));
  EXPECT_EQ(outcome.boxesShown, 0) << "a quiet run shows no box";
  EXPECT_FALSE(outcome.mainWindow);
  EXPECT_EQ(ReadFileBytes(Folder() + L"\\data"), "a file where the data folder belongs");
  EXPECT_EQ(GetFileAttributesW(SettingsPath().c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing is written beside the program";
  EXPECT_EQ(ReadFileBytes(source_), "to be stored");
}

// With a window, the vault opens read-only instead: why is said once, then that the named file
// was not stored; the exit code says so too, and nothing is written beside the program.
TEST_F(UnwritableFolderTest, WindowRunOpensTheVaultReadOnlyAndRefusesTheNamedFile) {
  PutFileInPlaceOfDataFolder("");

  const Outcome outcome = Run(L"\"" + source_ + L"\"");

  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_EQ(outcome.boxesShown, 2) << "why the vault is read-only, then the refused store";
  EXPECT_TRUE(Contains(outcome.boxText, "so it opens this vault read-only")) << outcome.boxText;
  EXPECT_TRUE(Contains(outcome.boxText, ToAnsi(Folder() + L"\\data\\"))) << outcome.boxText;
  EXPECT_TRUE(Contains(outcome.boxText, "a file has the folder's name")) << outcome.boxText;
  EXPECT_TRUE(outcome.mainWindow) << "the vault can still be browsed";
  EXPECT_EQ(GetFileAttributesW(SettingsPath().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadFileBytes(source_), "to be stored");
}

// The check itself must leave a writable folder as it found it, and let the store go on.
TEST_F(UnwritableFolderTest, WritableFolderStoresAndKeepsNoProbeFile) {
  const Outcome outcome = Run(L"quiet \"" + source_ + L"\"");

  EXPECT_EQ(outcome.exitCode, 0u) << outcome.report;
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.boxesShown, 0);
  EXPECT_TRUE(Contains(DatabaseBytes(), "to be stored"));
  for (const std::wstring& folder : {Folder() + L"\\", DataFolderW()}) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"~quillbay_write_check*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a probe file was left in " << ToAnsi(folder);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
}

}  // namespace
