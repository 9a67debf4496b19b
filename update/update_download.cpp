/*
 * Streams one HTTP reply to disk without holding the whole of it. DownloadNewFile passes each
 * received piece through ReplyBodyFilter, which withholds the header, and hands what remains to
 * NewFileWriter. The status and length checks come before each write, so refused bytes never reach
 * the file. Early returns leave a partial file behind for the caller to remove.
 */
#include "update/update_download.h"

#include <windows.h>
#include <winsock2.h>

#include <algorithm>

#include "platform/win32/scoped_handles.h"
#include "update/http_exchange.h"
#include "update/update_reply.h"

namespace {

constexpr char kEmptyLine[] = "\r\n\r\n";
constexpr size_t kEmptyLineSize = 4;
constexpr size_t kStatusStartSize = 16;  // "HTTP/1.1 200" and the character after it

// LocalNewFile, opened when the first byte of the reply arrives.
class NewFileWriter {
 public:
  explicit NewFileWriter(const std::wstring& path) : path_(path) {}

  bool Open() {
    // OPEN_ALWAYS keeps an existing file's old bytes, so a completed download must end with
    // Finish. The handle closes with the writer, letting the caller reopen the file after
    // DownloadNewFile returns.
    file_.Reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.IsValid();
  }

  bool Write(const std::string& bytes) {
    DWORD written = 0;
    return bytes.empty() || (WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                       &written, nullptr) &&
                             written == bytes.size());
  }

  // Cuts off whatever an earlier, longer file left behind the new bytes.
  bool Finish() { return SetEndOfFile(file_.Get()) != FALSE; }

 private:
  std::wstring path_;
  ScopedHandle file_;
};

}  // namespace

std::string ReplyBodyFilter::Feed(const std::string& piece) {
  if (inBody_) return piece;
  if (start_.size() < kStatusStartSize) {
    // The status line may itself arrive in fragments, so this fills up over several calls.
    start_ += piece.substr(0, kStatusStartSize - start_.size());
  }
  const std::string joined = tail_ + piece;
  const size_t at = joined.find(kEmptyLine);
  if (at != std::string::npos) {
    inBody_ = true;
    tail_.clear();
    return joined.substr(at + kEmptyLineSize);
  }
  // Three bytes suffice, since a fourth would have completed the separator. If one piece ends in
  // CR LF CR and the next is LF M Z, the join finds the separator and returns "MZ".
  tail_ =
      joined.substr(joined.size() > kEmptyLineSize - 1 ? joined.size() - (kEmptyLineSize - 1) : 0);
  return {};
}

bool ReplyBodyFilter::StatusOk() const { return HasOkStatus(start_); }

DownloadOutcome DownloadNewFile(const std::wstring& host, const std::wstring& newFileUrl,
                                const std::wstring& localNewFile, double expectedSize,
                                unsigned long deadlineMs,
                                const std::function<void(int)>& showPercent) {
  const ULONGLONG deadline = GetTickCount64() + deadlineMs;
  UpdateConnection connection(host, "http");
  if (!connection.IsOpen()) return DownloadOutcome::NoConnection;
  connection.SendLines(DownloadRequestLines(newFileUrl));

  NewFileWriter writer(localNewFile);
  ReplyBodyFilter body;
  uint64_t received = 0;
  uint64_t bodySize = 0;
  for (;;) {
    // However slowly the bytes come, the download ends at its deadline.
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const std::string piece = connection.ReceiveOnce(
        static_cast<int>(std::min<ULONGLONG>(deadline - now, kSocketTimeoutMs)));
    if (piece.empty()) break;
    // Opening only now leaves an existing file untouched when no reply comes.
    if (received == 0 && !writer.Open()) return DownloadOutcome::WriteFailed;
    received += piece.size();
    showPercent(DownloadPercent(received, expectedSize));
    const std::string bytes = body.Feed(piece);
    if (body.InBody() && !body.StatusOk()) return DownloadOutcome::NotOk;
    // Counted apart from received, which includes header bytes that must not count against
    // expectedSize.
    bodySize += bytes.size();
    // A body longer than announced is not the file that was announced; nothing past the announced
    // length is written.
    if (static_cast<double>(bodySize) > expectedSize) return DownloadOutcome::TooLong;
    if (!writer.Write(bytes)) return DownloadOutcome::WriteFailed;
  }
  // Tested first because the writer was never opened in this case, even if the deadline has passed
  // too.
  if (received == 0) return DownloadOutcome::NothingReceived;
  // Both breaks lead here, so the clock tells a timeout from the end of the reply.
  if (GetTickCount64() >= deadline) return DownloadOutcome::TimedOut;
  return writer.Finish() ? DownloadOutcome::Written : DownloadOutcome::WriteFailed;
}
