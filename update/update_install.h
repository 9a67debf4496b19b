// Installing an accepted update after the message loop: the downloaded file is checked again
// while it is held, the running executable is moved aside, that same file takes its name, and
// the new executable is started.
#pragma once

#include <string>

#include "platform/win32/scoped_handles.h"
#include "update/update_verification.h"

// Set by the "Online Update" command once a download was accepted and the user chose to install
// it: the program entry then calls InstallUpdate after the message loop.
extern int InstallOnExit;

// Installs folder + name + ".new" (see InstallUpdateIn) for the running executable, with the
// shipped publisher and product, as newer than runningVersion (the program's own). When nothing
// was installed the user is told at once, before the unchanged program starts again; when the
// program was left as its old copy (MovedAside), the user is told where it is and nothing starts.
void InstallUpdate(const std::wstring& runningVersion);

enum class InstallOutcome {
  Installed,   // the checked file is the executable now; the previous one is the ".exe.old"
  Missing,     // there was no ".new" file to install
  Rejected,    // the ".new" file failed its check and was deleted
  NotChecked,  // the publisher's certificate could not be checked for revocation; deleted too
  NotMoved,    // the files could not be renamed; the executable is the previous one
  MovedAside,  // the checked file could not take the executable's name, and the previous
               // executable could not be given it back: it is the ".exe.old", and no ".exe" is
               // this program's
};

// For the program folder (ending in a backslash) and executable name without extension: holds
// folder + name + ".new" so that it cannot change, checks it again with VerifyUpdate (signer,
// product, newer than running), and only then moves folder + name + ".exe" to
// folder + name + ".exe.old" and renames the held file to the executable's name. A failure of
// the second rename moves the executable back, so the folder keeps its ".exe" (MovedAside when
// even that move fails).
InstallOutcome InstallUpdateIn(const std::wstring& folder, const std::wstring& name,
                               const CodeSigner& signer, const std::wstring& product,
                               const FileVersion& running);

// What the user is told after InstallUpdateIn ended with outcome (empty when Installed): why
// nothing was installed and that this version stays, or, after MovedAside, where the program's
// file is now (oldCopy) and that it must be renamed to executable.
std::wstring InstallFailureText(InstallOutcome outcome, const std::wstring& executable,
                                const std::wstring& oldCopy);

// Starts the program file at path as a new process with no arguments and does not wait for it;
// returns its process handle (empty when it could not be started).
ScopedHandle StartExecutable(const std::wstring& path);
