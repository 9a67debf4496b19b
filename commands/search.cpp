#include "commands/search.h"

void SearchFiles() {}
