// Opening folders with the shell: the selected file's folder, the Recycle Bin and the data folder.
// Only the folder of a plain full path is opened.
#pragma once

#include "commands/command_host.h"

void OpenSelectedFolder(CommandEnv& env);  // list menus "Open Folder"
void OpenRecycleBin(CommandEnv& env);
void OpenDataFolder(CommandEnv& env);
