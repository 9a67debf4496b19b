// The update's HTTP/1.0 exchanges, written by hand over Winsock: one TCP connection to the update
// host per exchange, every request line one send of its own, and single receives of at most 4096
// bytes. It knows the wire format of the three requests, not what the replies mean.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

// Every send and every receive on an update connection waits at most this long; so does connect.
constexpr int kSocketTimeoutMs = 60000;
// One receive delivers at most this many bytes.
constexpr int kReceiveLimit = 4096;

// The request lines, CR LF included, each meant for one send. The version and size requests
// have two blanks on each side of the URL; the download request has one.
std::vector<std::string> VersionRequestLines(const std::wstring& versionFileUrl);
std::vector<std::string> SizeRequestLines(const std::wstring& newFileUrl);
std::vector<std::string> DownloadRequestLines(const std::wstring& newFileUrl);

// One TCP connection to an update host. Winsock is started for the connection's lifetime.
class UpdateConnection {
 public:
  // Connects to host (name or dotted address) at the port of service ("HTTP" or "http"); when
  // the service lookup fails the port is 80. IsOpen() says whether the connection stands.
  UpdateConnection(const std::wstring& host, const char* service);
  ~UpdateConnection();
  UpdateConnection(const UpdateConnection&) = delete;
  UpdateConnection& operator=(const UpdateConnection&) = delete;

  bool IsOpen() const { return socket_ != INVALID_SOCKET; }

  // Sends each line with one send; false as soon as one send fails or times out.
  bool SendLines(const std::vector<std::string>& lines);

  // One receive: what one read from the socket delivered (at most kReceiveLimit bytes), waiting
  // at most waitMs (and never longer than kSocketTimeoutMs). Empty when the peer has closed, or
  // the receive failed or timed out.
  std::string ReceiveOnce(int waitMs = kSocketTimeoutMs);

 private:
  bool winsockStarted_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

// Version and size requests: connect, send the lines, receive once, close. Empty when there is
// no connection or nothing arrived.
std::string ExchangeOnce(const std::wstring& host, const char* service,
                         const std::vector<std::string>& lines);
