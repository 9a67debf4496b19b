// The fixed values of the online update and of the online help page: the update server's host
// and files folder, the one publisher (name and key) whose signature an update must carry, and
// the help page's address. This is the only place that names them; nothing here talks to the
// network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t UpdateHost[] = L"updates.quillbay.example";
inline constexpr wchar_t UpdateBaseUrl[] = L"http://updates.quillbay.example/files/";
inline constexpr wchar_t UpdateSigner[] = L"Quillbay Software";
// The keys the signing certificate of an update may carry, each the SHA-256 of the
// certificate's DER SubjectPublicKeyInfo as 64 hexadecimal digits. A certificate with the right
// name but another key (issued by any root the machine trusts) is refused. Two slots: the key in
// use and the next one, announced one release before it signs, so that the key can be changed
// without stranding anyone. An empty slot pins nothing; with both empty no update is accepted.
// tools/publish_update.py reads this list (and prints a certificate's pin with --print-pin).
inline constexpr const char* UpdateSignerKeys[] = {
    "",  // the key in use: the publisher's code-signing certificate
    "",  // the next key
};
// The product name that an update's version resource must carry.
inline constexpr wchar_t UpdateProduct[] = L"Quillbay";

// Limits of one download. The program is a few megabytes; an update larger than this is no
// update. The deadline bounds the whole download however slowly the bytes arrive.
inline constexpr uint64_t UpdateSizeLimit = 64ull * 1024 * 1024;
inline constexpr unsigned long UpdateDeadlineMs = 10 * 60 * 1000;

// The online help page is HelpPageScheme + HelpPageHost + HelpPagePath.
inline constexpr wchar_t HelpPageScheme[] = L"https://";
inline constexpr wchar_t HelpPageHost[] = L"www.quillbay.example";
inline constexpr wchar_t HelpPagePath[] = L"/sw/quillbay.htm";

// Whose signature an update must carry: the signing certificate's subject name and the keys it
// may have (SHA-256 of its SubjectPublicKeyInfo in hexadecimal; one of them must match).
struct CodeSigner {
  std::wstring name;
  std::vector<std::string> keys;
};

// UpdateSigner with the filled slots of UpdateSignerKeys. The shipped program trusts no other
// signer; tests pass their own test certificate's name and key to the update functions.
inline CodeSigner ShippedSigner() {
  CodeSigner signer{UpdateSigner, {}};
  for (const char* key : UpdateSignerKeys) {
    if (*key) signer.keys.emplace_back(key);
  }
  return signer;
}

// Where an update check goes and whom it trusts. The shipped program always uses
// ShippedUpdateServer(); tests hand the update functions a server of their own.
struct UpdateServer {
  std::wstring host;     // the TCP connections go to this host name or dotted address
  std::wstring baseUrl;  // absolute http URL of the server's "/files/" folder, ending in "/"
  CodeSigner signer;     // whose signature an update must carry
  uint64_t sizeLimit = UpdateSizeLimit;         // most bytes an update may have
  unsigned long deadlineMs = UpdateDeadlineMs;  // longest a download may take
};

inline UpdateServer ShippedUpdateServer() { return {UpdateHost, UpdateBaseUrl, ShippedSigner()}; }
