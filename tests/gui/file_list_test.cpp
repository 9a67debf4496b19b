// The file list: rows made from the database's headers, sorting by column with the header arrow,
// check boxes, column widths from and to the settings, and the row operations.
#include "ui/file_list.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "database/file_header.h"
#include "database/record_engine.h"
#include "platform/test_hooks.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

namespace {

// Two numberings meet in these tests. GetCellText, Column and the kColumn constants count columns
// from one, as rows do, while ClickColumn, the header helpers below and the LVM messages count
// from zero. That is why a constant is passed to the latter as kColumnBytes - 1.
class FileListTest : public GuiTest {
 protected:
  // Rows are read from the top down as they stand now, so the result shows the current sort order
  // as well as the contents.
  std::vector<std::wstring> Column(int column) const {
    std::vector<std::wstring> cells;
    for (int row = 1; row <= RowCount(); ++row) cells.push_back(GetCellText(row, column));
    return cells;
  }

  // The header item's image, or -1 when it shows none.
  int HeaderImage(int column) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
    HDITEMW item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    // Zero is a real image index (the descending arrow), so "no image" needs a value of its own.
    // iImage means something only while HDF_IMAGE is set in the format.
    return (item.fmt & HDF_IMAGE) ? item.iImage : -1;
  }

  // The header item's format bits.
  int HeaderFormat(int column) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    return item.fmt;
  }

  // Widths come in pixels by column index, and a hidden column counts as 0.
  std::vector<int> ColumnWidths() const {
    std::vector<int> widths;
    for (int i = 0; i < 8; ++i) {
      widths.push_back(static_cast<int>(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, i, 0)));
    }
    return widths;
  }
};

TEST_F(FileListTest, ControlHasItsStylesAndColumns) {
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(GetDlgCtrlID(FileList), IDC_FILELIST);
  // The control adds its own scroll bars. The rows live in the list's own table (LVS_OWNERDATA).
  EXPECT_EQ(
      static_cast<DWORD>(GetWindowLongW(FileList, GWL_STYLE)) & ~DWORD{WS_HSCROLL | WS_VSCROLL},
      0x50000009u | LVS_OWNERDATA);
  // The no-parent-notify bit is masked out, so the check holds whether or not it is set on the
  // control.
  EXPECT_EQ(GetWindowLongW(FileList, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
  EXPECT_EQ(SendMessageW(FileList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x25);
  const wchar_t* captions[] = {L"File Name",    L"Ext",         L"File Date",     L"Bytes",
                               L"Storage Date", L"Description", L"Original Path", L"File ID"};
  for (int i = 0; i < 8; ++i) {
    // The buffer is cleared for each column, so a failed query compares as an empty text and not
    // as the caption before it.
    wchar_t text[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = text;
    column.cchTextMax = 64;
    SendMessageW(FileList, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(text, captions[i]);
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
  }
  // These are the sizes for 96 DPI taken as pixels, so the exact comparison holds only where the
  // screen has that DPI.
  EXPECT_EQ(ColumnWidths(), (std::vector<int>{165, 60, 145, 90, 145, 170, 400, 90}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(HeaderImage(i), -1) << "no arrow before the first click";
}

TEST_F(FileListTest, RowsShowTheHeaderFieldsWithPaddedNumbers) {
  // A record gives path, size, file ID, a flag that is 0 for a deleted file, and a description.
  // The fourth record is deleted and so must not appear: four records make three rows. The third
  // gives no description and shows "-".
  WriteDatabase({{"c:\\docs\\empty.txt", 0, 7, 1, "Text File"},
                 {"c:\\docs\\big.data.bin", 4096, 12345, 1, "mine"},
                 {"d:noslash", 1234567, 3},
                 {"c:\\docs\\gone.txt", 5, 8, 0}});
  ASSERT_TRUE(OpenWindow());
  // Numbers are padded on the left to a fixed width, 14 characters for Bytes and 10 for File ID:
  // "4,096" takes 9 blanks and "12345" takes 5. The extension is what follows the last dot, so
  // big.data.bin gives "bin", and a path without a backslash takes its name from after the colon.
  const std::vector<std::vector<std::wstring>> expected = {
      {L"empty.txt", L"txt", L"2020-01-02  03:04:05", std::wstring(13, L' ') + L"0",
       L"2021-06-07  08:09:10", L"Text File", L"c:\\docs\\empty.txt", std::wstring(9, L' ') + L"7"},
      {L"big.data.bin", L"bin", L"2020-01-02  03:04:05", std::wstring(9, L' ') + L"4,096",
       L"2021-06-07  08:09:10", L"mine", L"c:\\docs\\big.data.bin",
       std::wstring(5, L' ') + L"12345"},
      {L"noslash", L"", L"2020-01-02  03:04:05", std::wstring(5, L' ') + L"1,234,567",
       L"2021-06-07  08:09:10", L"-", L"d:noslash", std::wstring(9, L' ') + L"3"},
  };
  EXPECT_EQ(ListRows(), expected);
  EXPECT_EQ(RowFileId(2), 12345);
  // New rows are unchecked; the first row is selected and focused at start.
  for (int row = 1; row <= RowCount(); ++row) EXPECT_FALSE(IsRowChecked(row)) << row;
  EXPECT_EQ(GetSelectedRow(), 1);
  EXPECT_EQ(SendMessageW(FileList, LVM_GETITEMSTATE, 0, LVIS_FOCUSED), LVIS_FOCUSED);
}

TEST_F(FileListTest, ViewDeletedShowsOnlyTheDeletedRecordsWithoutResorting) {
  WriteDatabase({{"c:\\a.txt", 1, 1}, {"c:\\z.txt", 1, 2, 0}, {"c:\\b.txt", 1, 3, 0}});
  ASSERT_TRUE(OpenWindow());
  // The first click on a fresh list sorts ascending, so descending takes a second one.
  ClickColumn(0);  // ascending: a
  ClickColumn(0);  // descending
  SendCommand(ID_TB_VIEW_DELETED);
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"z.txt", L"b.txt"}));
  EXPECT_EQ(HeaderImage(0), 0) << "the arrow stays where it was";
  // The menu command switches off what the toolbar command switched on: both work on the same
  // state.
  SendCommand(ID_MENU_VIEW_DELETED);
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"a.txt"}));
}

TEST_F(FileListTest, SortingIgnoresLetterCaseAndOrdersPaddedNumbersByValue) {
  // Sizes and IDs are chosen so that plain text order would be wrong: unpadded, "10" and "100"
  // would come before "2". With padding a blank sorts before a digit, so the text order is the
  // order by value. Among the names, "B.txt" comes before "b2.txt" because the dot sorts before
  // the digit 2.
  WriteDatabase({{"c:\\B.txt", 300, 10},
                 {"c:\\a.txt", 5, 2},
                 {"c:\\C.txt", 1000000, 9},
                 {"c:\\b2.txt", 40, 100}});
  ASSERT_TRUE(OpenWindow());
  ClickColumn(0);
  EXPECT_EQ(SortDirection, 1);
  EXPECT_EQ(Column(kColumnFileName),
            (std::vector<std::wstring>{L"a.txt", L"B.txt", L"b2.txt", L"C.txt"}));
  EXPECT_EQ(HeaderImage(0), 1) << "xsortdown while ascending";
  // Caption left-aligned, the arrow on its right.
  EXPECT_EQ(HeaderFormat(0), HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(HeaderFormat(i) & HDF_JUSTIFYMASK, HDF_LEFT) << i;

  // One direction for all columns: the next click, on another column, sorts descending.
  ClickColumn(kColumnBytes - 1);
  EXPECT_EQ(SortDirection, 0);
  EXPECT_EQ(Column(kColumnFileName),
            (std::vector<std::wstring>{L"C.txt", L"B.txt", L"b2.txt", L"a.txt"}));
  EXPECT_EQ(HeaderImage(kColumnBytes - 1), 0) << "xsortup while descending";
  EXPECT_EQ(HeaderImage(0), -1) << "the arrow has moved";

  // The third click turns the direction back to ascending, again on a column that was not sorted
  // before.
  ClickColumn(kColumnFileID - 1);
  EXPECT_EQ(Column(kColumnFileID), (std::vector<std::wstring>{L"         2", L"         9",
                                                              L"        10", L"       100"}));
}

TEST_F(FileListTest, CaseOnlyDifferencesCompareEqualAndShorterTextsSortFirst) {
  WriteDatabase({{"c:\\ab", 1, 1}, {"c:\\AB", 1, 2}, {"c:\\a", 1, 3}, {"c:\\Abc", 1, 4}});
  ASSERT_TRUE(OpenWindow());
  ClickColumn(0);
  // The order between "ab" and "AB" is left open, as they compare equal. So only the two ends are
  // checked exactly, and the middle pair is compared without regard to case.
  const std::vector<std::wstring> names = Column(kColumnFileName);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names.front(), L"a");
  EXPECT_EQ(names.back(), L"Abc");
  EXPECT_EQ(_wcsicmp(names[1].c_str(), L"ab"), 0);
  EXPECT_EQ(_wcsicmp(names[2].c_str(), L"ab"), 0);
}

TEST_F(FileListTest, SortingManyRowsGivesAnOrderedColumn) {
  // Many rows in scrambled order: the column comes out ordered and every row keeps its cells.
  std::vector<RecordSpec> files;
  for (int i = 0; i < 300; ++i) {
    // 7919 and 300 have no common factor, so the keys are each of 0 to 299 exactly once, in
    // scrambled order: 0, 119, 238, 57 and so on. The strict comparisons below depend on there
    // being no duplicates.
    const int key = (i * 7919) % 300;
    files.push_back({"c:\\f" + std::to_string(1000 + key) + ".txt", key, i + 1});
  }
  WriteDatabase(files);
  ASSERT_TRUE(OpenWindow());
  // The first pass sorts ascending and the second descending, so both directions run over the same
  // rows.
  for (int pass = 0; pass < 2; ++pass) {
    ClickColumn(kColumnBytes - 1);
    const std::vector<std::wstring> sizes = Column(kColumnBytes);
    ASSERT_EQ(sizes.size(), 300u);
    for (size_t i = 1; i < sizes.size(); ++i) {
      if (SortDirection == 1) {
        ASSERT_LT(sizes[i - 1], sizes[i]) << i;
      } else {
        ASSERT_GT(sizes[i - 1], sizes[i]) << i;
      }
    }
    // Every row kept its own cells: the name still matches the size.
    for (int row = 1; row <= RowCount(); ++row) {
      // The key was used for both size and name, so one can be worked out from the other: a size
      // cell of 119 belongs to f1119.txt. A sort that moved cells apart from their rows would
      // break the pair.
      const int size = static_cast<int>(SettingNumber(GetCellText(row, kColumnBytes)));
      ASSERT_EQ(GetCellText(row, kColumnFileName), L"f" + std::to_wstring(1000 + size) + L".txt");
    }
  }
}

// No database is written here, so there are no rows to sort. The direction belongs to the list as
// a whole, so a click on another column turns it round instead of starting again at ascending.
TEST_F(FileListTest, ClickOnAnEmptyListStillFlipsTheDirectionAndMovesTheArrow) {
  ASSERT_TRUE(OpenWindow());
  ClickColumn(2);
  EXPECT_EQ(SortDirection, 1);
  EXPECT_EQ(HeaderImage(2), 1);
  ClickColumn(5);
  EXPECT_EQ(SortDirection, 0);
  EXPECT_EQ(HeaderImage(5), 0);
  EXPECT_EQ(HeaderImage(2), -1);
}

TEST_F(FileListTest, ShortColumnWidthsHideTheMissingColumnsAndAreSavedBack) {
  WriteSettingsText("[All]\r\nColumnWidths=165 60\r\n");
  WriteDatabase({{"c:\\b.txt", 1, 1}, {"c:\\a.txt", 2, 2}});
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(ColumnWidths(), (std::vector<int>{165, 60, 0, 0, 0, 0, 0, 0}));
  // A hidden column flips the direction and takes the arrow but does not sort.
  ClickColumn(6);
  EXPECT_EQ(SortDirection, 1);
  EXPECT_EQ(HeaderImage(6), 1);
  // Column 6 is the original path. Sorting by it in ascending order would put a.txt first, so the
  // stored order shows that no sort took place.
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"b.txt", L"a.txt"}));
  CloseWindow();
  EXPECT_EQ(ReadSetting(L"ColumnWidths"), L"165 60 0 0 0 0 0 0");
}

TEST_F(FileListTest, ColumnWidthFieldsAreSplitOnSingleBlanks) {
  // Two blanks in a row enclose an empty field, which counts as 0 and pushes the later widths one
  // column on: in the first case 80 lands in the last column and 90 is dropped. A ninth field is
  // ignored, "x" gives 0, and "34px" gives its leading 34. An empty value hides all eight columns
  // and does not bring back the defaults.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"10  30 40 50 60 70 80 90", {10, 0, 30, 40, 50, 60, 70, 80}},
      {"11 22 33 44 55 66 77 88 99", {11, 22, 33, 44, 55, 66, 77, 88}},
      {"12 x 34px 56", {12, 0, 34, 56, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [text, widths] : cases) {
    SCOPED_TRACE(text);
    WriteSettingsText(std::string("[All]\r\nColumnWidths=") + text + "\r\n");
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(ColumnWidths(), widths);
    // The widths are taken from the settings as the window opens, so each case needs a new window,
    // and the old one must go first.
    DestroyWindow(MainWindow);
  }
}

TEST_F(FileListTest, CtrlWAutoSizesEveryColumn) {
  // All columns start hidden, so a width above 0 can only come from the key command.
  WriteSettingsText("[All]\r\nColumnWidths=0 0 0 0 0 0 0 0\r\n");
  WriteDatabase({{"c:\\some\\file.txt", 123, 1}});
  ASSERT_TRUE(OpenWindow());
  PressKeys({VK_CONTROL, 'W'});
  for (int width : ColumnWidths()) EXPECT_GT(width, 0);
}

TEST_F(FileListTest, CheckAllAndUncheckAllAndAReloadClearsTheChecks) {
  WriteDatabase({{"c:\\a.txt", 1, 1}, {"c:\\b.txt", 1, 2}, {"c:\\c.txt", 1, 3}});
  ASSERT_TRUE(OpenWindow());
  SendCommand(ID_MENU_CHECK_ALL);
  for (int row = 1; row <= 3; ++row) EXPECT_TRUE(IsRowChecked(row)) << row;
  SendCommand(ID_MENU_UNCHECK_ALL);
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(IsRowChecked(row)) << row;
  // The boxes are checked again so that the reload has something to clear.
  SendCommand(ID_MENU_CHECK_ALL);
  PressKeys({VK_CONTROL, 'A'});  // reload
  ASSERT_EQ(RowCount(), 3);
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(IsRowChecked(row)) << row;
}

TEST_F(FileListTest, RowAndCellOperationsUseOneBasedNumbers) {
  WriteDatabase({{"c:\\a.txt", 1, 1}, {"c:\\b.txt", 1, 2}, {"c:\\c.txt", 1, 3}});
  ASSERT_TRUE(OpenWindow());
  SetCellText(2, kColumnDescription, L"changed");
  EXPECT_EQ(GetCellText(2, kColumnDescription), L"changed");
  // Longer than the 65535 characters a cell gives back: the text is cut to that length, not
  // refused.
  const std::wstring longText(70000, L'y');
  SetCellText(3, kColumnDescription, longText);
  EXPECT_EQ(GetCellText(3, kColumnDescription).size(), std::min<size_t>(longText.size(), 65535));
  DeleteRow(1);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(GetCellText(1, kColumnFileName), L"b.txt");
  // Item -1 addresses all rows in one call. With nothing selected, GetSelectedRow gives 0, which
  // is free for this because rows count from one.
  ListView_SetItemState(FileList, -1, 0, LVIS_SELECTED);
  EXPECT_EQ(GetSelectedRow(), 0);
  // The list's item 1 is row 2.
  ListView_SetItemState(FileList, 1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(GetSelectedRow(), 2);
  ClearList();
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(FileListTest, AddedRowGoesToTheBottomOfASortedList) {
  WriteDatabase({{"c:\\b.txt", 1, 1}, {"c:\\c.txt", 1, 2}});
  ASSERT_TRUE(OpenWindow());
  ClickColumn(0);
  ClickColumn(0);  // descending: c, b
  // The header is filled in memory only, with a path and an ID, and is not written to the database
  // by this test.
  FileHeader h;
  h.SetOriginalPath("c:\\a.txt");
  h.SetFileID(3);
  AddFileToListView(h);
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"c.txt", L"b.txt", L"a.txt"}));
}

// Check boxes the way a user sets them - a click on the box, the space bar on the focused row -
// and rows that carry their check box, own cell texts and selection when the list is sorted.
TEST_F(FileListTest, ChecksTextsAndSelectionMoveWithTheirRowsWhenSorted) {
  WriteDatabase({{"c:\\b.txt", 1, 1}, {"c:\\c.txt", 1, 2}, {"c:\\a.txt", 1, 3}});
  ASSERT_TRUE(OpenWindow());
  RECT bounds{};
  // LVM_GETITEMRECT reads the wanted part of the row from the left field, then overwrites the
  // rectangle with the result.
  bounds.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(FileList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds)));
  LVHITTESTINFO hit{};
  hit.pt.y = (bounds.top + bounds.bottom) / 2;
  // The box's place depends on the control, so the row is probed pixel by pixel at half its height
  // until the hit test reports the state icon, which is where a list view draws its check box. The
  // loop leaves the point on the box for the click.
  for (hit.pt.x = bounds.left; hit.pt.x < bounds.left + 40; ++hit.pt.x) {
    SendMessageW(FileList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.flags & LVHT_ONITEMSTATEICON) break;
  }
  ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "no check box found in the first row";
  const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
  SendMessageW(FileList, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(FileList, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(IsRowChecked(1)) << "a click on the box checks it";
  // The space bar acts on the focused row, so the focus has to move to the second row first.
  ListView_SetItemState(FileList, 1, LVIS_FOCUSED, LVIS_FOCUSED);
  SendMessageW(FileList, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(FileList, WM_KEYUP, VK_SPACE, 0);
  EXPECT_TRUE(IsRowChecked(2)) << "the space bar checks the focused row";
  SendMessageW(FileList, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(IsRowChecked(2)) << "and unchecks it again";
  EXPECT_EQ(ListView_GetCheckState(FileList, 0), TRUE);

  // From here each row carries something different: b is checked, c has its own text and gets the
  // selection and the focus, and a has nothing. After sorting, the check must be in row 2 and the
  // rest in row 3.
  SetCellText(2, kColumnDescription, L"own text");
  // The first row is selected at start, so the old selection is cleared to leave c as the only
  // selected row.
  ListView_SetItemState(FileList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(FileList, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ClickColumn(0);  // ascending: a, b, c
  ASSERT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
  EXPECT_EQ((std::vector<bool>{IsRowChecked(1), IsRowChecked(2), IsRowChecked(3)}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(GetCellText(3, kColumnDescription), L"own text");
  EXPECT_EQ(GetSelectedRow(), 3);
  EXPECT_EQ(SendMessageW(FileList, LVM_GETITEMSTATE, 2, LVIS_FOCUSED), LVIS_FOCUSED);
}

// A bad sector under the third stored file's content (every read that touches it fails): the
// window still lists every record, a dropped file is stored after them without a word, and a
// search by name finds a record past the sector.
TEST_F(FileListTest, BadSectorUnderAStoredFileCostsNoRowStoreOrSearch) {
  std::vector<RecordSpec> records;
  for (int32_t id = 1; id <= 6; ++id) {
    records.push_back({"c:\\docs\\file" + std::to_string(id) + ".txt", 300, id});
  }
  WriteDatabase(records);
  const std::string before = DatabaseBytes();
  // Each record takes 500 bytes ahead of its 300 bytes of content. Two whole records and the
  // third's 500 bytes put its content at 2100, so the failing range starts at 2200, inside the
  // content and clear of the bytes before it.
  const int64_t thirdContent = 2 * (500 + 300) + 500;
  FailReadsOfRange(DatabaseFileName(), thirdContent + 100, thirdContent + 101);

  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(RowCount(), 6);
  const std::string content = "stored after the bad sector";
  DropFiles({MakeFile(L"new.txt", content)});
  EXPECT_EQ(RowCount(), 7);
  EXPECT_TRUE(Dialogs().empty()) << "nothing to say";
  const std::string after = DatabaseBytes();
  // The file may only grow at its end: the old bytes stay as they were, followed by 500 bytes and
  // then the dropped content.
  EXPECT_TRUE(after.size() == before.size() + 500 + content.size() &&
              after.compare(0, before.size(), before) == 0 &&
              after.compare(before.size() + 500, std::string::npos, content) == 0);

  // The answer is set up before the command, because the search asks for its text while the
  // command is still running. Record 5 begins at 4 * 800 = 3200, past the failing range.
  ExpectDialog(Answer::Type(L"file5.txt"));
  SendCommand(ID_TB_SEARCH);
  EXPECT_EQ(Column(kColumnFileName), (std::vector<std::wstring>{L"file5.txt"}));
}

}  // namespace
