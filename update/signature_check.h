// Whether a file carries a valid code signature of one named publisher. It only reads the file;
// it never starts, changes or deletes anything.
#pragma once

#include <windows.h>

#include <wintrust.h>

#include <string>

// True only when the system's Authenticode verification (WinVerifyTrust) accepts the file's
// signature, the signer's certificate chain ends in a trusted root under the Authenticode chain
// policy, no certificate of the chain is revoked, and the signing certificate's subject name
// (its simple display name) is exactly publisher. Unsigned, altered, untrusted, revoked and
// foreign-signed files all give false. The file is read through file when that is a valid
// handle (path then only names it), otherwise opened by path.
//
// Revocation is checked for the whole chain, fetching revocation lists from the addresses the
// certificates name. When no revocation server can be reached the status stays unknown, and the
// file passes on its signature alone: the program must update on machines that reach nothing but
// the update server. A certificate known to be revoked (from a list fetched now or cached by the
// system) always fails.
bool IsSignedBy(const std::wstring& path, HANDLE file, const std::wstring& publisher);

// The request that IsSignedBy hands WinVerifyTrust for file: no user interface, revocation
// checked for every certificate of the chain with the network allowed, the verification's state
// kept so that the signer can be read from it.
WINTRUST_DATA SignatureTrustRequest(WINTRUST_FILE_INFO& file);

// The revocation decision on WinVerifyTrust's result and the signer chain's error status: a
// revoked certificate fails, an unknown or offline status alone passes, anything else keeps
// WinVerifyTrust's verdict.
bool TrustResultAccepted(LONG trustResult, DWORD chainErrorStatus);
