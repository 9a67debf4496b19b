#include "commands/descriptions.h"

void EditDescription() {}
