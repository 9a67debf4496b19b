// Opening folders with the shell: the selected file's folder, the Recycle Bin and the data folder.
// Only the folder of a plain full path is opened.
#pragma once

void OpenSelectedFolder();  // list menus "Open Folder"
void OpenRecycleBin();
void OpenDataFolder();
