// Reading the decimal number at the start of a text, the one way the program does it: leading
// blanks skipped, then ASCII digits with at most one decimal point, read exactly whatever the
// user's locale says. The settings file and the update server write different texts, and the
// kind says which is read.
#pragma once

#include <string_view>

enum class NumberText {
  // A settings value: blanks (not tabs) lead, a sign may follow them, and the number is rounded
  // to an integer (a half to the even neighbour) and held to the int32 range ("2.5" is 2).
  Setting,
  // A version or a length from the update server: blanks and tabs lead, no sign (a sign reads
  // as no number), and the number is not rounded ("1.10" is 1.1).
  Version,
};

// The number at the start of text as kind reads it; 0 when there is none ("abc", "", ".").
double LeadingNumber(std::wstring_view text, NumberText kind);
