// The download of the new executable: the download connection, its receive loop that drives the
// progress bar, and the reply's body (the bytes after its first empty line) written to
// LocalNewFile as it arrives, so that memory does not grow with the file. It does not judge the
// file it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Splits a reply that arrives in pieces at its first CR LF CR LF, also when that falls across
// pieces: Feed returns the part of each piece that lies after it. Once the body has begun,
// StatusOk says whether the reply's status line reported success (HasOkStatus).
class ReplyBodyFilter {
 public:
  std::string Feed(const std::string& piece);

  bool InBody() const { return inBody_; }
  bool StatusOk() const;

 private:
  bool inBody_ = false;
  std::string tail_;   // the last (at most 3) header bytes, for a separator split across pieces
  std::string start_;  // the reply's first bytes, enough for its status line's code
};

enum class DownloadOutcome {
  NoConnection,     // the download connection could not be opened; nothing was sent
  NothingReceived,  // no byte arrived; LocalNewFile was not touched
  NotOk,            // the reply's status was no success; none of its body was written
  Written,          // LocalNewFile holds exactly the reply's body (empty without an empty line)
  WriteFailed,      // LocalNewFile could not be opened or written; what is there is incomplete
  TooLong,          // the body went past expectedSize bytes; what is there is incomplete
  TimedOut,         // the deadline passed before the server ended; what is there is incomplete
};

// Opens the download connection to host (port of the service "http"), sends the download request
// for newFileUrl, and receives until the server closes, a receive fails or one times out. After
// every received piece showPercent gets DownloadPercent(bytes received so far, expectedSize).
// The body goes to localNewFile: created if missing, opened read-write without sharing, written
// from offset 0 and ended there. The body may have at most expectedSize bytes (the size reply's
// Content-Length), and the whole download may take at most deadlineMs. A reply whose status line
// reports anything but success ends the download before any of its body is written.
DownloadOutcome DownloadNewFile(const std::wstring& host, const std::wstring& newFileUrl,
                                const std::wstring& localNewFile, double expectedSize,
                                unsigned long deadlineMs,
                                const std::function<void(int)>& showPercent);
