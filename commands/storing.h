// Storing files: every entry point (Add dialog, drop, command line) ends in AddNewFile. Files
// that could not be stored are collected and reported once when the command ends.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

extern int RunAddCount;

// Stores one existing file (path already lower-cased). Returns whether it was appended.
bool AddNewFile(const std::wstring& path);

// Stores the visible regular files directly inside folder (lower-cased names, no recursion).
void AddFolder(const std::wstring& folder);

void SelectAndAddFile();           // the "Add" command
void AddDroppedItems(HDROP drop);  // WM_DROPFILES

// Files that could not be stored since the last call, with their reasons, one per line; the
// collection is emptied. ReportStoreFailures shows them in one message box unless quiet.
std::wstring TakeStoreFailures();
bool StoreFailuresPending();
void ReportStoreFailures();
