// Installing an accepted update after the message loop: the running executable is moved aside,
// the downloaded file takes its name, and the new executable is started.
#pragma once

void InstallUpdate();
