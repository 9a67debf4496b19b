// What the online update and the online help page are: the update server's host and files
// folder, the one publisher (name and keys) whose signature an update must carry, the help page's
// address, and the limits of a download. Nothing here talks to the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The product name that an update's version resource must carry.
inline constexpr wchar_t UpdateProduct[] = L"Quillbay";

// Limits of one download. The program is a few megabytes; an update larger than this is no
// update. The deadline bounds the whole download however slowly the bytes arrive.
inline constexpr uint64_t UpdateSizeLimit = 64ull * 1024 * 1024;
inline constexpr unsigned long UpdateDeadlineMs = 10 * 60 * 1000;

// Whose signature an update must carry: the signing certificate's subject name and the keys it
// may have (SHA-256 of its SubjectPublicKeyInfo in hexadecimal; one of them must match).
struct CodeSigner {
  std::wstring name;
  std::vector<std::string> keys;
};

// Where an update check goes and whom it trusts. The shipped program always uses
// ShippedUpdateServer(); tests hand the update functions a server of their own.
struct UpdateServer {
  std::wstring host;     // the TCP connections go to this host name or dotted address
  std::wstring baseUrl;  // absolute http URL of the server's "/files/" folder, ending in "/"
  CodeSigner signer;     // whose signature an update must carry
  uint64_t sizeLimit = UpdateSizeLimit;         // most bytes an update may have
  unsigned long deadlineMs = UpdateDeadlineMs;  // longest a download may take
};

// The values a build is made with (scripts/release.sh --update-host, --update-cert or
// --update-pin, --help-url; the CMake cache's QUILLBAY_* settings), defined in the source that the
// build generates from update/release_settings.cpp.in. The shipped program always uses these; tests
// hand the update functions a server of their own, and no test key is built into the program.
//
// The update server: http://<host>/files/, trusting only the built-in signer.
UpdateServer ShippedUpdateServer();
// The publisher whose signature an update must carry: its certificate's subject name and the
// keys it may have. With no key (a build made without one) online update is not set up: no update
// could ever pass the signature check, so none is asked for.
CodeSigner ShippedSigner();
// The online help page's https address.
std::wstring HelpPageUrl();
