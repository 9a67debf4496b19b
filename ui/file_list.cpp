#include "ui/file_list.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "database/list_loading.h"
#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/original_case.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "state/window_dpi.h"
#include "ui/command_ids.h"
#include "ui/dpi_scaling.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

HWND FileList = nullptr;
int SortDirection = 0;

namespace {

HIMAGELIST HeaderImageList = nullptr;

// The column the rows were last sorted by since the last load, or -1: the rows are in file order.
int SortedColumn = -1;

constexpr int kColumnCount = 8;

struct ColumnRow {
  const wchar_t* caption;
  int width;
};

constexpr ColumnRow kColumns[kColumnCount] = {
    {L"File Name", 165},    {L"Ext", 60},          {L"File Date", 145},     {L"Bytes", 90},
    {L"Storage Date", 145}, {L"Description", 170}, {L"Original Path", 400}, {L"File ID", 90},
};

constexpr int kBytesWidth = 14;   // characters of the "Bytes" cell
constexpr int kFileIdWidth = 10;  // characters of the "File ID" cell

// Texts longer than this take part in sorting only with their first kSortTextMax units.
constexpr int kSortTextMax = 255;
constexpr int kCellTextUnits = 65536;

std::wstring PadLeft(std::wstring text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), L' ');
  return text;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// One row: the header fields it shows, kept compact (the five texts end to end, each ended by a
// NUL, and the two numbers), the cells that SetCellText gave a text of their own, and its check
// box's state image. The list view holds only the row count, selection and focus (LVS_OWNERDATA):
// it asks for every text and check box through LVN_GETDISPINFOW, answered from this table.
struct ListRow {
  std::string texts;  // OriginalPath, FileExt, FileDate, StorageDate, Description
  int32_t fileSize = 0;
  int32_t fileId = 0;
  UINT stateImage = 1;                                 // 1 unchecked, 2 checked
  std::vector<std::pair<int, std::wstring>> ownTexts;  // (column, text)
};
enum RowText : int { kOriginalPath, kFileExt, kFileDate, kStorageDate, kDescription };

// The rows in the order the list shows them.
std::vector<ListRow>& Rows() {
  static std::vector<ListRow> rows;
  return rows;
}

ListRow RowOf(const FileHeader& header) {
  ListRow row;
  for (const std::string& text : {OriginalPathWithCapitals(header), header.FileExt(),
                                  header.FileDate(), header.StorageDate(), header.Description()}) {
    row.texts.append(text).push_back('\0');
  }
  row.fileSize = header.FileSize();
  row.fileId = header.FileID();
  return row;
}

std::string TextOf(const ListRow& row, RowText which) {
  const char* text = row.texts.c_str();
  for (int i = 0; i < which; ++i) text += std::char_traits<char>::length(text) + 1;
  return text;
}

std::wstring CellTextOf(const ListRow& row, int column) {
  for (const auto& [ownColumn, text] : row.ownTexts) {
    if (ownColumn == column) return text;
  }
  switch (column) {
    case kColumnFileName:
      return FileNameOf(FromAnsi(TextOf(row, kOriginalPath)));
    case kColumnExt:
      return FromAnsi(TextOf(row, kFileExt));
    case kColumnFileDate:
      return FromAnsi(TextOf(row, kFileDate));
    case kColumnBytes:
      return PadLeft(FromAnsi(GroupedNumber(row.fileSize)), kBytesWidth);
    case kColumnStorageDate:
      return FromAnsi(TextOf(row, kStorageDate));
    case kColumnDescription:
      return FromAnsi(TextOf(row, kDescription));
    case kColumnOriginalPath:
      return FromAnsi(TextOf(row, kOriginalPath));
    case kColumnFileID:
      return PadLeft(std::to_wstring(row.fileId), kFileIdWidth);
    default:
      return L"";
  }
}

// The row at 0-based index, or null.
ListRow* RowAt(int index) {
  std::vector<ListRow>& rows = Rows();
  return index >= 0 && static_cast<size_t>(index) < rows.size() ? &rows[static_cast<size_t>(index)]
                                                                : nullptr;
}

// While the list is not redrawn, rows are added to the table alone and the control learns the new
// count once at the end: each count change costs the control a scroll bar update.
bool RowCountDeferred = false;

// The control's row count follows the table; the rows already shown stay where they are.
void ShowRowCount() {
  SendMessageW(FileList, LVM_SETITEMCOUNT, Rows().size(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void RedrawRow(int index) { SendMessageW(FileList, LVM_REDRAWITEMS, index, index); }

void SetStateImage(int index, UINT image) {
  if (index == -1) {
    for (ListRow& row : Rows()) row.stateImage = image;
    if (FileList) InvalidateRect(FileList, nullptr, FALSE);
  } else if (ListRow* row = RowAt(index)) {
    row->stateImage = image;
    RedrawRow(index);
  }
}

// The check box answers a click on it and the space bar the way the control does it for rows it
// stores itself; LVM_SETITEMSTATE with state image bits sets the table's check boxes and passes
// any other bits (selection, focus) on to the control.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
  if (message == LVM_SETITEMSTATE && lParam) {
    LVITEMW item = *reinterpret_cast<const LVITEMW*>(lParam);
    if (item.stateMask & LVIS_STATEIMAGEMASK) {
      SetStateImage(static_cast<int>(wParam), (item.state & LVIS_STATEIMAGEMASK) >> 12);
      item.stateMask &= ~LVIS_STATEIMAGEMASK;
      if (item.stateMask == 0) return TRUE;
      return DefSubclassProc(list, message, wParam, reinterpret_cast<LPARAM>(&item));
    }
  }
  const auto toggle = [](int index) {
    if (const ListRow* row = RowAt(index)) SetStateImage(index, row->stateImage == 2 ? 1 : 2);
  };
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    LVHITTESTINFO hit{};
    hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int index =
        static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (index >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) {
      SetFocus(list);
      toggle(index);
      return 0;
    }
  }
  if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    toggle(static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
    return 0;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

int CompareUpperCase(const std::wstring& a, const std::wstring& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    wchar_t x = a[i], y = b[i];
    CharUpperBuffW(&x, 1);
    CharUpperBuffW(&y, 1);
    if (x != y) return static_cast<uint16_t>(x) < static_cast<uint16_t>(y) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The 0-based indexes of the rows with this state (LVNI_SELECTED), top to bottom.
std::vector<int> RowsWith(UINT state) {
  std::vector<int> found;
  for (int index = -1;;) {
    index = static_cast<int>(SendMessageW(FileList, LVM_GETNEXTITEM, index, state));
    if (index < 0) return found;
    found.push_back(index);
  }
}

void SetRowState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.stateMask = mask;
  item.state = state;
  SendMessageW(FileList, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

int ColumnWidth(int column) {
  return static_cast<int>(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, column, 0));
}

}  // namespace

void CreateListView() {
  FileList = CreateWindowExW(
      0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
      0, ScaledForWindow(60), ScaledForWindow(180), ScaledForWindow(80), MainWindow,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILELIST)), GetModuleHandleW(nullptr),
      nullptr);
  for (int i = 0; i < kColumnCount; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = ScaledForWindow(kColumns[i].width);
    column.pszText = const_cast<wchar_t*>(kColumns[i].caption);
    SendMessageW(FileList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(FileList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // The check boxes are the table's: the control asks for them with every text.
  SendMessageW(FileList, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
  SetWindowSubclass(FileList, ListProc, 0, 0);
  Rows().clear();

  CreateHeaderImages();
}

void CreateHeaderImages() {
  HIMAGELIST former = HeaderImageList;
  const int size = ScaledForWindow(16);
  HeaderImageList = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 1);
  for (const wchar_t* name : {L"xsortup", L"xsortdown"}) {
    HICON icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, 0));
    ImageList_ReplaceIcon(HeaderImageList, -1, icon);
    if (icon) DestroyIcon(icon);
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
  SendMessageW(header, HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(HeaderImageList));
  if (former) ImageList_Destroy(former);
}

void DestroyListViewImages() {
  if (HeaderImageList) ImageList_Destroy(HeaderImageList);
  HeaderImageList = nullptr;
}

std::wstring CellTextOf(const FileHeader& header, int column) {
  return CellTextOf(RowOf(header), column);
}

void AddFileToListView(const FileHeader& header) {
  Rows().push_back(RowOf(header));
  if (!RowCountDeferred) ShowRowCount();
}

void AnswerDisplayInfo(NMLVDISPINFOW& request) {
  LVITEMW& item = request.item;
  const ListRow* row = RowAt(item.iItem);
  if (!row) return;
  if (item.mask & LVIF_STATE) {
    item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(row->stateImage);
  }
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    const std::wstring text = CellTextOf(*row, item.iSubItem + 1);
    const size_t units = std::min(text.size(), static_cast<size_t>(item.cchTextMax) - 1);
    text.copy(item.pszText, units);
    item.pszText[units] = L'\0';
  }
}

void WithoutRedraw(const std::function<void()>& work) {
  SendMessageW(FileList, WM_SETREDRAW, FALSE, 0);
  RowCountDeferred = true;
  work();
  RowCountDeferred = false;
  ShowRowCount();
  SendMessageW(FileList, WM_SETREDRAW, TRUE, 0);
  if (FileList) InvalidateRect(FileList, nullptr, TRUE);  // a null window would mean every window
}

std::wstring ListLoadFailureText(IoError error) {
  // A list load often follows a command that did change the file (a compaction, a store), so
  // this does not say that nothing was changed: only the list is not up to date.
  if (error == IoError::SharingViolation) {
    return L"The database file " + FromUtf8(DatabaseFileName()) +
           L" is in use by another running copy of Quillbay or another program, so the list could "
           L"not be read from it and may not show the files as they are now. Reload the list "
           L"(F5 or Ctrl+A) when that program has finished with it.";
  }
  return L"The database file " + FromUtf8(DatabaseFileName()) + L" could not be read to its end (" +
         FromAnsi(IoErrorText(error)) +
         L"). The list shows only the files before that point; nothing was changed.";
}

namespace {

// The engine's LoadList on this list. Without mayCreate a missing database file is an empty list
// and no file is made for it.
IoError LoadRows(bool mayCreate) {
  SortedColumn = -1;
  if (!mayCreate && !FileExists(FromUtf8(DatabaseFileName()))) {
    WithoutRedraw(ClearList);
    return IoError::None;
  }
  IoError loaded = IoError::None;
  WithoutRedraw([&] {
    loaded = LoadList(ListSink{ClearList, AddFileToListView}, Settings.ViewDeleted);
  });
  return loaded;
}

}  // namespace

// A read-only vault without a database file holds no files: no file is made for them.
IoError LoadListUnreported() { return LoadRows(!VaultIsReadOnly()); }

void LoadList() {
  if (const IoError loaded = LoadListUnreported(); loaded != IoError::None) {
    ShowMessageBox(ListLoadFailureText(loaded), kProgramTitle, kRefusalFlags);
  }
}

IoError ReloadListKeepingMarks() {
  std::set<int32_t> checked, selected;
  for (const ListRow& row : Rows()) {
    if (row.stateImage == 2) checked.insert(row.fileId);
  }
  for (int index : RowsWith(LVNI_SELECTED)) selected.insert(RowFileId(index + 1));
  const int32_t focused =
      RowFileId(static_cast<int>(SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                              LVNI_FOCUSED)) +
                1);
  const int sortedBy = SortedColumn;
  const IoError loaded = LoadRows(false);
  WithoutRedraw([&] {
    std::vector<ListRow>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const int index = static_cast<int>(i);
      if (checked.count(rows[i].fileId)) rows[i].stateImage = 2;
      if (selected.count(rows[i].fileId)) SetRowState(index, LVIS_SELECTED, LVIS_SELECTED);
      if (focused != 0 && rows[i].fileId == focused) SetRowState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    }
  });
  // The rows come back in the order they were shown (SortByColumn flips the direction first).
  if (sortedBy >= 0) {
    SortDirection ^= 1;
    SortByColumn(sortedBy);
  }
  const int focusedIndex = static_cast<int>(
      SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focusedIndex >= 0) SendMessageW(FileList, LVM_ENSUREVISIBLE, focusedIndex, FALSE);
  return loaded;
}

void SortByColumn(int column) {
  SortDirection ^= 1;
  SortedColumn = column;
  std::vector<ListRow>& rows = Rows();
  if (!rows.empty() && ColumnWidth(column) != 0) {
    // The rows move with their check boxes, own texts, selection and focus.
    std::vector<std::wstring> texts;
    texts.reserve(rows.size());
    for (const ListRow& row : rows)
      texts.push_back(CellTextOf(row, column + 1).substr(0, kSortTextMax));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const int result = CompareUpperCase(texts[a], texts[b]);
      return (SortDirection == 0 ? -result : result) < 0;
    });
    const std::vector<int> selected = RowsWith(LVNI_SELECTED);
    const int focused = static_cast<int>(
        SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    std::vector<int> newIndex(rows.size());
    std::vector<ListRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
      newIndex[order[i]] = static_cast<int>(i);
      sorted.push_back(std::move(rows[order[i]]));
    }
    rows.swap(sorted);
    WithoutRedraw([&] {
      SetRowState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      for (int index : selected)
        SetRowState(newIndex[static_cast<size_t>(index)], LVIS_SELECTED, LVIS_SELECTED);
      if (focused >= 0)
        SetRowState(newIndex[static_cast<size_t>(focused)], LVIS_FOCUSED, LVIS_FOCUSED);
    });
  }
  SetHeaderIcons(column);
}

void SetHeaderIcons(int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
  const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    if (i == column) {
      item.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
      item.iImage = SortDirection;
    } else {
      // Without HDF_IMAGE the item draws no image at all.
      item.fmt = HDF_STRING | HDF_BITMAP_ON_RIGHT;
      item.iImage = I_IMAGENONE;
    }
    SendMessageW(header, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
}

void CheckAll(int flag) { SetStateImage(-1, flag != 0 ? 2 : 1); }

void GetColumnWidths() {
  std::wstring widths;
  for (int i = 0; i < kColumnCount; ++i) {
    if (i > 0) widths += L' ';
    widths += std::to_wstring(UnscaledForWindow(ColumnWidth(i)));
  }
  Settings.ColumnWidths = widths.substr(0, kSettingTextMax);
}

void SetColumnWidths() {
  // Fields are split on single blanks, so two blanks in a row make an empty field; a column
  // without a field, or with one that holds no number, gets width 0.
  std::vector<std::wstring> fields(1);
  for (wchar_t c : Settings.ColumnWidths) {
    if (c == L' ') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (int i = 0; i < kColumnCount; ++i) {
    const int width = static_cast<size_t>(i) < fields.size() ? SettingNumber(fields[i]) : 0;
    SendMessageW(FileList, LVM_SETCOLUMNWIDTH, i, ScaledForWindow(width));
  }
}

// Through the width at 96 DPI, so that a move there and back gives the widths of the start.
void RescaleColumnWidths(int formerDpi) {
  for (int i = 0; i < kColumnCount; ++i) {
    SendMessageW(FileList, LVM_SETCOLUMNWIDTH, i,
                 ScaledForWindow(UnscaledFromDpi(ColumnWidth(i), formerDpi)));
  }
}

void AutoSizeColumns() {
  for (int i = 0; i < kColumnCount; ++i) {
    SendMessageW(FileList, LVM_SETCOLUMNWIDTH, i, LVSCW_AUTOSIZE);
  }
}

int RowCount() { return static_cast<int>(Rows().size()); }

int GetSelectedRow() {
  return static_cast<int>(
             SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) +
         1;
}

bool IsRowChecked(int row) {
  const ListRow* found = RowAt(row - 1);
  return found && (INDEXTOSTATEIMAGEMASK(found->stateImage) & 0x1000) == 0;
}

std::wstring GetCellText(int row, int column) {
  const ListRow* found = RowAt(row - 1);
  return found ? CellTextOf(*found, column).substr(0, kCellTextUnits - 1) : std::wstring();
}

void SetCellText(int row, int column, const std::wstring& text) {
  ListRow* found = RowAt(row - 1);
  if (!found) return;
  auto& own = found->ownTexts;
  const auto cell = std::find_if(own.begin(), own.end(),
                                 [&](const auto& entry) { return entry.first == column; });
  if (cell != own.end()) {
    cell->second = text;
  } else {
    own.emplace_back(column, text);
  }
  RedrawRow(row - 1);
}

void DeleteRow(int row) {
  std::vector<ListRow>& rows = Rows();
  if (!RowAt(row - 1)) return;
  rows.erase(rows.begin() + (row - 1));
  SendMessageW(FileList, LVM_DELETEITEM, row - 1, 0);
}

void ClearList() {
  std::vector<ListRow>().swap(Rows());
  SendMessageW(FileList, LVM_DELETEALLITEMS, 0, 0);
}

int32_t RowFileId(int row) {
  const ListRow* found = RowAt(row - 1);
  return found ? found->fileId : 0;
}
