// While a command waits in one of its dialogs (an Input Box, Save As, the Add or font dialog, a
// message box), the main window takes no input: the window is disabled, and a command, a drop, a
// column click, a popup menu or a close that still reaches it (sent to it from inside the dialog's
// own message loop, as here) is dropped. The database file is then byte-identical after Cancel and
// differs after OK only where the waiting command wrote.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "database/file_header.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/stored_files.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/fonts.h"
#include "ui/main_window.h"

namespace {

// What the intruding timer saw and which file it dropped.
struct Intrusion {
  std::wstring droppedFile;
  bool ran = false;
  bool mainWindowEnabled = true;
};
Intrusion intrusion;

// Everything a user could do to the main window, delivered while a dialog's loop runs: a command
// that marks the selected record deleted, a drop of a new file, a click on a column header, the
// list's popup menu and the system close.
void Intrude(HWND) {
  intrusion.ran = true;
  intrusion.mainWindowEnabled = IsWindowEnabled(MainWindow) != FALSE;
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(ID_MENU_DELETE_SELECTED, 0), 0);
  SendMessageW(MainWindow, WM_DROPFILES,
               reinterpret_cast<WPARAM>(NewDropHandle({intrusion.droppedFile})), 0);
  NMLISTVIEW click{};
  click.hdr.hwndFrom = FileList;
  click.hdr.idFrom = IDC_FILELIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = 0;
  SendMessageW(MainWindow, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&click));
  SendMessageW(MainWindow, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FileList), MAKELPARAM(50, 50));
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
}

class ModalBoxTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    // Names that sort differently from their storing order, so a column click would show.
    for (const wchar_t* name : {L"docs\\c.txt", L"docs\\a.txt", L"docs\\b.txt"})
      Store(name, "12345");
    intrusion = Intrusion{};
    intrusion.droppedFile = MakeFile(L"dropped\\new.txt", "dropped while a box was open");
  }

  // Runs command with row 2 selected; the intrusion comes from inside the command's dialog's own
  // loop once the dialog is open, and the dialog is answered after it.
  std::vector<DialogSeen> RunWithIntrusion(int command, const Answer& answer) {
    Select(2);
    ExpectDialog(answer.WhileOpen(Intrude));
    SendCommand(command);
    return TakeDialogs();
  }
};

TEST_F(ModalBoxTest, NoUserActionReachesTheMainWindowWhileACommandsDialogIsOpen) {
  struct Case {
    const char* name;
    int command;
    Answer answer;
    int32_t confirmationRequired;
  };
  const Case cases[] = {
      {"Edit Description's Input Box", ID_MENU_EDIT_DESCRIPTION, Answer::Dismiss(), 0},
      {"Search's Input Box", ID_TB_SEARCH, Answer::Dismiss(), 0},
      {"Save As of Restore Selected File", ID_MENU_RESTORE_SELECTED, Answer::Dismiss(), 0},
      {"the confirmation of Delete Selected File", ID_MENU_DELETE_SELECTED, Answer::Press(IDCANCEL),
       1},
      {"the Add dialog", ID_TB_ADD, Answer::Dismiss(), 0},
      {"the font dialog", ID_MENU_SELECT_FONT, Answer::Dismiss(), 0},
  };
  const std::string databaseBefore = DatabaseBytes();
  const auto rowsBefore = ListRows();
  const std::wstring fontBefore = ListFont.face;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    intrusion.ran = false;
    Settings.ConfirmationRequired = c.confirmationRequired;

    const std::vector<DialogSeen> dialogs = RunWithIntrusion(c.command, c.answer);

    ASSERT_TRUE(intrusion.ran);
    EXPECT_FALSE(intrusion.mainWindowEnabled) << "the main window takes input under the dialog";
    EXPECT_EQ(dialogs.size(), 1u) << "only the command's own dialog";
    ASSERT_TRUE(IsWindow(MainWindow)) << "the close was not dropped";
    EXPECT_TRUE(IsWindowEnabled(MainWindow)) << "enabled again after the dialog";
    EXPECT_TRUE(DatabaseBytes() == databaseBefore);
    EXPECT_EQ(ListRows(), rowsBefore);
    EXPECT_EQ(Settings.ViewDeleted, 0);
    EXPECT_EQ(ListFont.face, fontBefore);
  }

  // Once the dialogs are gone the same actions work again.
  Settings.ConfirmationRequired = 0;
  DropFiles({intrusion.droppedFile});
  EXPECT_EQ(ListRows().size(), rowsBefore.size() + 1);
}

TEST_F(ModalBoxTest, EditDescriptionWithActionsDuringTheBoxChangesOnlyThatRecordsDescription) {
  const std::string before = DatabaseBytes();

  const std::vector<DialogSeen> dialogs =
      RunWithIntrusion(ID_MENU_EDIT_DESCRIPTION, Answer::Type(L"Written after the intrusion"));

  ASSERT_TRUE(intrusion.ran);
  EXPECT_FALSE(intrusion.mainWindowEnabled);
  EXPECT_EQ(dialogs.size(), 1u);
  // Row 2 holds File ID 2 (a.txt), still in storing order.
  ASSERT_EQ(ListRows().size(), 3u);
  EXPECT_EQ(RowFileId(2), 2);
  EXPECT_EQ(GetCellText(2, kColumnDescription), L"Written after the intrusion");
  EXPECT_EQ(GetCellText(1, kColumnDescription), L"Text File");
  EXPECT_EQ(GetCellText(3, kColumnDescription), L"Text File");

  const std::string after = DatabaseBytes();
  ASSERT_EQ(after.size(), before.size()) << "nothing was appended";
  const size_t recordSize = header_layout::kHeaderSize + 5;
  const size_t first = recordSize + header_layout::kDescription.offset;
  const size_t end = first + header_layout::kDescription.width;
  bool descriptionChanged = false;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i >= first && i < end) {
      descriptionChanged |= after[i] != before[i];
    } else {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_TRUE(descriptionChanged);
  EXPECT_EQ(ActiveIds(after), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
