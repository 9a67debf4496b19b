// No DLL is loaded from the program's folder. The built program imports only kernel32 and the C
// runtime, and with a DLL planted beside it under the name of every DLL the process loads, the
// planted DLLs never run while the program stores a file quietly, opens its window, shows the
// open, save and font dialogs, views a file, checks for an update, and verifies one. A planted
// DLL leaves a marker file when it is loaded. The test runs twice (cmake registers both): with
// Wine's default load order, and with Wine told to prefer a DLL beside the program to its own
// for every planted name (WINEDLLOVERRIDES=name=n,b, QB_NATIVE_FIRST=1), except the few below
// that no program can keep out.
#include <windows.h>
#include <commctrl.h>

#include <wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "app/dll_search.h"
#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "ui/command_ids.h"
#include "update/signature_check.h"
#include "update/update_verification.h"

namespace {

// Every DLL a run of the program loads (Wine's load trace, WINEDEBUG=+loaddll, of the runs below),
// and the update verification's DLLs.
const char* const kPlantedNames[] = {
    "advapi32.dll", "combase.dll",  "comctl32.dll", "comdlg32.dll", "compstui.dll",   "crypt32.dll",
    "cryptnet.dll", "gdi32.dll",    "imm32.dll",    "kernel32.dll", "kernelbase.dll", "msimg32.dll",
    "msvcrt.dll",   "ole32.dll",    "rpcrt4.dll",   "sechost.dll",  "shcore.dll",     "shell32.dll",
    "shlwapi.dll",  "ucrtbase.dll", "user32.dll",   "uxtheme.dll",  "version.dll",    "win32u.dll",
    "wininet.dll",  "winmm.dll",    "winspool.drv", "wintrust.dll", "ws2_32.dll",     "zlib1.dll"};

// The planted names that the native-first run does not prefer: kernel32, kernelbase and the C
// runtime are loaded before the program's first instruction, into every process. (Wine's own DLLs
// load msimg32, rpcrt4, combase and ole32 with a search of their own that passes over the
// process's restriction to the system folder: the program loads those from the system folder
// first, so they are preferred here like the rest.)
const char* const kNotPreferred[] = {"kernel32.dll", "kernelbase.dll", "msvcrt.dll"};

// The DLLs the built program may import directly: those loaded into every process before its own
// imports.
const char* const kProtectedImports[] = {"kernel32.dll", "msvcrt.dll"};

bool NativeFirst() { return _wgetenv(L"QB_NATIVE_FIRST") != nullptr; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint16_t U16(const std::string& bytes, size_t at) {
  uint16_t value = 0;
  if (at + 2 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

// The names of the DLLs a 64-bit PE file imports directly, lower-case.
std::vector<std::string> ImportedDlls(const std::string& image) {
  const size_t pe = U32(image, 0x3C);
  const size_t optional = pe + 24;
  const size_t sections = optional + U16(image, pe + 20);
  const uint16_t sectionCount = U16(image, pe + 6);
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sectionCount; ++i) {
      const size_t header = sections + 40 * i;
      const uint32_t address = U32(image, header + 12);
      const uint32_t rawSize = U32(image, header + 16);
      if (rva >= address && rva < address + rawSize) return U32(image, header + 20) + rva - address;
    }
    return std::string::npos;
  };
  std::vector<std::string> names;
  size_t descriptor = offsetOf(U32(image, optional + 112 + 8));  // data directory 1: imports
  for (; descriptor != std::string::npos && descriptor + 20 <= image.size(); descriptor += 20) {
    const uint32_t nameRva = U32(image, descriptor + 12);
    if (nameRva == 0) break;
    const size_t at = offsetOf(nameRva);
    if (at == std::string::npos) break;
    names.push_back(Lower(image.c_str() + at));
  }
  return names;
}

TEST(DllLoading, TheProgramImportsOnlyDllsTheSystemProtects) {
  const std::string program = ReadFileBytes(PathFromEnvironment(L"QB_PROGRAM"));
  ASSERT_FALSE(program.empty()) << "QB_PROGRAM is not set: run the test through ctest";
  const std::vector<std::string> imports = ImportedDlls(program);
  EXPECT_FALSE(imports.empty());
  for (const std::string& name : imports) {
    EXPECT_NE(std::find(std::begin(kProtectedImports), std::end(kProtectedImports), name),
              std::end(kProtectedImports))
        << name << " is imported directly: it would be looked for in the program's folder first";
  }
}

// A program folder with the planted DLLs beside a copy of a program. In the native-first run Wine
// prefers them to its own (WINEDLLOVERRIDES name=n,b, set by the build for this test: Wine reads
// the load order from the Unix environment a process starts with, not from what a parent sets
// with SetEnvironmentVariableW).
class PlantedDllTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::string planted = ReadFileBytes(PathFromEnvironment(L"QB_PLANTED_DLL"));
    ASSERT_FALSE(planted.empty()) << "QB_PLANTED_DLL is not set: run the test through ctest";
    const char* overrides = getenv("WINEDLLOVERRIDES");
    const std::string preferred = overrides ? Lower(overrides) : std::string();
    for (const char* name : kPlantedNames) {
      MakeFile(FromAnsi(name), planted);
      const bool exempt = std::find_if(std::begin(kNotPreferred), std::end(kNotPreferred),
                                       [&](const char* n) { return std::strcmp(n, name) == 0; }) !=
                          std::end(kNotPreferred);
      if (!NativeFirst() || exempt) continue;
      std::string stem = name;
      stem.resize(stem.find('.'));
      EXPECT_NE(preferred.find(stem), std::string::npos)
          << "WINEDLLOVERRIDES does not prefer the planted " << name;
    }
  }

  // Runs program (a copy in the folder) with the command-line tail and more environment; returns
  // its exit code.
  DWORD Run(const std::wstring& program, const std::wstring& tail,
            const std::vector<std::pair<std::wstring, std::wstring>>& environment = {}) {
    for (const auto& [name, value] : environment) {
      SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    std::wstring commandLine = L"\"" + program + L"\" " + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, 0, nullptr, Folder().c_str(), &startup, &process);
    for (const auto& entry : environment) SetEnvironmentVariableW(entry.first.c_str(), nullptr);
    EXPECT_TRUE(started) << "could not start " << ToAnsi(program);
    if (!started) return 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << ToAnsi(program) << " did not end";
      TerminateProcess(process.hProcess, 0xFFFFFFFF);
      WaitForSingleObject(process.hProcess, 10000);
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  void ExpectNoPlantedDllLoaded() {
    for (const char* name : kPlantedNames) {
      EXPECT_FALSE(PathExists(Folder() + L"\\" + FromAnsi(name) + L".loaded"))
          << "the planted " << name << " was loaded";
    }
  }
};

TEST_F(PlantedDllTest, TheProgramStartsAndStoresWithoutLoadingThem) {
  const std::wstring program = Folder() + L"\\quillbay.exe";
  ASSERT_TRUE(CopyFileW(PathFromEnvironment(L"QB_PROGRAM").c_str(), program.c_str(), FALSE));
  const std::wstring stored = MakeFile(L"a.txt", "content");

  EXPECT_EQ(Run(program, L"quiet \"" + stored + L"\""), 0u);

  EXPECT_NE(DatabaseBytes().find("content"), std::string::npos) << "the file was not stored";
  ExpectNoPlantedDllLoaded();
}

// A visible dialog of the process other than its main window (a message box, a common dialog), or
// null.
HWND DialogOf(DWORD processId, HWND mainWindow) {
  return FirstTopLevelWindow([&](HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    return owner == processId && window != mainWindow && IsWindowVisible(window) &&
           std::wcscmp(className, L"#32770") == 0;
  });
}

// Waits for found() to give a window while the process runs; null when it ends or takes too long.
HWND AwaitWindow(HANDLE process, const std::function<HWND()>& found) {
  const ULONGLONG start = GetTickCount64();
  while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT && GetTickCount64() - start < 60000) {
    if (HWND window = found()) return window;
  }
  return nullptr;
}

// The real window beside the planted DLLs, driven from outside as a user would: each command is
// posted to it, and each dialog it opens is answered with the button given.
TEST_F(PlantedDllTest, TheWindowItsDialogsAViewAndAnUpdateCheckLoadNoneOfThem) {
  const std::wstring program = Folder() + L"\\quillbay.exe";
  ASSERT_TRUE(CopyFileW(PathFromEnvironment(L"QB_PROGRAM").c_str(), program.c_str(), FALSE));
  // A record stored under a name that is not a full path is restored only through Save As.
  WriteDatabase({{"viewed.txt", 5, 1}});
  WriteSettingsText("[All]\r\nConfirmationRequired=0\r\n");

  PROCESS_INFORMATION process{};
  ASSERT_EQ(StartProgram(program, L"", Folder(), process), 0u);
  const DWORD id = process.dwProcessId;
  const HWND window = AwaitWindow(process.hProcess, [&] { return VisibleWindowOf(id); });
  ASSERT_NE(window, nullptr) << "the window did not open";
  struct Step {
    const char* what;
    std::function<void()> act;  // posts what opens the dialog
    int answer;                 // the button that closes it
  };
  const HWND list = GetDlgItem(window, IDC_FILELIST);
  const Step steps[] = {
      {"the open dialog (Add)", [&] { PostMessageW(window, WM_COMMAND, ID_TB_ADD, 0); }, IDCANCEL},
      {"the font dialog", [&] { PostMessageW(window, WM_COMMAND, ID_MENU_SELECT_FONT, 0); },
       IDCANCEL},
      {"the save dialog (Restore)",
       [&] {
         PostMessageW(window, WM_COMMAND, ID_MENU_CHECK_ALL, 0);
         PostMessageW(window, WM_COMMAND, ID_TB_RESTORE, 0);
       },
       IDCANCEL},
      {"the update check's report",
       [&] { PostMessageW(window, WM_COMMAND, ID_MENU_ONLINE_UPDATE, 0); }, IDOK},
  };
  for (const Step& step : steps) {
    step.act();
    const HWND dialog = AwaitWindow(process.hProcess, [&] { return DialogOf(id, window); });
    EXPECT_NE(dialog, nullptr) << step.what << " did not open";
    if (!dialog) break;
    PostMessageW(dialog, WM_COMMAND, step.answer, 0);
    AwaitWindow(process.hProcess, [&] { return IsWindow(dialog) ? nullptr : window; });
  }
  // A view: the list's double click on the row, which hands the file to its program. The row is
  // the first below the list's header (the item rectangle would need memory of the other process).
  RECT header{};
  GetClientRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
  const LPARAM at = MAKELPARAM(40, header.bottom + 6);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
  PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
  EXPECT_NE(
      AwaitWindow(process.hProcess,
                  [&] { return PathExists(DataFolderW() + L"_tempfile.txt") ? window : nullptr; }),
      nullptr)
      << "the view file was not written";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForProgram(process, 60000), 0u);
  ExpectNoPlantedDllLoaded();
}

// The update's verification in a copy of this test program beside the planted DLLs: the child
// restricts its DLL search as the program's entry does, then uses every one of those DLLs.
TEST_F(PlantedDllTest, AnUpdateIsStillVerifiedWithoutLoadingThem) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring child = Folder() + L"\\loading_child.exe";
  ASSERT_TRUE(CopyFileW(self, child.c_str(), FALSE));
  // A copy to hold: holding the shared fixture would lock it for the other tests.
  MakeFile(L"update.exe", UpdateFixtureBytes(L"signed_publisher.exe"));

  EXPECT_EQ(Run(child, L"--gtest_filter=DllLoadingChild.*", {{L"QB_DLL_CHILD", L"1"}}), 0u)
      << "the verification failed in the child";
  ExpectNoPlantedDllLoaded();
}

// Runs only as the child of the test above.
TEST(DllLoadingChild, VerifiesAnUpdateWithTheSearchRestricted) {
  if (!_wgetenv(L"QB_DLL_CHILD")) GTEST_SKIP() << "runs only as a child of PlantedDllTest";
  RestrictDllSearchToSystemFolder();
  LoadSystemDllsFromTheSystemFolder();
  TrustedTestRoot root;
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  const HeldUpdateFile held(std::wstring(folder) + L"\\update.exe");
  ASSERT_TRUE(held.IsOpen());
  FileVersion running;
  running.parts = {1, 0, 9, 0};
  EXPECT_EQ(VerifyUpdate(held, TestSigner(), L"Quillbay", running, FileVersion{}),
            UpdateVerdict::Accepted);
  EXPECT_TRUE(ReadVersionResource(held).found);
  DeleteUrlCacheEntryW(L"http://127.0.0.1/files/none.new");  // wininet
  sndPlaySoundW(nullptr, 0);                                 // winmm: stops any sound
}

}  // namespace
