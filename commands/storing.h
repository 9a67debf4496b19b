// Storing files: every entry point (Add dialog, drop, command line) ends in AddNewFile inside one
// store command. Files that could not be stored are collected by the command's run and reported
// once when the command ends; storing itself never shows anything while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/command_outcome.h"

extern int RunAddCount;

// One store command while it runs (defined in storing.cpp): the database file held open, the
// records waiting for its flush, its progress and what it could not store.
class StoreRun;

// Runs body as one store command: every AddNewFile inside it appends to the database file held
// open for the command, which is walked once at the first file (a damaged file refuses every
// file of the command) and flushed once at the end (and after every 512 backup copies). Only
// after that flush do the command's files get their list rows (unless ViewDeleted) and are their
// originals removed (DeleteOriginal); when it fails, the file is cut back to where the command
// began and every file of it is noted as not stored. A backup copy takes its name just before
// the flush that stores its record (see BackupCopyWriter). Returns what the command could not do:
// the files not stored, with their reasons (list kNotStored), the files stored without their
// backup copy (list kStoredWithoutCopy), and notes that the database file was held by another
// program and how far a cancelled command got ("Stored 1,234 of 10,000 files; cancelled.").
CommandOutcome RunStoreCommand(CommandEnv& env, const std::function<void(StoreRun& run)>& body);
constexpr size_t kNotStored = 0;
constexpr size_t kStoredWithoutCopy = 1;

// Stores one existing file: header and File ID, the backup copy with EnableBackup, the append,
// then - at the end of the store command - a list row unless ViewDeleted and the removal with
// DeleteOriginal. A file that could not be appended gets no row, is never removed, and is noted
// with its reason. The database file, its companions, a write journal and the settings file are
// refused before anything is done (no File ID, no backup copy). Returns whether it was appended.
// The record, the list and the report keep path lower-cased; the file is read by path as given,
// the spelling of a folder listing, a drop or the user.
bool AddNewFile(StoreRun& run, const std::wstring& path);

// AddNewFile in a store command of its own; returns whether the file was stored (appended and
// flushed). What could not be done goes to outcome.
bool StoreOneFile(CommandEnv& env, const std::wstring& path, CommandOutcome& outcome);

// Stores the visible regular files directly inside folder (the names as the listing spells them,
// collected before the first is stored, no recursion). A folder that cannot be listed, and the
// data folder (any spelling), are noted as not stored and give false.
bool AddFolder(StoreRun& run, const std::wstring& folder);

// A dropped or command-line name, made a full path first (relative to the current folder;
// forward slashes become backslashes) and converted to the ANSI code page: AddNewFile when it names
// a file, then, as a separate test, AddFolder when it names a folder. A name that does not survive
// the conversion is not looked up (the converted form could name another file); when the original
// names something, it is noted as not stored. Returns false when the name is neither a file nor a
// folder, when the file it names was not stored, or when the folder it names could not be listed.
// With noteMissing, a name that is neither is noted as not stored too (a command-line name).
bool StoreNamedItem(StoreRun& run, const std::wstring& name, bool noteMissing = false);

void SelectAndAddFile(CommandEnv& env);  // the "Add" command
// The items dropped on the window, as the drop names them (WM_DROPFILES): counted in RunAddCount
// and shown in the caption first, then stored in one store command as StoreNamedItem stores them
// (a name too long for a record is refused before it is looked up), then reported.
void AddDroppedItems(CommandEnv& env, const std::vector<std::wstring>& names);

// Count more named items (files, or folders and names not yet looked at, each counted once) for
// the store command's progress window, or fewer (negative) once such a name turned out to be a
// folder, whose files are then counted, or nothing at all.
void ExpectStoreItems(StoreRun& run, int64_t count);

// Whether the user pressed Cancel in the store command's progress window.
bool StoreCancelled(const StoreRun& run);

// The store command's outcome as lines for a run without a window (its standard error): the
// notes, then the files not stored with their reasons, one per line, then the files stored
// without their backup copy ("path  (stored, but its backup copy could not be written:
// reason)").
std::wstring StoreReportLines(const CommandOutcome& outcome);

// Shows the outcome in one message box (caption "Store Files"); nothing when the command did all
// it was asked. A cancelled command's line comes first (alone, with kReportFlags, when every file
// it tried was stored), then the files not stored, then, in a list of their own, the files stored
// whose backup copies could not be written.
void ReportStoreOutcome(CommandHost& host, const CommandOutcome& outcome);
