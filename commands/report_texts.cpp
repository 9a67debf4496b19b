/*
 * Builds report and progress texts from the arguments alone, shortening lists and names that are
 * too long.
 */
#include "commands/report_texts.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr size_t kShownNameMax = 48;

}  // namespace

std::wstring ReportLines(const std::vector<std::wstring>& lines) {
  const size_t max = kReportLinesMax;
  std::wstring text;
  for (size_t i = 0; i < lines.size() && i < max; ++i) text += (i ? L"\r\n" : L"") + lines[i];
  // With 25 lines, the first 20 are followed by "... and 5 more"; exactly 20 get no such ending.
  if (lines.size() > max) text += L"\r\n... and " + std::to_wstring(lines.size() - max) + L" more";
  return text;
}

std::wstring DialogFailureText(const std::wstring& dialog, unsigned long code) {
  wchar_t hex[16] = {};
  swprintf(hex, std::size(hex), L"0x%04lX", code);
  return L"the " + dialog + L" dialog failed with error " + hex;
}

std::wstring ShortNameForProgress(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/:");
  std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  if (name.size() <= kShownNameMax) return name;
  // (48 - 3) / 2 rounds down to 22, so a cut name has 22 + 3 + 22 = 47 characters.
  const size_t keep = (kShownNameMax - 3) / 2;
  return name.substr(0, keep) + L"..." + name.substr(name.size() - keep);
}
