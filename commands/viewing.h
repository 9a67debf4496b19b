// Viewing a stored file with the program the shell opens it with, never running one: the rules
// that refuse a type (FileType_EXE, the fixed table of executable types, the system's own
// dangerous types) and the view file written in the data folder.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_host.h"

void ViewSelectedFile(CommandEnv& env);  // double click on the list

// Writes the content of record id to the view file "_tempfile" + the extension of path in the
// data folder (beside it first, then under its name, keeping the time of writing), gives it the
// mark of origin of a file from the internet (the "Zone.Identifier" stream with ZoneId=3, on
// volumes that have named streams) before it takes that name, and opens it with the shell. When a
// program still holds that file open, the next free name (_tempfile1.txt, _tempfile2.txt, ...)
// is used instead, so the shell always shows this record. A view file that cannot be written or
// marked is reported and nothing is opened.
void DisplayDocument(CommandEnv& env, const std::wstring& path, int32_t id);

// ---- text rules ---------------------------------------------------------------------------------

// The text from the last "." that comes after the last "\" or ":", dot included; empty when there
// is none.
std::wstring ExtensionOfName(const std::wstring& name);

// The FileType_EXE rule: extension (already lower-cased) occurs in fileTypeExe, compared with
// letter case; an empty extension is found in any non-empty fileTypeExe, and an empty fileTypeExe
// refuses nothing.
bool FileTypeExeRefuses(const std::wstring& extension, const std::wstring& fileTypeExe);

// True when opening a file with this extension (".cmd", any letter case) runs code or changes the
// system rather than shows content: the extension is one of the fixed table of such types in
// viewing.cpp, the same on every system. Trailing blanks and dots, which Windows drops from
// file names, are ignored.
bool IsExecutableType(const std::wstring& extension);

// True when the system's own AssocIsDangerous calls this extension (any letter case, trailing
// blanks and dots ignored) dangerous to open.
bool SystemCallsDangerous(const std::wstring& extension);

// True when extension (dot included, or empty) holds only what file types are made of after
// their dot: letters, digits and "-_+~$#!@". A class ("{...}"), a blank, a separator or any other
// mark makes it false.
bool HasTypeCharactersOnly(const std::wstring& extension);

// Whether the row with this file name and original path may be viewed: the extensions of both,
// taken after the trailing blanks and dots that Windows drops from a name, hold type characters
// only (the view file is named from the original path's) and pass the FileType_EXE rule (the
// file name's), the executable-type test and SystemCallsDangerous.
bool ViewAllowed(const std::wstring& fileName, const std::wstring& originalPath,
                 const std::wstring& fileTypeExe);
