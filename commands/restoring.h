// Restoring stored files to disk, viewing them with their program (never running one), and the
// shell openings of a file's folder, the Recycle Bin and the data folder. Each command function
// runs the whole command: refusal, confirmation, wait cursor, operation, reload and one failure
// report.
#pragma once

#include <cstdint>
#include <string>

void RestoreCheckedFilesCommand();  // toolbar "Restore"
void RestoreSelectedFileCommand();  // list menu "Restore"
void ViewSelectedFile();            // double click on the list
void OpenSelectedFolder();          // list menus "Open Folder"
void OpenRecycleBin();
void OpenDataFolder();

// Visits the rows from the first to the last and restores each checked one (without a dialog when
// its stored path is a plain full path, IsPlainPath, and its folder exists and no file is in the
// way, or AutoOverWrite is 1; otherwise through the Save As dialog, where the name "stop" ends the
// whole run). Every file is written whole (WriteDiskFile) with its FileDate as its last-write
// time, and never over one of the program's own files. The database file is not held while a
// dialog is open; it is walked anew after each. With DeleteOnRestore 1 each record restored or
// whose dialog was cancelled is marked deleted and its backup copy removed by DeleteBackupFile; a
// dialog that failed (an error, not the user's Cancel) writes and marks nothing. A write that
// fails (one of the program's own files among them) leaves its record as it was; it is collected,
// like a mark that fails, for the one report the command function shows at its end, which says
// why. Returns true when at least one row was checked.
bool RestoreChecked();

// Restores the selected row (MessageBeep(0) without one): straight to its original path when that
// is a plain full path whose folder exists and where no file is, otherwise through the Save As
// dialog; written as RestoreChecked writes. With DeleteOnRestore 1 only the first branch marks
// the record deleted, and only when the write succeeded.
void RestoreSelected();

// Writes the content of record id to the view file "_tempfile" + the extension of path in the
// data folder (beside it first, then under its name, keeping the time of writing), gives it the
// mark of origin of a file from the internet (the "Zone.Identifier" stream with ZoneId=3, on
// volumes that have named streams) before it takes that name, and opens it with the shell. When a
// program still holds that file open, the next free name (_tempfile1.txt, _tempfile2.txt, ...)
// is used instead, so the shell always shows this record. A view file that cannot be written or
// marked is reported and nothing is opened.
void DisplayDocument(const std::wstring& path, int32_t id);

// ---- text rules ---------------------------------------------------------------------------------

// The text up to and including the last "\" or ":"; empty when path has neither.
std::wstring FolderPart(const std::wstring& path);

// The text from the last "." that comes after the last "\" or ":", dot included; empty when there
// is none.
std::wstring ExtensionOfName(const std::wstring& name);

// The FileType_EXE rule: extension (already lower-cased) occurs in fileTypeExe, compared with
// letter case; an empty extension is found in any non-empty fileTypeExe, and an empty fileTypeExe
// refuses nothing.
bool FileTypeExeRefuses(const std::wstring& extension, const std::wstring& fileTypeExe);

// True when opening a file with this extension (".cmd", any letter case) runs code or changes the
// system rather than shows content: the extension is one of the fixed table of such types in
// restoring.cpp, the same on every system. Trailing blanks and dots, which Windows drops from
// file names, are ignored.
bool IsExecutableType(const std::wstring& extension);

// True when the system's own AssocIsDangerous calls this extension (any letter case, trailing
// blanks and dots ignored) dangerous to open.
bool SystemCallsDangerous(const std::wstring& extension);

// Whether the row with this file name and original path may be viewed: the extensions of both,
// taken after the trailing blanks and dots that Windows drops from a name, pass the FileType_EXE
// rule (the file name's), the executable-type test and SystemCallsDangerous, and the original
// path's holds no "/" (the view file is named from it).
bool ViewAllowed(const std::wstring& fileName, const std::wstring& originalPath,
                 const std::wstring& fileTypeExe);

// Whether a name chosen in the Save As dialog asks to stop: its file part, lower-cased, is "stop".
bool IsStopName(const std::wstring& chosen);
