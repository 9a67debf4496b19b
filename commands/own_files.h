// The program's own files - the database file and its companions, the settings file, the running
// executable, a downloaded update, and the temporaries and leftovers of their replacements - and
// the one check that keeps every write off them: a write target is compared with each by file
// identity, so that no other spelling of a name (letter case, short names, relative parts, an
// alternate stream, a hard link) gets past it. It writes nothing.
#pragma once

#include <string>

#include "platform/file.h"

enum class OwnFile {
  None,
  Database,             // data\_torveldata.bin
  CompactionCopy,       // its ".cpt"
  CompactionTemporary,  // its ".tmp"
  RepairAside,          // its ".old", the former file between a repair's two renames
  DatabaseBackup,       // its ".bak"
  DatabaseBackupSave,   // the database backup's ".saving", written before it takes ".bak"'s place
  Settings,             // quillbay.ini beside the executable
  SettingsSave,         // the settings file's ".saving", written before it takes its place
  Program,              // the running executable
  Update,               // a downloaded update, the executable's name + ".new"
  PreviousProgram,      // the executable an update moved aside, the executable's name + ".exe.old"
  Journal,              // a write journal of a running copy, "_torveldata.bin.<id>.journal"
  RepairKept,           // what Repair Database kept: "_torveldata.damaged-<time>.bin", the damaged
                        // database, and "_torveldata.salvage-<time>.bin", the bytes of no record
  RepairTemporary,      // the database file's ".repairing", the repaired database being written
  ProgramFolderCode,    // a program or library type in the program's folder or the data folder
};

// True when folder (a full path) is the program's folder or the data folder, compared by identity.
// The system looks for a program's libraries in its folder first: what is written there can run
// with the program.
bool IsProgramFolder(const std::wstring& folder);

// True when a file of this name is code that the system loads or runs from a program's folder, or
// that changes what it loads there: .dll, .exe, .drv, .ocx, .cpl, .sys, .manifest, .local (any
// letter case; the trailing blanks and dots that Windows drops are ignored).
bool IsProgramOrLibraryName(const std::wstring& name);

// Which of the program's own files a write to target would change, or None. An existing target is
// compared by identity (volume serial number and file index) with each own file that exists; a
// missing one by its folder's identity and its name, so that a write cannot create an own file
// either (a fake database backup, a settings file, an update); and a program or library name
// (IsProgramOrLibraryName) in the program's folder or the data folder, existing or not. The stream
// part of "name:stream" is taken off first: a stream is part of its file. A target that cannot be
// looked at is None; the write then fails on its own.
OwnFile OwnFileAt(const std::wstring& target);

// OwnFileAt for a full path without a stream part whose existence the caller has just looked up:
// a missing target costs no look-up unless its name is an own file's.
OwnFile OwnFileAtFullPath(const std::wstring& fullTarget, bool exists);

// Why a write to that file is refused, for a report ("it is the database file"); empty for None.
std::wstring OwnFileRefusal(OwnFile file);

// OwnFileRefusal(OwnFileAt(target)).
std::wstring OwnFileRefusalFor(const std::wstring& target);

// Why a write to path failed, for a report: one of the program's own files says which it is,
// any other failure its IoErrorText.
std::wstring WriteFailureText(const std::wstring& path, IoError error);

// The database backup: the database file's name + ".bak".
std::wstring DatabaseBackupName();

// The name under which the database backup is written before it takes name's place:
// name + ".saving".
std::wstring TemporaryCopyName(const std::wstring& name);
