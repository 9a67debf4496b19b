// The main window as what every command is given: its host, its dialogs, the disk's removals and
// the process-wide Settings.
#pragma once

#include "commands/command_host.h"

CommandEnv& MainWindowCommands();
