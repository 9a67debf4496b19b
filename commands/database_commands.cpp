#include "commands/database_commands.h"

void CompactDatabase() {}
void DisplayDatabaseSummary() {}
void DisplayHeaders() {}
