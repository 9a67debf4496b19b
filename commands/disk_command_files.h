// The disk's own file-system calls for the commands (CommandFiles of commands/command_host.h): the
// disk file helpers of commands/disk_files.h, the folder listing and the Recycle Bin request for
// many files.
#pragma once

#include "commands/command_host.h"

CommandFiles& DiskCommandFiles();
