// Editing the description of the selected record in place.
#pragma once

#include "commands/command_host.h"

void EditDescription(CommandEnv& env);
