#include "state/leading_number.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace {

// Only the ASCII digits count: the number is read from the text's ANSI form, where digits of
// other scripts (full-width, Arabic-Indic, ...) do not exist.
bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

double LeadingNumber(std::wstring_view text, NumberText kind) {
  const bool setting = kind == NumberText::Setting;
  size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || (!setting && text[at] == L'\t'))) ++at;
  bool negative = false;
  if (setting && at < text.size() && (text[at] == L'-' || text[at] == L'+')) {
    negative = text[at++] == L'-';
  }
  std::string number;
  bool point = false;
  bool digits = false;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (IsDecimalDigit(c)) {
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
  if (in.fail()) return 0;
  if (!setting) return value;
  // The default rounding mode sends halves to the even neighbour.
  value = std::nearbyint(negative ? -value : value);
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return value;
}
