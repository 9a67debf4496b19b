// Installing an accepted update after the message loop: the running executable is moved aside,
// the downloaded file takes its name, and the new executable is started.
#pragma once

#include <string>

#include "platform/win32/scoped_handles.h"

void InstallUpdate();

// InstallUpdate for the program folder (ending in a backslash) and executable name without
// extension: folder + name + ".exe" is replaced by folder + name + ".new", the old one kept as
// folder + name + ".exe.old". When the ".new" file is missing nothing is moved; when it cannot
// take the executable's name the executable is moved back, so the folder always keeps an
// ".exe". Then folder + name + ".exe" is started; returns that process's handle (empty when it
// could not be started). InstallUpdate uses the running executable's folder and name.
ScopedHandle InstallUpdateIn(const std::wstring& folder, const std::wstring& name);
