// Whether this run may write the vault: the program's folder (its settings), the data folder and
// the database file. A vault on a medium or in a folder that cannot be written (a CD, a
// write-protected stick, a share with read rights, another user's folder) is opened read-only:
// its files can be browsed, searched, viewed, restored and reported on, and every command that
// would write says so and changes nothing.
#pragma once

#include <string>

// Decided once at start-up (app/startup.cpp) from the folders and the database file.
void SetVaultReadOnly(const std::wstring& place, const std::wstring& reason);
bool VaultIsReadOnly();
// A vault that may be written, as every start begins (tests start anew this way).
void ResetVaultAccess();

// What the user is told once, over the window, when the vault opens read-only: which place cannot
// be written and why, what still works and what does not.
std::wstring ReadOnlyVaultText();

// The one sentence of every command that would write a read-only vault.
inline constexpr wchar_t kReadOnlyVaultRefusal[] =
    L"This vault is read-only, so Quillbay changed nothing: its folder cannot be written.";
