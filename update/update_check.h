// The "Online Update" command: asks the update server over plain HTTP/1.0 for a newer version,
// downloads it beside the executable with a progress window (bounded by its announced length, a
// size limit and a deadline), accepts it only with a valid signature of the publisher and a
// version resource of this product newer than the running one, and arranges its installation
// when the program ends.
#pragma once

#include <string>

#include "commands/command_host.h"
#include "update/update_verification.h"

struct UpdateServer;  // update/update_config.h

void CheckForUpdate(CommandHost& host, const std::wstring& currentVersion);

// CheckForUpdate against the given server and signer; CheckForUpdate passes
// ShippedUpdateServer(). Tests call this with a server of their own.
void CheckForUpdateFrom(CommandHost& host, const UpdateServer& server,
                        const std::wstring& currentVersion);

// What the user is told when a download is refused: the publisher's certificate that could not
// be checked for revocation, or any other failure.
const wchar_t* DownloadRefusalText(UpdateVerdict verdict);
