#include "state/original_case.h"

#include <array>

#include "database/case_mask.h"
#include "state/ansi_text.h"

char AnsiCapitalOf(char lower) {
  const std::wstring wide = FromAnsi(std::string(1, lower));
  if (wide.size() != 1) return lower;
  const std::string narrow = ToAnsi(UpperCase(wide));
  // The capital must be one byte of the code page (one it lacks comes back as "?") that
  // lower-cases to exactly the stored byte.
  if (narrow.size() != 1 || ToAnsi(LowerCase(FromAnsi(narrow))) != std::string(1, lower)) {
    return lower;
  }
  return narrow[0];
}

namespace {

// AnsiCapitalOf of every byte, worked out once: the list puts capitals back into every row it
// loads, and the code page does not change while the program runs.
const std::array<char, 256>& Capitals() {
  static const std::array<char, 256> capitals = [] {
    std::array<char, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) table[b] = AnsiCapitalOf(char(b));
    return table;
  }();
  return capitals;
}

}  // namespace

std::string OriginalPathWithCapitals(const FileHeader& header) {
  std::string path = header.OriginalPath();
  const std::array<char, 256>& capitals = Capitals();
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsAnsiLeadByte(path[i])) {
      ++i;  // and its trail byte
      continue;
    }
    if (WasCapital(header, i)) path[i] = capitals[uint8_t(path[i])];
  }
  return path;
}
