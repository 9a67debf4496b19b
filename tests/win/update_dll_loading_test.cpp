// No DLL is loaded from the program's folder. The built program imports only DLLs that the
// system protects, and with a DLL planted beside it under the name of each other system DLL it
// uses (Wine told to prefer such a DLL: WINEDLLOVERRIDES=name=n,b), the planted DLLs never run
// while the program starts, stores a file, and verifies an update. A planted DLL leaves a marker
// file when it is loaded. Under Wine, version.dll is covered by the import table alone: Wine's
// own user32.dll imports it, so Wine itself would load a preferred planted copy at start-up.
#include <windows.h>

#include <wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/dll_search.h"
#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "update/signature_check.h"
#include "update/update_verification.h"

namespace {

// The system DLLs the program uses that are not protected by the system (no KnownDLLs), and
// comctl32, which the manifest takes from the side-by-side store.
const char* const kPlantedNames[] = {"version",  "winmm",   "wininet",
                                     "wintrust", "crypt32", "comctl32"};

// The DLLs the built program may import directly: KnownDLLs, and comctl32 (side by side).
const char* const kProtectedImports[] = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",  "kernel32.dll",
    "msvcrt.dll",   "shell32.dll",  "shlwapi.dll",  "user32.dll", "ws2_32.dll"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// An environment variable that holds a Unix path, as a Windows path (drive Z: under Wine).
std::wstring PathFromEnvironment(const wchar_t* name) {
  wchar_t value[1024] = {};
  if (!GetEnvironmentVariableW(name, value, 1024)) return std::wstring();
  std::wstring path = value;
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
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

// Wine's own user32.dll imports version.dll (Windows' does not), so under Wine a planted
// version.dll is loaded by the system itself before the program's first instruction, whatever
// the program does. Then only the program's import table speaks for version.dll.
bool SystemUser32ImportsVersion() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::vector<std::string> imports =
      ImportedDlls(ReadFileBytes(std::wstring(system) + L"\\user32.dll"));
  return std::find(imports.begin(), imports.end(), "version.dll") != imports.end();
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

// A program folder with the planted DLLs beside a copy of a program. Wine prefers them to its own
// (WINEDLLOVERRIDES name=n,b, set by the build for this test: Wine reads the load order from the
// Unix environment a process starts with, not from what a parent sets with
// SetEnvironmentVariableW).
class PlantedDllTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::string planted = ReadFileBytes(PathFromEnvironment(L"QB_PLANTED_DLL"));
    ASSERT_FALSE(planted.empty()) << "QB_PLANTED_DLL is not set: run the test through ctest";
    const char* overrides = getenv("WINEDLLOVERRIDES");
    const std::string preferred = overrides ? Lower(overrides) : std::string();
    const bool wineQuirk = SystemUser32ImportsVersion();
    for (const char* name : kPlantedNames) {
      MakeFile(FromAnsi(name) + L".dll", planted);
      if (wineQuirk && std::strcmp(name, "version") == 0) continue;
      EXPECT_NE(preferred.find(name), std::string::npos)
          << "WINEDLLOVERRIDES does not prefer the planted " << name << ".dll";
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
      EXPECT_FALSE(PathExists(Folder() + L"\\" + FromAnsi(name) + L".dll.loaded"))
          << "the planted " << name << ".dll was loaded";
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
