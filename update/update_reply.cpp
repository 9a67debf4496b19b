/*
 * Turns raw reply text into version, size and progress numbers. OfferedVersion and ContentLength
 * both ask HasOkStatus first and give 0 for any other reply, so callers cannot tell a failed
 * request from a missing value. DownloadPercent takes that 0 as an unknown total and stays at 0.
 */
#include "update/update_reply.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "state/ansi_text.h"
#include "state/leading_number.h"

namespace {
// Counts the header as well as the body: the text is cut before its empty line is searched for, so
// a version number beyond this point is not seen.
constexpr size_t kReplyTextLimit = 259;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the header line named lowerName (with its colon) starts in the reply's header, or npos.
// The status line is no header line; the header ends at the first empty line.
size_t FindHeaderLine(std::string_view reply, std::string_view lowerName) {
  // Without an empty line find gives npos, and the minimum makes the whole reply count as header.
  const size_t headerEnd = std::min(reply.find("\r\n\r\n"), reply.size());
  for (size_t line = reply.find("\r\n"); line < headerEnd; line = reply.find("\r\n", line)) {
    line += 2;
    // Keeps reply[line + i] in range; later lines have even less text left, so the search can end.
    if (reply.size() - line < lowerName.size()) return std::string_view::npos;
    bool same = true;
    for (size_t i = 0; same && i < lowerName.size(); ++i) {
      same = LowerAscii(reply[line + i]) == lowerName[i];
    }
    if (same) return line;
  }
  return std::string_view::npos;
}

}  // namespace

bool HasOkStatus(std::string_view reply) {
  for (std::string_view ok : {"HTTP/1.0 200", "HTTP/1.1 200"}) {
    if (reply.substr(0, ok.size()) == ok) {
      const char next = reply.size() > ok.size() ? reply[ok.size()] : '\0';
      return next == ' ' || next == '\r';
    }
  }
  return false;
}

double OfferedVersion(const std::string& reply) {
  if (!HasOkStatus(reply)) return 0;
  return LeadingNumber(TextAfterEmptyLine(VersionReplyText(reply)), NumberText::Version);
}

std::wstring VersionReplyText(const std::string& received) {
  std::wstring text = FromAnsi(std::string_view(received.c_str()));
  if (text.size() > kReplyTextLimit) text.resize(kReplyTextLimit);
  return text;
}

std::wstring TextAfterEmptyLine(const std::wstring& text) {
  const size_t at = text.find(L"\r\n\r\n");
  return at == std::wstring::npos ? std::wstring() : text.substr(at + 4);
}

double ContentLength(const std::string& reply) {
  static constexpr std::string_view kName = "content-length:";
  if (!HasOkStatus(reply)) return 0;
  const size_t at = FindHeaderLine(reply, kName);
  if (at == std::string::npos) return 0;
  std::string value = reply.substr(at + kName.size());
  value = value.substr(0, value.find("\r\n"));
  return std::nearbyint(LeadingNumber(FromAnsi(value), NumberText::Version));
}

int DownloadPercent(uint64_t received, double expected) {
  if (expected <= 0) return 0;
  // Computed as double so that the product cannot wrap; 2 of 3 bytes gives 66.7 and so 67.
  const double percent = std::nearbyint(static_cast<double>(received) * 100.0 / expected);
  return percent >= 100 ? 100 : static_cast<int>(percent);
}
