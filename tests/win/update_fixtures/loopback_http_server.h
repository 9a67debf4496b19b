// A web server on a loopback address for the update tests: canned replies, or the files of a
// published update folder, one reply per connection, with what each connection sent recorded.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/revocation_list_server.h"

// Answers the i-th connection on address:80 with reply(i, request) and records the bytes each
// connection sent. A request counts as complete at its first empty line; the reply goes out in
// pieces of kPiece bytes, pieceDelayMs apart; then the peer closes its sending side and keeps
// reading until the client has closed, so that everything the client sent is recorded. Only
// loopback addresses are served. The listener closes as soon as the last expected connection is
// accepted (later connections are refused), and the thread ends by itself when Stop() is called
// or after at most kServeLimitMs.
class LoopbackHttpServer {
 public:
  static constexpr DWORD kServeLimitMs = 30000;
  static constexpr size_t kPiece = 1000;
  using ReplyFor = std::function<std::string(size_t connection, const std::string& request)>;

  LoopbackHttpServer(const std::string& address, size_t connections, ReplyFor reply,
                     std::function<void(size_t)> beforeReply = nullptr, DWORD pieceDelayMs = 0)
      : connections_(connections),
        reply_(std::move(reply)),
        beforeReply_(std::move(beforeReply)),
        pieceDelayMs_(pieceDelayMs) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ListenOnLoopback(address);
    listening_ = listener_ != INVALID_SOCKET;
    thread_ = std::thread([this] { Serve(); });
  }
  // Canned replies: replies[i] for the i-th connection, whatever it asks.
  LoopbackHttpServer(const std::string& address, std::vector<std::string> replies,
                     std::function<void(size_t)> beforeReply = nullptr, DWORD pieceDelayMs = 0)
      : LoopbackHttpServer(
            address, replies.size(), [replies](size_t i, const std::string&) { return replies[i]; },
            std::move(beforeReply), pieceDelayMs) {}
  ~LoopbackHttpServer() {
    Stop();
    WSACleanup();
  }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // What each accepted connection sent; complete after Stop().
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  void Serve() {
    const DWORD start = GetTickCount();
    for (size_t i = 0; listening_ && i < connections_; ++i) {
      SOCKET client = AcceptWithin(start);
      if (client == INVALID_SOCKET) break;
      if (i + 1 == connections_) CloseListener();
      if (beforeReply_) beforeReply_(i);
      requests_.push_back(Answer(client, i));
      closesocket(client);
    }
    CloseListener();
  }

  SOCKET AcceptWithin(DWORD start) {
    while (!stop_ && GetTickCount() - start < kServeLimitMs) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(listener_, &readable);
      timeval slice{0, 50000};
      if (select(0, &readable, nullptr, nullptr, &slice) == 1) {
        return accept(listener_, nullptr, nullptr);
      }
    }
    return INVALID_SOCKET;
  }

  std::string Answer(SOCKET client, size_t connection) {
    std::string received = ReceiveRequestHead(client);
    const std::string reply = reply_(connection, received);
    // In pieces, so that the client's receives see the reply arrive over time.
    for (size_t at = 0; at < reply.size() && !stop_; at += kPiece) {
      if (at > 0 && pieceDelayMs_ > 0) Sleep(pieceDelayMs_);
      const std::string piece = reply.substr(at, kPiece);
      if (send(client, piece.data(), static_cast<int>(piece.size()), 0) <= 0) break;
    }
    shutdown(client, SD_SEND);
    char buffer[4096];
    int got = 0;
    while ((got = recv(client, buffer, sizeof buffer, 0)) > 0) {
      received.append(buffer, static_cast<size_t>(got));
    }
    return received;
  }

  void CloseListener() {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
  }

  size_t connections_;
  ReplyFor reply_;
  std::function<void(size_t)> beforeReply_;
  DWORD pieceDelayMs_;
  SOCKET listener_ = INVALID_SOCKET;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A web server's answer from a published folder: the file that the request's "/files/..." path
// names, after a header with its Content-Length (the header alone for HEAD); 404 when missing.
inline std::string ReplyFromFolder(const std::wstring& folder, const std::string& request) {
  const size_t start = request.find("/files/");
  const size_t end = request.find(' ', start);
  if (start == std::string::npos || end == std::string::npos) return "HTTP/1.0 400 Bad\r\n\r\n";
  std::wstring path = folder + FromAnsi(request.substr(start, end - start));
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  const std::string bytes = ReadFileBytes(path);
  if (bytes.empty()) return "HTTP/1.0 404 Not Found\r\n\r\n";
  const std::string header =
      "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n";
  return request.rfind("HEAD", 0) == 0 ? header : header + bytes;
}
