// The test root's revocation list served over HTTP on a loopback address, from a thread of the
// test, for as long as the server lives: every certificate the test root issues names it (see
// make_fixtures.sh). Test code only.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

// The head of one HTTP request on an accepted loopback connection, up to its empty line (or what
// arrived before the peer stopped sending, or five seconds without a byte).
inline std::string ReceiveRequestHead(SOCKET client) {
  const DWORD limit = 5000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  std::string request;
  char buffer[4096];
  int got = 0;
  while (request.find("\r\n\r\n") == std::string::npos &&
         (got = recv(client, buffer, sizeof buffer, 0)) > 0) {
    request.append(buffer, static_cast<size_t>(got));
  }
  return request;
}

// A socket bound to port 80 of a loopback address (no other address is served) and listening,
// or INVALID_SOCKET with a test failure that says why. An earlier test's connections may still
// linger on the address: it is bound all the same.
inline SOCKET ListenOnLoopback(const std::string& address) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const BOOL reuse = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
             sizeof reuse);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(80);
  where.sin_addr.s_addr = inet_addr(address.c_str());
  const bool loopback = where.sin_addr.S_un.S_un_b.s_b1 == 127;
  EXPECT_TRUE(loopback) << "only loopback addresses are served";
  if (loopback && bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      listen(listener, 4) == 0) {
    return listener;
  }
  ADD_FAILURE() << "cannot listen on " << address << ":80 (error " << WSAGetLastError() << ")";
  closesocket(listener);
  return INVALID_SOCKET;
}

class RevocationListServer {
 public:
  // Serves list as http://ADDRESS/root.crl; any other request gets 404.
  RevocationListServer(const std::string& address, std::string list) : list_(std::move(list)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ListenOnLoopback(address);
    const bool listening =
        listener_ != INVALID_SOCKET && WSAEventSelect(listener_, connection_, FD_ACCEPT) == 0;
    EXPECT_TRUE(listener_ == INVALID_SOCKET || listening)
        << "cannot serve the revocation list on " << address << " (error " << WSAGetLastError()
        << ")";
    if (listening) thread_ = std::thread([this] { Serve(); });
  }
  ~RevocationListServer() {
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    CloseHandle(connection_);
    CloseHandle(stop_);
    WSACleanup();
  }
  RevocationListServer(const RevocationListServer&) = delete;
  RevocationListServer& operator=(const RevocationListServer&) = delete;

 private:
  void Serve() {
    const HANDLE events[] = {stop_, connection_};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      WSANETWORKEVENTS happened;
      WSAEnumNetworkEvents(listener_, connection_, &happened);
      SOCKET client;
      while ((client = accept(listener_, nullptr, nullptr)) != INVALID_SOCKET) {
        Answer(client);
        closesocket(client);
      }
    }
  }

  // One request, one reply, then the connection is closed.
  void Answer(SOCKET client) const {
    // An accepted socket inherits the listener's event selection, and with it non-blocking mode.
    WSAEventSelect(client, nullptr, 0);
    u_long blocking = 0;
    ioctlsocket(client, FIONBIO, &blocking);
    const std::string request = ReceiveRequestHead(client);
    const bool forList = request.rfind("GET /root.crl ", 0) == 0;
    const std::string reply =
        forList ? "HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\nContent-Length: " +
                      std::to_string(list_.size()) + "\r\nConnection: close\r\n\r\n" + list_
                : std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    for (size_t at = 0; at < reply.size();) {
      const int sent = send(client, reply.data() + at, static_cast<int>(reply.size() - at), 0);
      if (sent <= 0) break;
      at += static_cast<size_t>(sent);
    }
    shutdown(client, SD_SEND);
  }

  std::string list_;
  SOCKET listener_ = INVALID_SOCKET;
  HANDLE connection_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread_;
};
