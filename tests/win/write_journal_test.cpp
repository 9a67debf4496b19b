// The write journal: what the next start removes after a process that journaled its files was
// killed (a leftover it can prove is that process's own) and what it leaves (complete files, a
// user's files, the files of a process that still runs).
#include "commands/write_journal.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "tests/support/test_helpers.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[32768] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
  return length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

void CreateWithBytes(const std::wstring& path, const std::string& bytes) {
  ASSERT_TRUE(WriteFileBytes(path, bytes)) << ToAnsi(path);
}

// The journaling child: this test program started again with the disabled test below. It journals
// and creates the files of the case in QB_JOURNAL_FOLDER, then says so with a signal file and waits
// to be killed.
TEST(WriteJournalChild, DISABLED_JournalsThenWaits) {
  const std::wstring folder = Environment(L"QB_JOURNAL_FOLDER");
  SetDataFolder(ToUtf8(folder + L"\\data\\"));
  const std::wstring data = folder + L"\\data\\";
  // A new file killed between its create and its mark, one killed after it had content (a kill
  // then removes it with its handle; here it stands for a file some other cause left), one that
  // was kept.
  JournalNewFile(folder + L"\\left empty.txt");
  CreateWithBytes(folder + L"\\left empty.txt", "");
  JournalNewFile(folder + L"\\has content.txt");
  CreateWithBytes(folder + L"\\has content.txt", "content");
  JournalNewFile(folder + L"\\kept empty.txt");
  CreateWithBytes(folder + L"\\kept empty.txt", "");
  JournalKept(folder + L"\\kept empty.txt");
  // A temporary beside a target, and a read-only file of that name, which is no temporary of ours.
  JournalTemporary(folder + L"\\target.txt.quillbay-part");
  CreateWithBytes(folder + L"\\target.txt.quillbay-part", "part");
  JournalTemporary(folder + L"\\read-only.quillbay-part");
  // Backup copies: record 1 is stored, record 7 was cut off with its store.
  JournalBackupCopy(1, data + L"quillbay_000001_copy.bak");
  CreateWithBytes(data + L"quillbay_000001_copy.bak", "one");
  JournalBackupCopy(7, data + L"quillbay_000007_copy.bak");
  CreateWithBytes(data + L"quillbay_000007_copy.bak", "seven");
  SetFileAttributesW((data + L"quillbay_000007_copy.bak").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateWithBytes(Environment(L"QB_JOURNAL_SIGNAL"), "here");
  Sleep(INFINITE);
}

class WriteJournalTest : public ProgramFolderTest {
 protected:
  // Runs the child in this test's folder and kills it once it has journaled everything.
  void RunKilledChild() {
    const std::wstring signal = Folder() + L"\\signal";
    SetEnvironmentVariableW(L"QB_JOURNAL_FOLDER", Folder().c_str());
    SetEnvironmentVariableW(L"QB_JOURNAL_SIGNAL", signal.c_str());
    ASSERT_TRUE(
        RunChildTestKilledAtSignal(L"WriteJournalChild.DISABLED_JournalsThenWaits", signal));
  }
};

TEST_F(WriteJournalTest, NextStartRemovesWhatAKilledProcessProvablyLeft) {
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  WriteDatabase({{"c:\\a\\copy", 3, 1}});
  CreateWithBytes(Folder() + L"\\read-only.quillbay-part", "a user's");
  SetFileAttributesW((Folder() + L"\\read-only.quillbay-part").c_str(), FILE_ATTRIBUTE_READONLY);
  RunKilledChild();
  ASSERT_EQ(FilesMatching(DataFolderW() + L"*.journal").size(), 1u) << "the child's journal";

  RecoverWriteJournals();

  struct Expected {
    std::wstring path;
    bool remains;
  } cases[] = {
      {Folder() + L"\\left empty.txt", false},
      {Folder() + L"\\has content.txt", true},
      {Folder() + L"\\kept empty.txt", true},
      {Folder() + L"\\target.txt.quillbay-part", false},
      {Folder() + L"\\read-only.quillbay-part", true},
      {DataFolderW() + L"quillbay_000001_copy.bak", true},
      {DataFolderW() + L"quillbay_000007_copy.bak", false},
  };
  for (const Expected& c : cases) EXPECT_EQ(PathExists(c.path), c.remains) << ToAnsi(c.path);
  EXPECT_TRUE(FilesMatching(DataFolderW() + L"*.journal").empty()) << "the journal is removed";
}

// The journal of a process that still runs is held open by it: nothing of it is touched.
TEST_F(WriteJournalTest, JournalOfARunningProcessIsLeftAlone) {
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  const std::wstring part = Folder() + L"\\busy.txt.quillbay-part";
  JournalTemporary(part);
  CreateWithBytes(part, "being written");
  RecoverWriteJournals();
  EXPECT_TRUE(PathExists(part));
  ASSERT_EQ(FilesMatching(DataFolderW() + L"*.journal").size(), 1u);
  EndWriteJournal();
  EXPECT_TRUE(FilesMatching(DataFolderW() + L"*.journal").empty()) << "a command's end removes it";
}

// Backup copies are judged against the database file's records: while another process holds it,
// or when its records stop making sense before the end, the journal waits for a later start.
TEST_F(WriteJournalTest, BackupCopiesWaitWhileTheRecordsCannotBeRead) {
  CreateDirectoryW(DataFolderW().c_str(), nullptr);
  WriteDatabase({{"c:\\a\\copy", 3, 1}});
  RunKilledChild();
  HANDLE holder =
      CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RecoverWriteJournals();
  CloseHandle(holder);
  EXPECT_TRUE(PathExists(DataFolderW() + L"quillbay_000007_copy.bak"));
  EXPECT_FALSE(PathExists(Folder() + L"\\left empty.txt")) << "the rest is recovered";
  ASSERT_EQ(FilesMatching(DataFolderW() + L"*.journal").size(), 1u) << "kept for a later start";

  RecoverWriteJournals();
  EXPECT_FALSE(PathExists(DataFolderW() + L"quillbay_000007_copy.bak"));
  EXPECT_TRUE(FilesMatching(DataFolderW() + L"*.journal").empty());
}

TEST(JournalNameTest, KnowsJournalsByName) {
  SetDataFolder("C:\\q\\data\\");
  EXPECT_EQ(JournalFileName(42), L"C:\\q\\data\\_torveldata.bin.42.journal");
  for (const wchar_t* name : {L"_torveldata.bin.42.journal", L"_TORVELDATA.BIN.7.JOURNAL"}) {
    EXPECT_TRUE(IsJournalName(name)) << ToAnsi(name);
  }
  for (const wchar_t* name : {L"_torveldata.bin.journal", L"_torveldata.bin.4x.journal",
                              L"notes.42.journal", L"_torveldata.bin.42.journal.txt"}) {
    EXPECT_FALSE(IsJournalName(name)) << ToAnsi(name);
  }
  SetDataFolder(std::string());
}

}  // namespace
