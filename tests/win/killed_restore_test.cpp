// The real program killed in the middle of a Restore Checked, the way a crash or the task manager
// stops it: quillbay.exe, copied into a program folder of the test's own, is started, its window
// is told to check every row and restore them, and a native helper kills it right after a file
// event of one target (tests/support/file_events.h). Then the program is started once more and
// closed, as a user would, and the test looks at what is on the disk: no target is empty or
// partial under its real name, an existing target has its old bytes or its new ones, and nothing
// the killed run left beside the targets or in the data folder is still there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/ansi_text.h"
#include "tests/support/file_events.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"

namespace {

// Content of several chunks, so that a kill can come while a file is part written.
constexpr int32_t kContentSize = 3 * 1024 * 1024 + 5;
constexpr int kTargets = 3;
constexpr DWORD kGiveUpMs = 120000;

std::wstring TargetName(const wchar_t* stem, int number) {
  return stem + std::to_wstring(number) + L".bin";
}

class KilledRestoreTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    const std::wstring built = BuiltProgram();
    if (built.empty() || !FileEventHelperPresent()) {
      GTEST_SKIP() << "QB_PROGRAM or QB_AT_FILE_EVENT is not set";
    }
    exe_ = Folder() + L"\\quillbay.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe_.c_str(), FALSE)) << ToAnsi(built);
    out_ = Folder() + L"\\out";
    ASSERT_TRUE(CreateDirectoryW(out_.c_str(), nullptr));
    WriteSettingsText("[All]\r\nConfirmationRequired=0\r\nAutoOverWrite=1\r\n");
  }

  std::wstring Target(const wchar_t* stem, int number) const {
    return out_ + L"\\" + TargetName(stem, number);
  }

  // One record of kContentSize bytes of 'x' per target, stored from out\<stem>N.bin.
  void StoreTargets(const wchar_t* stem) {
    std::vector<RecordSpec> records;
    for (int n = 1; n <= kTargets; ++n)
      records.push_back({ToAnsi(Target(stem, n)), kContentSize, n});
    WriteDatabase(records);
  }

  // Starts the program, checks every row and restores them, and kills it at event. A run whose
  // event never comes is closed once every target holds the stored content.
  StoppedRun RestoreKilledAt(const FileEvent& event, const wchar_t* stem) {
    return RunProgramKilledAt(exe_, L"", Folder(), event, [&](const PROCESS_INFORMATION& program) {
      const HWND window = WaitForWindow(program);
      if (!window) return;
      PostMessageW(window, WM_COMMAND, ID_MENU_CHECK_ALL, 0);
      PostMessageW(window, WM_COMMAND, ID_TB_RESTORE, 0);
      const ULONGLONG giveUp = GetTickCount64() + kGiveUpMs;
      while (WaitForSingleObject(program.hProcess, 20) == WAIT_TIMEOUT) {
        if (AllRestored(stem) || GetTickCount64() > giveUp) {
          Close(program, window);
          return;
        }
      }
    });
  }

  // The window takes no close while a command runs in it: asked again until the program ends.
  static void Close(const PROCESS_INFORMATION& program, HWND window) {
    const ULONGLONG giveUp = GetTickCount64() + kGiveUpMs;
    do {
      PostMessageW(window, WM_CLOSE, 0, 0);
    } while (WaitForSingleObject(program.hProcess, 100) == WAIT_TIMEOUT &&
             GetTickCount64() < giveUp);
  }

  // The next start of the program, closed as soon as its window is shown.
  void StartAndClose() {
    PROCESS_INFORMATION program{};
    ASSERT_EQ(StartProgram(exe_, L"", Folder(), program), 0u);
    if (const HWND window = WaitForWindow(program)) Close(program, window);
    EXPECT_EQ(WaitForProgram(program, kGiveUpMs), 0u);
  }

  // Looked at by the sizes alone: a read of a target would hold it open for a moment, and the
  // program refuses to write over a file that another program has open. The content is compared
  // once the program has ended.
  bool AllRestored(const wchar_t* stem) const {
    for (int n = 1; n <= kTargets; ++n) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!GetFileAttributesExW(Target(stem, n).c_str(), GetFileExInfoStandard, &data) ||
          data.nFileSizeHigh != 0 || data.nFileSizeLow != DWORD(kContentSize)) {
        return false;
      }
    }
    return FilesMatching(out_ + L"\\*.quillbay-part").empty();
  }

  static HWND WaitForWindow(const PROCESS_INFORMATION& program) {
    const ULONGLONG giveUp = GetTickCount64() + kGiveUpMs;
    while (WaitForSingleObject(program.hProcess, 20) == WAIT_TIMEOUT && GetTickCount64() < giveUp) {
      if (const HWND window = VisibleWindowOf(program.dwProcessId)) return window;
    }
    return nullptr;
  }

  // Everything in the target folder and the data folder but the targets and the database file.
  std::vector<std::wstring> Leftovers(const wchar_t* stem) const {
    std::vector<std::wstring> left;
    for (const std::wstring& name : FilesMatching(out_ + L"\\*")) {
      bool target = false;
      for (int n = 1; n <= kTargets; ++n) target = target || name == TargetName(stem, n);
      if (!target) left.push_back(L"out\\" + name);
    }
    for (const std::wstring& name : FilesMatching(DataFolderW() + L"*")) {
      if (name != L"_torveldata.bin") left.push_back(L"data\\" + name);
    }
    return left;
  }

  std::wstring exe_, out_;
};

struct KillCase {
  const char* moment;
  FileEvent event;
  // Whether the event comes in every run: a rename of the old file aside is made by a
  // replacement in two steps only.
  bool alwaysComes;
};

std::string Describe(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) text += " " + ToAnsi(name);
  return text;
}

// Restores to missing targets, killed at the create of each in turn (where a kill can come
// before the write has marked the new file to go with its handle) and once one is complete. Right
// after the kill a target is missing, empty (killed before that mark) or whole; after the next
// start it is missing or whole, and nothing else is left.
TEST_F(KilledRestoreTest, KillAtANewTargetLeavesItMissingOrWholeAfterTheNextStart) {
  StoreTargets(L"new");
  const KillCase cases[] = {
      {"the create of the first", {{out_}, "create", L"new1.bin", 1}, true},
      {"the create of the second", {{out_}, "create", L"new2.bin", 1}, true},
      {"the create of the third", {{out_}, "create", L"new3.bin", 1}, true},
      {"the close of the first", {{out_}, "close_write", L"new1.bin", 1}, true},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.moment);
    for (int n = 1; n <= kTargets; ++n) DeleteFileW(Target(L"new", n).c_str());
    const auto expectMissingOrWhole = [&](const char* when, bool emptyAllowed) {
      for (int n = 1; n <= kTargets; ++n) {
        const std::wstring target = Target(L"new", n);
        if (!PathExists(target)) continue;
        const std::string bytes = ReadFileBytes(target);
        EXPECT_TRUE(bytes == std::string(kContentSize, 'x') || (emptyAllowed && bytes.empty()))
            << when << ": " << ToAnsi(target) << " holds " << bytes.size() << " bytes";
      }
    };
    const StoppedRun run = RestoreKilledAt(c.event, L"new");
    ASSERT_TRUE(run.killedAtEvent || !c.alwaysComes) << run.report;
    expectMissingOrWhole("right after the kill", true);
    StartAndClose();
    expectMissingOrWhole("after the next start", false);
    EXPECT_TRUE(Leftovers(L"new").empty()) << Describe(Leftovers(L"new"));
  }
}

// Restores over existing targets (AutoOverWrite), killed at each step of the second one's
// replacement: while its temporary is created, once it is complete, where a replacement in two
// steps has moved the old file aside, and once the new one has the name. Right after the kill
// and after the next start, every target has its old bytes or its new ones, under its name; after
// the next start nothing else is left.
TEST_F(KilledRestoreTest, KillDuringAReplacementKeepsTheOldOrTheNewFileUnderItsName) {
  StoreTargets(L"old");
  const KillCase cases[] = {
      {"the create of the temporary", {{out_}, "create", L"old2.bin.quillbay-part", 1}, true},
      {"the temporary complete", {{out_}, "close_write", L"old2.bin.quillbay-part", 1}, true},
      {"the old file moved aside", {{out_}, "moved_from", L"old2.bin", 1}, false},
      {"the new file in place", {{out_}, "moved_to", L"old2.bin", 1}, true},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.moment);
    for (int n = 1; n <= kTargets; ++n) {
      PutFile(Target(L"old", n), "the user's own file " + std::to_string(n));
    }
    const auto expectOldOrNew = [&](const char* when) {
      for (int n = 1; n <= kTargets; ++n) {
        const std::string bytes = ReadFileBytes(Target(L"old", n));
        EXPECT_TRUE(bytes == "the user's own file " + std::to_string(n) ||
                    bytes == std::string(kContentSize, 'x'))
            << when << ": " << ToAnsi(Target(L"old", n)) << " holds " << bytes.size() << " bytes";
      }
    };
    const StoppedRun run = RestoreKilledAt(c.event, L"old");
    ASSERT_TRUE(run.killedAtEvent || !c.alwaysComes) << run.report;
    expectOldOrNew("right after the kill");
    StartAndClose();
    expectOldOrNew("after the next start");
    EXPECT_TRUE(Leftovers(L"old").empty()) << Describe(Leftovers(L"old"));
  }
}

}  // namespace
