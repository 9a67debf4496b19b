#include "update/update_reply.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "app/ansi_text.h"

namespace {
constexpr size_t kReplyTextLimit = 259;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
}  // namespace

std::wstring VersionReplyText(const std::string& received) {
  std::wstring text = FromAnsi(std::string_view(received.c_str()));
  if (text.size() > kReplyTextLimit) text.resize(kReplyTextLimit);
  return text;
}

std::wstring TextAfterEmptyLine(const std::wstring& text) {
  const size_t at = text.find(L"\r\n\r\n");
  return at == std::wstring::npos ? std::wstring() : text.substr(at + 4);
}

double LeadingNumber(std::wstring_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  std::string number;
  bool point = false;
  bool digits = false;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == L'.' && !point) {
      point = true;
    } else {
      break;
    }
    number += static_cast<char>(c);
  }
  if (!digits) return 0;
  // The classic locale reads "." as the decimal point whatever the user's settings say.
  std::istringstream in(number);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  return in.fail() ? 0 : value;
}

double ContentLength(const std::string& reply) {
  static constexpr std::string_view kName = "Content-Length:";
  const size_t at = reply.find(kName);
  if (at == std::string::npos) return 0;
  std::string value = reply.substr(at + kName.size());
  value = value.substr(0, value.find("\r\n"));
  return std::nearbyint(LeadingNumber(FromAnsi(value)));
}

int DownloadPercent(uint64_t received, double expected) {
  if (expected <= 0) return 0;
  const double percent = std::nearbyint(static_cast<double>(received) * 100.0 / expected);
  return percent >= 100 ? 100 : static_cast<int>(percent);
}
