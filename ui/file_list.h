// The file list: a report-style list view (IDC_FILELIST) of the database's records with a check
// box per row, eight columns, sorting by column with the header arrow, and the 1-based row and
// cell operations the file commands use to find their targets.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "commands/command_host.h"
#include "database/file_header.h"

extern HWND FileList;  // the list view window, created by CreateListView

// 1 ascending, 0 descending; 0 at start and flipped by every SortByColumn. Never saved.
extern int SortDirection;

void CreateListView();  // child of MainWindow at (0, 60), 180 x 80 (at 96 DPI), with columns and
                        // header images
void DestroyListViewImages();  // the header's arrow images, when the window has gone
// The header's arrow images (16 x 16 at 96 DPI) at the main window's DPI, replacing any made
// before.
void CreateHeaderImages();

// Appends one row built from header (a record the caller read or stored) as the last row. The rows
// live in the list's own compact table of header fields, which the control (an owner-data list
// view) shows through AnswerDisplayInfo; SetCellText gives a cell a text of its own.
void AddFileToListView(const FileHeader& header);

// The list's LVN_GETDISPINFOW (sent to the main window): a cell's text and a row's check box.
void AnswerDisplayInfo(NMLVDISPINFOW& request);

// Runs work with the list's redrawing off, then redraws it once: a loop that changes many rows
// costs one redraw instead of one per row. Not to be nested.
void WithoutRedraw(const std::function<void()>& work);

// The record engine's LoadList on this list with the current ViewDeleted setting. A load that
// fails is said once in a message box (ListLoadFailureText): a database held by another process
// leaves the list as it was (said as such, not as a command that changed nothing); a read that
// failed part way leaves the rows before it.
void LoadList();
// The same load without the message box, for the caller to say the failure later: returns the
// engine's result.
IoError LoadListUnreported();

// LoadList for a database file that another running copy changed: nothing is said (a load that
// fails leaves what LoadList leaves), a missing file is an empty list and is not made, the rows
// that still exist keep their checks, selection and focus (found by File ID), and rows sorted by a
// column since the last load are sorted the same way again.
IoError ReloadListKeepingMarks();

// What the user is told about a list load that failed (error is not None).
std::wstring ListLoadFailureText(IoError error);

// The cell texts of a row made from header (column 1 to 8), as AddFileToListView shows them.
std::wstring CellTextOf(const FileHeader& header, int column);

void SortByColumn(int column);  // 0-based column index
void SetHeaderIcons(int column);
void CheckAll(int flag);
// ColumnWidths holds the widths as at 96 DPI, so that a vault moved to a screen of another DPI
// keeps its look: the list's widths are scaled down to them, and they are scaled up to the main
// window's DPI. A width loaded and saved again comes back unchanged.
void GetColumnWidths();  // list -> Settings.ColumnWidths
void SetColumnWidths();  // Settings.ColumnWidths -> list
// Scales every column's width from formerDpi to the main window's DPI (after it changed).
void RescaleColumnWidths(int formerDpi);
void AutoSizeColumns();

int RowCount();  // the rows of the list's table, also while WithoutRedraw defers the control's
                 // count
int GetSelectedRow();  // 1-based; 0 when no row is selected
bool IsRowChecked(int row);
std::wstring GetCellText(int row, int column);
void SetCellText(int row, int column, const std::wstring& text);
void DeleteRow(int row);
void ClearList();

// A row's File ID as the row table holds it; 0 for no such row.
int32_t RowFileId(int row);
