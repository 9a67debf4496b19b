// The commands on the database file as a whole: compaction (with its question and its reports of
// failure) and the two read-only reports shown in message boxes.
#pragma once

#include "commands/command_host.h"

void CompactDatabase(CommandEnv& env);  // the caller reloads the list afterwards
void DisplayDatabaseSummary(CommandEnv& env);
void DisplayHeaders(CommandEnv& env);
