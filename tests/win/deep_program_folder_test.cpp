// The built program in a folder whose own files' paths are longer than the system's settings
// functions take: 246 characters, so that quillbay.exe itself is just short enough (259) to be
// started (Wine 8 starts no program whose path is longer, with or without the "\\?\" form). The
// settings file's path is then 259 characters, the longest the settings functions take, and its
// ".saving" is longer. The program refuses the folder with exit code 1 before it touches a file:
// the settings and a ".saving" there keep their bytes, and nothing is written there or in the
// parent folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"

namespace {

class DeepProgramFolderTest : public ProgramFolderTest {};

// The names in folder (without "." and ".."), sorted by the system.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST_F(DeepProgramFolderTest, IsRefusedAndNoFileOutsideItIsTouched) {
  const std::wstring built = BuiltProgram();
  if (built.empty()) GTEST_SKIP() << "QB_PROGRAM is not set";
  // Folders of up to 40 characters until the program's folder is 246 characters long.
  std::wstring deep = Folder();
  std::vector<std::wstring> chain;
  while (deep.size() < 246) {
    deep += L"\\" + std::wstring(std::min<size_t>(40, 246 - deep.size() - 1), L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    chain.push_back(deep);
  }
  ASSERT_EQ(deep.size(), 246u);
  const std::wstring program = deep + L"\\quillbay.exe";
  ASSERT_TRUE(CopyFileW(built.c_str(), program.c_str(), FALSE));
  const std::wstring settings = deep + L"\\quillbay.ini";
  ASSERT_EQ(settings.size(), 259u);
  const std::string decoy = "[All]\r\nMaxFileID=77\r\nSilent=1\r\n";
  ASSERT_TRUE(WriteFileBytes(settings, decoy));
  ASSERT_TRUE(WriteFileBytes(settings + L".saving", "left by a save"));
  const std::wstring parent = chain[chain.size() - 2];
  const std::vector<std::wstring> before = NamesIn(parent);
  const std::wstring stored = MakeFile(L"a.txt", "content");

  PROCESS_INFORMATION process{};
  ASSERT_EQ(StartProgram(program, L"quiet \"" + stored + L"\"", Folder(), process), 0u);
  EXPECT_EQ(WaitForProgram(process, 120000), 1u);

  EXPECT_EQ(ReadFileBytes(settings), decoy);
  EXPECT_EQ(ReadFileBytes(settings + L".saving"), "left by a save");
  EXPECT_EQ(NamesIn(parent), before) << "a file was written in the parent folder";
  const std::vector<std::wstring> kept = {L"quillbay.exe", L"quillbay.ini", L"quillbay.ini.saving"};
  EXPECT_EQ(NamesIn(deep), kept) << "the refused folder got files";
  EXPECT_EQ(ReadFileBytes(stored), "content");
}

}  // namespace
