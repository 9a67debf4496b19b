// A GUI test fixture for the commands that act on stored files: the real window with records
// stored through the real storing path, rows checked and selected the way a click does it, the
// records read back from the database file's bytes, and an end to any viewer the shell started.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "commands/storing.h"
#include "database/file_header.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/test_helpers.h"
#include "ui/file_list.h"

struct RecordState {
  int32_t id;
  int32_t active;
};

// Every whole header of a database file's bytes, in file order.
inline std::vector<FileHeader> HeadersOf(const std::string& bytes) {
  std::vector<FileHeader> headers;
  for (size_t position = 0; position + header_layout::kHeaderSize <= bytes.size();) {
    FileHeader header;
    bytes.copy(reinterpret_cast<char*>(header.bytes.data()), header.bytes.size(), position);
    headers.push_back(header);
    if (header.FileSize() < 0) break;
    position += header_layout::kHeaderSize + size_t(header.FileSize());
  }
  return headers;
}

// The File ID and ActiveFlag of every record of a database file's bytes, in file order.
inline std::vector<RecordState> RecordsOf(const std::string& bytes) {
  std::vector<RecordState> records;
  for (const FileHeader& header : HeadersOf(bytes)) {
    records.push_back({header.FileID(), header.ActiveFlag()});
  }
  return records;
}

// The File IDs of the records with ActiveFlag 1 / 0, in file order.
inline std::vector<int32_t> IdsWithFlag(const std::string& bytes, int32_t flag) {
  std::vector<int32_t> ids;
  for (const RecordState& record : RecordsOf(bytes)) {
    if (record.active == flag) ids.push_back(record.id);
  }
  return ids;
}
inline std::vector<int32_t> ActiveIds(const std::string& bytes) { return IdsWithFlag(bytes, 1); }
inline std::vector<int32_t> DeletedIds(const std::string& bytes) { return IdsWithFlag(bytes, 0); }

class StoredFilesTest : public GuiTest {
 protected:
  // The window opens with the default settings; the tests then change Settings as a user's
  // toggles would. Confirmations are off unless a test is about them.
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(OpenWindow());
    Settings.ConfirmationRequired = 0;
    childrenBefore_ = ChildProcesses();
  }

  // The shell may start a real viewer; only the processes this test started are ended.
  void TearDown() override {
    for (DWORD id : ChildProcesses()) {
      if (childrenBefore_.count(id)) continue;
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
      }
    }
    GuiTest::TearDown();
  }

  // Makes a file (relative names under the test folder) and stores it through AddNewFile; returns
  // the stored, lower-cased path.
  std::wstring Store(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = LowerCase(MakeFile(name, bytes));
    EXPECT_TRUE(StoreInWindow(path)) << ToAnsi(path);
    return path;
  }

  // The header of the database file's last record: the one Store stored last.
  FileHeader LastStoredHeader() const {
    const std::vector<FileHeader> headers = HeadersOf(DatabaseBytes());
    EXPECT_FALSE(headers.empty());
    return headers.empty() ? FileHeader() : headers.back();
  }

  void Check(int row) { ListView_SetCheckState(FileList, row - 1, TRUE); }
  void Select(int row) {
    ListView_SetItemState(FileList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(FileList, row - 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  }
  void Unselect() { ListView_SetItemState(FileList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED); }

  // Sends command, answers its confirmation with Cancel, and checks that exactly that one
  // question was asked: caption and "Are you sure?".
  void CancelConfirmationOf(int command, const std::wstring& caption) {
    ExpectDialog(Answer::Press(IDCANCEL));
    SendCommand(command);
    const std::vector<DialogSeen> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u) << ToAnsi(caption);
    EXPECT_EQ(dialogs[0].caption, caption);
    EXPECT_EQ(dialogs[0].text, L"Are you sure?");
  }

  // Names of the files (not folders) of the data folder matching pattern, sorted.
  std::vector<std::wstring> DataFolderFiles(const std::wstring& pattern = L"*") const {
    return FilesMatching(DataFolderW() + pattern);
  }

 private:
  static std::set<DWORD> ChildProcesses() {
    std::set<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ParentProcessID == GetCurrentProcessId()) children.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
  }

  std::set<DWORD> childrenBefore_;
};
