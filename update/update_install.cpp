#include "update/update_install.h"

void InstallUpdate() {}
