/*
 * Builds the text of the update's HTTP requests and carries it over a blocking TCP socket with
 * time limits. An UpdateConnection resolves the host and connects in its constructor; SendLines
 * and then ReceiveOnce work on the open socket, and the destructor closes it. Failures are not
 * thrown: they show as a closed connection, false or an empty string.
 */
#include "update/http_exchange.h"

#include <ws2tcpip.h>

#include "state/ansi_text.h"

namespace {

constexpr u_short kHttpPort = 80;

std::vector<std::string> RequestLines(const char* method, const std::wstring& url,
                                      const char* blanks, int emptyLines) {
  std::vector<std::string> lines{method + std::string(blanks) + ToAnsi(url) + blanks +
                                 "HTTP/1.0\r\n"};
  // The first empty line ends the HTTP header. With "GET", two blanks and emptyLines 2, the result
  // is "GET  url  HTTP/1.0\r\n", "\r\n", "\r\n".
  lines.insert(lines.end(), emptyLines, "\r\n");
  return lines;
}

// The service table of some systems knows only the lower-case "http", or has no entry at all;
// the update then still goes to the well-known port.
u_short ServicePort(const char* service) {
  const servent* entry = getservbyname(service, "tcp");
  // s_port is already in network byte order, so the constant needs htons to match it.
  return entry ? entry->s_port : htons(kHttpPort);
}

// connect() has no time limit of its own: it is run non-blocking and waited for with select().
bool ConnectWithin(SOCKET socket, const sockaddr_in& address, int timeoutMs) {
  u_long nonBlocking = 1;
  if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return false;
  // WSAEWOULDBLOCK is the normal answer here: the connection attempt goes on in the background.
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    return false;
  }
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  // Split into seconds and microseconds: 1500 ms gives 1 and 500000.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock reports a refused connection in the except set, hence the second set. A result of 0 is
  // a timeout.
  if (select(0, nullptr, &writable, &failed, &limit) != 1 || !FD_ISSET(socket, &writable)) {
    return false;
  }
  int error = 0;
  int size = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
      error != 0) {
    return false;
  }
  // Back to blocking mode, as the send and receive timeouts apply to blocking calls.
  u_long blocking = 0;
  return ioctlsocket(socket, FIONBIO, &blocking) == 0;
}

bool SetTimeouts(SOCKET socket, int timeoutMs) {
  const DWORD limit = static_cast<DWORD>(timeoutMs);
  const char* value = reinterpret_cast<const char*>(&limit);
  return setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof limit) == 0 &&
         setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof limit) == 0;
}

}  // namespace

std::vector<std::string> VersionRequestLines(const std::wstring& versionFileUrl) {
  return RequestLines("GET", versionFileUrl, "  ", 2);
}

std::vector<std::string> SizeRequestLines(const std::wstring& newFileUrl) {
  return RequestLines("HEAD", newFileUrl, "  ", 2);
}

std::vector<std::string> DownloadRequestLines(const std::wstring& newFileUrl) {
  return RequestLines("GET", newFileUrl, " ", 1);
}

// Each early return leaves socket_ at INVALID_SOCKET, so IsOpen() is the one sign of failure.
UpdateConnection::UpdateConnection(const std::wstring& host, const char* service) {
  WSADATA data;
  winsockStarted_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!winsockStarted_) return;
  const hostent* entry = gethostbyname(ToAnsi(host).c_str());
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0]) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ServicePort(service);
  address.sin_addr = *reinterpret_cast<const in_addr*>(entry->h_addr_list[0]);

  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return;
  if (!ConnectWithin(socket_, address, kSocketTimeoutMs) ||
      !SetTimeouts(socket_, kSocketTimeoutMs)) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
}

UpdateConnection::~UpdateConnection() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  // Balances a successful WSAStartup only, and comes after the socket is closed.
  if (winsockStarted_) WSACleanup();
}

bool UpdateConnection::SendLines(const std::vector<std::string>& lines) {
  if (!IsOpen()) return false;
  for (const std::string& line : lines) {
    // A line is a few hundred bytes at most; a send that takes less than all of it has failed.
    if (send(socket_, line.data(), static_cast<int>(line.size()), 0) !=
        static_cast<int>(line.size())) {
      return false;
    }
  }
  return true;
}

std::string UpdateConnection::ReceiveOnce(int waitMs) {
  if (!IsOpen()) return {};
  // At the full limit select is skipped, because SO_RCVTIMEO already bounds recv.
  if (waitMs < kSocketTimeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &limit) != 1) return {};
  }
  std::string bytes(kReceiveLimit, '\0');
  const int got = recv(socket_, bytes.data(), kReceiveLimit, 0);
  // recv gives 0 when the peer has closed and a negative value on error; both become an empty
  // string.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

std::string ExchangeOnce(const std::wstring& host, const char* service,
                         const std::vector<std::string>& lines) {
  UpdateConnection connection(host, service);
  // Also covers a failed connection, for which SendLines returns false.
  if (!connection.SendLines(lines)) return {};
  return connection.ReceiveOnce();
}
