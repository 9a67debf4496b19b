// Whether a file carries a valid code signature of one named publisher. It only reads the file;
// it never starts, changes or deletes anything.
#pragma once

#include <string>

// True only when the system's Authenticode verification (WinVerifyTrust) accepts the file's
// signature, the signer's certificate chain ends in a trusted root under the Authenticode chain
// policy, and the signing certificate's subject name (its simple display name) is exactly
// publisher. Unsigned, altered, untrusted and foreign-signed files all give false.
bool IsSignedBy(const std::wstring& path, const std::wstring& publisher);
