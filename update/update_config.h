// The fixed values of the online update and of the online help page: the update server's host
// and files folder, the one publisher whose signature an update must carry, and the help page's
// address. This is the only place that names them; nothing here talks to the network.
#pragma once

#include <cstdint>
#include <string>

inline constexpr wchar_t UpdateHost[] = L"updates.quillbay.example";
inline constexpr wchar_t UpdateBaseUrl[] = L"http://updates.quillbay.example/files/";
inline constexpr wchar_t UpdateSigner[] = L"Quillbay Software";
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

// Where an update check goes and whom it trusts. The shipped program always uses
// ShippedUpdateServer(); tests hand the update functions a server of their own.
struct UpdateServer {
  std::wstring host;     // the TCP connections go to this host name or dotted address
  std::wstring baseUrl;  // absolute http URL of the server's "/files/" folder, ending in "/"
  std::wstring signer;   // subject name of the signing certificate an update must carry
  uint64_t sizeLimit = UpdateSizeLimit;         // most bytes an update may have
  unsigned long deadlineMs = UpdateDeadlineMs;  // longest a download may take
};

inline UpdateServer ShippedUpdateServer() { return {UpdateHost, UpdateBaseUrl, UpdateSigner}; }
