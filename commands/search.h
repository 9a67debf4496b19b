// Search: asks for a term and replaces the list's rows with the records of the current view whose
// header text (and, optionally, text content) contains it.
#pragma once

#include "commands/command_host.h"

void SearchFiles(CommandEnv& env);
