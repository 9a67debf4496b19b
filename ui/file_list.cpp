#include "ui/file_list.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/ansi_text.h"
#include "app/settings.h"
#include "database/record_engine.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"

HWND FileList = nullptr;
int SortDirection = 0;

namespace {

HIMAGELIST HeaderImageList = nullptr;

// The header fields a row shows, kept compact: the control stores no texts for the rows that
// AddFileToListView makes (each cell asks LVN_GETDISPINFOW until SetCellText writes a text of its
// own), and each row's lParam is its slot in this table. A slot outlives a deleted row until the
// list is cleared.
struct RowFields {
  std::string texts;  // OriginalPath, FileExt, FileDate, StorageDate, Description; each NUL-ended
  int32_t fileSize = 0;
  int32_t fileId = 0;
};
enum RowText : int { kOriginalPath, kFileExt, kFileDate, kStorageDate, kDescription };

std::vector<RowFields>& Rows() {
  static std::vector<RowFields> rows;
  return rows;
}

RowFields FieldsOf(const FileHeader& header) {
  RowFields fields;
  for (const std::string& text : {header.OriginalPath(), header.FileExt(), header.FileDate(),
                                  header.StorageDate(), header.Description()}) {
    fields.texts.append(text).push_back('\0');
  }
  fields.fileSize = header.FileSize();
  fields.fileId = header.FileID();
  return fields;
}

std::string TextOf(const RowFields& fields, RowText which) {
  const char* text = fields.texts.c_str();
  for (int i = 0; i < which; ++i) text += std::char_traits<char>::length(text) + 1;
  return text;
}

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

LVITEMW TextItem(int index, int subItem, const wchar_t* text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = subItem;
  item.pszText = const_cast<wchar_t*>(text);
  return item;
}

// The row's text in one column (0-based), at most maxUnits - 1 units.
std::wstring ItemText(int index, int subItem, int maxUnits) {
  std::vector<wchar_t> buffer(static_cast<size_t>(maxUnits), L'\0');
  LVITEMW item = TextItem(index, subItem, buffer.data());
  item.cchTextMax = maxUnits;
  SendMessageW(FileList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The control may point pszText at its own copy of the text instead of filling the buffer.
  return item.pszText ? std::wstring(item.pszText) : std::wstring();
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

// The sort texts, indexed by the rows' lParam (their slots in the row table).
struct SortTexts {
  std::vector<std::wstring> texts;
};

int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM context) {
  const auto& texts = reinterpret_cast<const SortTexts*>(context)->texts;
  const int result =
      CompareUpperCase(texts[static_cast<size_t>(first)], texts[static_cast<size_t>(second)]);
  return SortDirection == 0 ? -result : result;
}

int ColumnWidth(int column) {
  return static_cast<int>(SendMessageW(FileList, LVM_GETCOLUMNWIDTH, column, 0));
}

}  // namespace

void CreateListView() {
  FileList = CreateWindowExW(
      0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 60, 180, 80,
      MainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILELIST)),
      GetModuleHandleW(nullptr), nullptr);
  for (int i = 0; i < kColumnCount; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = kColumns[i].width;
    column.pszText = const_cast<wchar_t*>(kColumns[i].caption);
    SendMessageW(FileList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(FileList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);

  DestroyListViewImages();
  HeaderImageList = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1);
  for (const wchar_t* name : {L"xsortup", L"xsortdown"}) {
    HICON icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, 16, 16, 0));
    ImageList_ReplaceIcon(HeaderImageList, -1, icon);
    if (icon) DestroyIcon(icon);
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(FileList, LVM_GETHEADER, 0, 0));
  SendMessageW(header, HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(HeaderImageList));
}

void DestroyListViewImages() {
  if (HeaderImageList) ImageList_Destroy(HeaderImageList);
  HeaderImageList = nullptr;
}

namespace {

std::wstring CellTextOf(const RowFields& fields, int column) {
  switch (column) {
    case kColumnFileName:
      return FileNameOf(FromAnsi(TextOf(fields, kOriginalPath)));
    case kColumnExt:
      return FromAnsi(TextOf(fields, kFileExt));
    case kColumnFileDate:
      return FromAnsi(TextOf(fields, kFileDate));
    case kColumnBytes:
      return PadLeft(FromAnsi(GroupedNumber(fields.fileSize)), kBytesWidth);
    case kColumnStorageDate:
      return FromAnsi(TextOf(fields, kStorageDate));
    case kColumnDescription:
      return FromAnsi(TextOf(fields, kDescription));
    case kColumnOriginalPath:
      return FromAnsi(TextOf(fields, kOriginalPath));
    case kColumnFileID:
      return PadLeft(std::to_wstring(fields.fileId), kFileIdWidth);
    default:
      return L"";
  }
}

}  // namespace

std::wstring CellTextOf(const FileHeader& header, int column) {
  return CellTextOf(FieldsOf(header), column);
}

void AddFileToListView(const FileHeader& header) {
  std::vector<RowFields>& rows = Rows();
  LVITEMW item = TextItem(RowCount(), 0, LPSTR_TEXTCALLBACKW);
  item.mask |= LVIF_IMAGE | LVIF_PARAM;
  item.lParam = static_cast<LPARAM>(rows.size());
  rows.push_back(FieldsOf(header));
  if (SendMessageW(FileList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0) {
    rows.pop_back();
  }
}

void ShowCellText(NMLVDISPINFOW& request) {
  LVITEMW& item = request.item;
  const std::vector<RowFields>& rows = Rows();
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  if (item.lParam < 0 || static_cast<size_t>(item.lParam) >= rows.size()) {
    item.pszText[0] = L'\0';
    return;
  }
  const std::wstring text = CellTextOf(rows[static_cast<size_t>(item.lParam)], item.iSubItem + 1);
  const size_t units = std::min(text.size(), static_cast<size_t>(item.cchTextMax) - 1);
  text.copy(item.pszText, units);
  item.pszText[units] = L'\0';
}

void WithoutRedraw(const std::function<void()>& work) {
  SendMessageW(FileList, WM_SETREDRAW, FALSE, 0);
  work();
  SendMessageW(FileList, WM_SETREDRAW, TRUE, 0);
  if (FileList) InvalidateRect(FileList, nullptr, TRUE);  // a null window would mean every window
}

void LoadList() {
  WithoutRedraw([] { LoadList(ListSink{ClearList, AddFileToListView}, Settings.ViewDeleted); });
}

void SortByColumn(int column) {
  SortDirection ^= 1;
  const int rows = RowCount();
  if (rows > 0 && ColumnWidth(column) != 0) {
    // The texts are read before the sort starts: while LVM_SORTITEMS runs, a row index no longer
    // names a fixed row, so the comparison must not ask the control for texts by index.
    WithoutRedraw([rows, column] {
      SortTexts sortTexts;
      sortTexts.texts.resize(Rows().size());
      for (int index = 0; index < rows; ++index) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        SendMessageW(FileList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (item.lParam < 0 || static_cast<size_t>(item.lParam) >= sortTexts.texts.size()) continue;
        sortTexts.texts[static_cast<size_t>(item.lParam)] =
            ItemText(index, column, kSortTextMax + 1);
      }
      SendMessageW(FileList, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sortTexts),
                   reinterpret_cast<LPARAM>(CompareRows));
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

void CheckAll(int flag) {
  WithoutRedraw([flag] {
    const int rows = RowCount();
    for (int index = 0; index < rows; ++index) {
      LVITEMW item{};
      item.stateMask = LVIS_STATEIMAGEMASK;
      item.state = flag != 0 ? INDEXTOSTATEIMAGEMASK(2) : INDEXTOSTATEIMAGEMASK(1);
      SendMessageW(FileList, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    }
  });
}

void GetColumnWidths() {
  std::wstring widths;
  for (int i = 0; i < kColumnCount; ++i) {
    if (i > 0) widths += L' ';
    widths += std::to_wstring(ColumnWidth(i));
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
    const int width = static_cast<size_t>(i) < fields.size() ? LeadingNumber(fields[i]) : 0;
    SendMessageW(FileList, LVM_SETCOLUMNWIDTH, i, width);
  }
}

void AutoSizeColumns() {
  for (int i = 0; i < kColumnCount; ++i) {
    SendMessageW(FileList, LVM_SETCOLUMNWIDTH, i, LVSCW_AUTOSIZE);
  }
}

int RowCount() { return static_cast<int>(SendMessageW(FileList, LVM_GETITEMCOUNT, 0, 0)); }

int GetSelectedRow() {
  return static_cast<int>(
             SendMessageW(FileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) +
         1;
}

bool IsRowChecked(int row) {
  const LRESULT state = SendMessageW(FileList, LVM_GETITEMSTATE, row - 1, LVIS_STATEIMAGEMASK);
  return (state & 0x1000) == 0;
}

std::wstring GetCellText(int row, int column) {
  return ItemText(row - 1, column - 1, kCellTextUnits);
}

void SetCellText(int row, int column, const std::wstring& text) {
  LVITEMW item = TextItem(row - 1, column - 1, text.c_str());
  SendMessageW(FileList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void DeleteRow(int row) { SendMessageW(FileList, LVM_DELETEITEM, row - 1, 0); }

void ClearList() {
  SendMessageW(FileList, LVM_DELETEALLITEMS, 0, 0);
  std::vector<RowFields>().swap(Rows());
}

int32_t RowFileId(int row) { return LeadingNumber(GetCellText(row, kColumnFileID)); }
