// Whether a file carries a valid code signature of one publisher, known by the subject name and
// the pinned key of its signing certificate. It only reads the file; it never starts, changes or
// deletes anything.
#pragma once

#include <windows.h>

#include <wintrust.h>

#include <string>

#include "update/update_config.h"

enum class SignatureVerdict {
  Valid,              // signed by the publisher on a trusted chain that is known not to be revoked
  RevocationUnknown,  // all that holds, but whether a certificate is revoked could not be learnt
  Invalid,            // unsigned, altered, untrusted, revoked, expired or someone else's
};

// Checks the file with the system's Authenticode verification (WinVerifyTrust): Valid only when
// it accepts the signature, the signer's chain ends in a trusted root under the Authenticode
// chain policy, no certificate of the chain is revoked, the signing certificate's subject name
// (its simple display name) is exactly signer.name, and the SHA-256 of its SubjectPublicKeyInfo
// is one of signer.keys. The file is read through file when that is a valid handle (path then
// only names it), otherwise opened by path.
//
// Revocation is checked for the whole chain below the root, fetching revocation lists from the
// addresses the certificates name, by WinVerifyTrust and again on a chain built here. Whoever
// serves the update can also keep those lists from arriving, so a status that cannot be established
// is no pass: it gives RevocationUnknown, which the caller refuses with its own message.
SignatureVerdict CheckSignature(const std::wstring& path, HANDLE file, const CodeSigner& signer);

// The request that CheckSignature hands WinVerifyTrust for file: no user interface, revocation
// checked for every certificate of the chain with the network allowed, the verification's state
// kept so that the signer can be read from it.
WINTRUST_DATA SignatureTrustRequest(WINTRUST_FILE_INFO& file);

// The verdict on WinVerifyTrust's result and the signer chain's error status, before the
// signer's name and key are compared: a revoked certificate or any other error is Invalid, an
// unknown or offline revocation status with nothing else wrong is RevocationUnknown.
SignatureVerdict TrustResultVerdict(LONG trustResult, DWORD chainErrorStatus);

// The verdict on the error status of the signer's chain built with revocation checking: a revoked
// certificate is Invalid, an unknown or offline revocation status RevocationUnknown, anything
// else Valid (the chain's other faults are judged apart).
SignatureVerdict RevocationVerdict(DWORD chainErrorStatus);

// The SHA-256 of the DER SubjectPublicKeyInfo inside a DER certificate, as 64 lower-case
// hexadecimal digits; empty when the certificate cannot be read.
std::string PublicKeyHash(const BYTE* certificate, size_t size);
