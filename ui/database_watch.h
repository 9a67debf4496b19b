// Notices when another running copy (or another program) changes the database file, so that the
// window can show its list as the file now is. A change notification on the data folder is looked
// at on the main window's timer; the database file's size and time are compared with those of the
// last time this copy listed it or ended a command of its own. Nothing here reads or writes the
// database file itself.
#pragma once

#include <windows.h>

// How often the window looks at the notification: changes are coalesced over at least this time.
constexpr UINT kDatabaseWatchMilliseconds = 400;

// Starts watching the data folder (again) and takes the database file as it is now as listed.
// Without a data folder nothing is watched and nothing is ever reported changed.
void StartDatabaseWatch();
void StopDatabaseWatch();

// The list shows the database file as it is now: after a list load, and after a command of this
// copy, whose own changes need no reload.
void NoteDatabaseListed();

// At the watch timer: whether the database file differs from the one last listed, the data folder
// was quiet since the previous look (a store of many files in another copy keeps changing it and
// is listed once it has ended), and no other process holds the file right now (then it is looked
// at again at the next tick).
bool DatabaseChangedElsewhere();
