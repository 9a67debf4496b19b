#include "update/update_check.h"

void CheckForUpdate(const std::wstring& currentVersion) { (void)currentVersion; }
