// The "Online Update" command: asks the update server over plain HTTP/1.0 for a newer version,
// downloads it beside the executable with a progress window, accepts it only with a valid
// signature of the publisher, and arranges its installation when the program ends.
#pragma once

#include <string>

void CheckForUpdate(const std::wstring& currentVersion);
