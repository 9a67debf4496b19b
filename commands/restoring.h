// Restoring stored files to disk, viewing them with their program, and the three shell openings
// (the selected file's folder, the Recycle Bin, the data folder). Each command function runs the
// whole command: refusal, confirmation, wait cursor, operation and reload.
#pragma once

#include <cstdint>
#include <string>

void RestoreCheckedFilesCommand();  // toolbar "Restore"
void RestoreSelectedFileCommand();  // list menu "Restore"
void ViewSelectedFile();            // double click on the list
void OpenSelectedFolder();          // list menus "Open Folder"
void OpenRecycleBin();
void OpenDataFolder();

bool RestoreChecked();  // true when at least one row was checked
void RestoreSelected();
