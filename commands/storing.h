// Storing files: every entry point (Add dialog, drop, command line) ends in AddNewFile. Files
// that could not be stored are collected and reported once when the command ends; storing itself
// never shows anything while it runs.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <string>

extern int RunAddCount;

// Runs body as one store command: every AddNewFile inside it appends to the database file held
// open for the command, which is walked once at the first file (a damaged file refuses every
// file of the command) and flushed once at the end (and after every 512 backup copies). Only
// after that flush do the command's files get their list rows (unless ViewDeleted) and are their
// originals removed (DeleteOriginal); when it fails, the file is cut back to where the command
// began and every file of it is noted as not stored. A backup copy takes its name just before
// the flush that stores its record (see BackupCopyWriter). Inside an open command, body just runs.
void RunStoreCommand(const std::function<void()>& body);

// Stores one existing file: header and File ID, the backup copy with EnableBackup, the append,
// then - at the end of the store command - a list row unless ViewDeleted and the removal with
// DeleteOriginal. Outside RunStoreCommand it is a command of its own. A file that could not be
// appended gets no row, is never removed, and is noted with its reason (see TakeStoreFailures).
// The database file, its companions, a write journal and the settings file are refused before
// anything is done (no File ID, no backup copy).
// Returns whether it was appended (and, as a command of its own, flushed). The record, the list
// and the report keep path lower-cased; the file is read by path as given, the spelling of a
// folder listing, a drop or the user.
bool AddNewFile(const std::wstring& path);

// Stores the visible regular files directly inside folder (the names as the listing spells them,
// collected before the first is stored, no recursion). A folder that cannot be listed, and the
// data folder (any spelling), are noted as not stored and give false.
bool AddFolder(const std::wstring& folder);

// A dropped or command-line name, made a full path first (relative to the current folder;
// forward slashes become backslashes) and converted to the ANSI code page: AddNewFile when it names
// a file, then, as a separate test, AddFolder when it names a folder. A name that does not survive
// the conversion is not looked up (the converted form could name another file); when the original
// names something, it is noted as not stored. Returns false when the name is neither a file nor a
// folder, when the file it names was not stored, or when the folder it names could not be listed.
// With noteMissing, a name that is neither is noted as not stored too (a command-line name).
bool StoreNamedItem(const std::wstring& name, bool noteMissing = false);

void SelectAndAddFile();           // the "Add" command
void AddDroppedItems(HDROP drop);  // WM_DROPFILES

// Inside a store command: count more named items (files, or folders and names not yet looked
// at, each counted once) for its progress window, or fewer (negative) once such a name turned
// out to be a folder, whose files are then counted, or nothing at all. Outside one it does
// nothing.
void ExpectStoreItems(int64_t count);

// Files that could not be stored since the last call, with their reasons, one per line, after
// the line "Stored 1,234 of 10,000 files; cancelled." when a command was cancelled; then the files
// stored without their backup copy ("path  (stored, but its backup copy could not be written:
// reason)"). The collection is emptied.
std::wstring TakeStoreFailures();
bool StoreFailuresPending();

// Shows the pending failures in one message box (caption "Store Files", kRefusalFlags) and
// empties the collection; shows nothing when none are pending. A cancelled command's line comes
// first (alone, with kReportFlags, when every file it tried was stored), then the files not
// stored, then, in a list of their own, the files stored whose backup copies could not be written.
void ReportStoreFailures();
